/*
 * Serves a publisher folder over HTTP with httplib for development: getupdate.php builds a feed
 * from arch.db, and baners/, prices/ and update/ serve files. Both routes end in Deliver, which
 * either sends the body whole, gzipped for text when the client accepts it, or reshapes it
 * according to the configured fault mode. Stalling and trickling faults wait on one shared
 * StopSignal, so Stop can end them before it stops the server and joins its thread. In Refuse mode
 * Start does not serve at all: it binds a bare socket that never listens.
 */
#include "SiteServer.h"

#include <QFile>
#include <QMap>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Feeds.h"
#include "Gzip.h"
#include "SiteFiles.h"

namespace publisher {
namespace {

// Waits that end early when the server stops, so that a stalled answer never holds up the shutdown.
class StopSignal {
public:
    // False when the server stopped during the wait.
    bool Wait(int ms) {
        // The predicate is checked before waiting, so a wait that begins after Stop returns false
        // at once.
        std::unique_lock lock(mutex_);
        // Returns true only when the whole time passes without a stop.
        return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_; });
    }
    bool Stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

// The request's own text goes into the page as text, never as markup.
std::string HtmlText(const std::string& text) {
    // Escapes the four characters that could open markup or an attribute; every other byte,
    // including UTF-8, is copied unchanged.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ErrorPage(int status, const char* title, const std::string& detail) {
    return "<!DOCTYPE html>\r\n<html><head><title>" + std::to_string(status) + " " + title +
           "</title></head>\r\n<body><h1>" + title + "</h1>\r\n<p>" + HtmlText(detail) +
           "</p></body></html>\r\n";
}

void SetError(httplib::Response& res, int status, const char* title, const std::string& detail) {
    res.status = status;
    res.set_content(ErrorPage(status, title, detail), "text/html; charset=utf-8");
}

std::string ContentType(const QString& name) {
    return FileContentType(name).toStdString();
}

// The body in gzip, at the fastest level (as a web server compresses on the fly).
std::string GzipOnTheFly(const std::string& body) {
    return Gzip(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())), GzipLevel::Fastest)
        .toStdString();
}

bool AcceptsGzip(const httplib::Request& req) {
    // A plain substring test, so any mention of gzip in the header counts, whatever its q value.
    return req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. When `to` contains `from`, as "<el
    // ...>1</el></item>" contains "</item>", this keeps the loop from replacing its own output
    // forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The address of a redirect: the request's own target with one more hop counted ("hop=N"), on this
// site or under another host name.
std::string RedirectTarget(const httplib::Request& req, const std::string& target, RedirectTo to) {
    // For "/getupdate.php?a=1&hop=2", hops is 2 and base is "/getupdate.php?a=1", with the
    // separator before "hop=" dropped, so next is "/getupdate.php?a=1&hop=3". For "/x", next is
    // "/x?hop=1".
    int hops = 0;
    const size_t hop = target.find("hop=");
    std::string base = target;
    if (hop != std::string::npos) {
        hops = std::atoi(target.c_str() + hop + 4);
        base = target.substr(0, hop - 1);
    }
    const std::string next =
        base + (base.find('?') == std::string::npos ? "?" : "&") + "hop=" + std::to_string(hops + 1);
    if (to != RedirectTo::Host)
        return next;
    const std::string host = req.get_header_value("Host");
    const size_t colon = host.rfind(':');
    return "http://localhost" + (colon == std::string::npos ? std::string() : host.substr(colon)) + next;
}

std::optional<std::string> ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives nothing; an empty file gives an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return bytes.toStdString();
}

} // namespace

struct SiteServer::Impl {
    // Copied once at construction; Deliver and File read the faults from here on every request.
    SiteOptions options;
    // Opened on arch.db in the root folder, and queried anew for each feed request.
    FeedSource feeds;
    // Shared by every serving thread's stalls and by Stop.
    StopSignal stop;
    httplib::Server server;
    std::thread serving;
    // Set only in Refuse mode; Stop closes it.
    int refusingSocket = -1;

    explicit Impl(SiteOptions o) : options(std::move(o)), feeds(options.root + QStringLiteral("/arch.db")) {
        // httplib matches these patterns against the whole path, so the query string does not
        // affect routing.
        server.Get(R"(/getupdate\.php)",
                   [this](const httplib::Request& req, httplib::Response& res) { Feed(req, res); });
        server.Get(R"(/(baners|prices|update)/(.+))",
                   [this](const httplib::Request& req, httplib::Response& res) { File(req, res); });
        server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
            // Only a 404 that no handler has given a body gets the page, so error pages set by
            // Feed and File are left alone.
            if (res.body.empty() && res.status == 404)
                SetError(res, 404, "Not Found", "No such page: " + req.path);
        });
        server.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "unknown error";
                try {
                    std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    // The message of a std::exception becomes the page's detail; anything else
                    // keeps "unknown error".
                    what = e.what();
                } catch (...) {
                }
                SetError(res, 500, "Internal Server Error", what);
            });
        if (options.verbose) {
            server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
                std::fprintf(stderr, "velomar-site: %s %s -> %d\n", req.method.c_str(), req.target.c_str(),
                             res.status);
            });
        }
    }

    void Feed(const httplib::Request& req, httplib::Response& res) {
        QMap<QString, QString> params;
        // For each name only its first value is kept, unnamed parameters are skipped, and values
        // are read as Latin-1.
        for (const auto& [name, value] : req.params) {
            if (!name.empty() && !params.contains(QString::fromStdString(name)))
                params.insert(QString::fromStdString(name), QString::fromLatin1(value));
        }
        const auto request = RecogniseFeed(params);
        // Parameters that RecogniseFeed does not recognise are answered with 400 and never reach
        // the database.
        if (!request) {
            SetError(res, 400, "Bad Request", "Unknown request: " + req.target);
            return;
        }
        std::string body;
        try {
            const QByteArray bytes = feeds.Body(*request);
            body.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        } catch (const FeedError& e) {
            // The database error goes only to stderr; the client gets a fixed message.
            std::fprintf(stderr, "velomar-site: %s\n", e.what());
            SetError(res, 500, "Internal Server Error", "The catalogue database cannot be read.");
            return;
        }
        Deliver(req, res, std::move(body), FeedContentType());
    }

    void File(const httplib::Request& req, httplib::Response& res) {
        const QString folder = QString::fromStdString(req.matches[1]);
        const QString name = QString::fromUtf8(req.matches[2].str());
        // An archive fault touches only files under update/, and only when the fault's targets
        // include this request.
        const bool archiveFault = folder == QLatin1String("update") &&
                                  options.faults.archive != ArchiveFault::None &&
                                  options.faults.Applies(Target(req));
        // Every archive fault except Broken replaces the file with a prepared one from faults/,
        // without looking up the requested file. A missing prepared file is a 500, not a 404.
        if (archiveFault && options.faults.archive != ArchiveFault::Broken) {
            const QString path = options.root + QStringLiteral("/faults/") +
                                 QLatin1String(ArchiveFaultFile(options.faults.archive));
            if (const auto bytes = ReadFile(path)) {
                Deliver(req, res, *bytes, ContentType(name));
                return;
            }
            SetError(res, 500, "Internal Server Error", "The prepared archive is missing.");
            return;
        }
        const auto path = ResolveSiteFile(options.root, folder, name);
        const auto bytes = path ? ReadFile(*path) : std::nullopt;
        if (!bytes) {
            SetError(res, 404, "Not Found", "No such file: " + req.path);
            return;
        }
        std::string body = *bytes;
        // For Broken the real file is found first, so a missing file is still a 404. A 1001-byte
        // archive is sent as its first 500 bytes.
        if (archiveFault) // broken: the first half of the archive
            body.resize(body.size() / 2);
        Deliver(req, res, std::move(body), ContentType(name));
    }

    static std::string Target(const httplib::Request& req) {
        // Prefers the full target with its query, so fault targets and the hop count can see the
        // query.
        return req.target.empty() ? req.path : req.target;
    }

    // Sends the answer, or the fault the options ask for. A text answer is compressed when the client
    // accepts gzip.
    void Deliver(const httplib::Request& req, httplib::Response& res, std::string body,
                 const std::string& type) {
        const Faults& f = options.faults;
        const std::string target = Target(req);
        // A "hop=" in the target marks a request that is following one of this server's redirects.
        const bool redirected = target.find("hop=") != std::string::npos;
        // Outside Loop, a redirect applies only to the first request, so a client that follows it
        // once gets the real body. Loop redirects every time and counts a hop more each round.
        const bool applies = f.mode != FaultMode::None && f.Applies(target) &&
                             !(f.mode == FaultMode::Redirect && f.redirect != RedirectTo::Loop && redirected);
        res.status = 200;
        if (!applies) {
            // Only answers without a fault are compressed on the fly; of the fault modes, only
            // GzipCut and GzipShort send gzip.
            if (type.rfind("text/", 0) == 0 && AcceptsGzip(req)) {
                body = GzipOnTheFly(body);
                res.set_header("Content-Encoding", "gzip");
            }
            SendWhole(res, std::move(body), type);
            return;
        }
        switch (f.mode) {
        // Neither mode reaches here: None never applies, and in Refuse mode Start serves nothing.
        // They fall back to the plain body.
        case FaultMode::None:
        case FaultMode::Refuse:
            res.set_content(body, type);
            break;
        case FaultMode::Status500:
            SetError(res, 500, "Internal Server Error", "The site is out of order.");
            break;
        case FaultMode::EmptyBody:
            res.set_content(std::string(), type);
            break;
        case FaultMode::StallBefore:
            // A stop during the wait leaves the body unset, so the answer goes out with no
            // content.
            if (stop.Wait(f.stallMs))
                res.set_content(body, type);
            break;
        case FaultMode::CloseAfter:
            SendCut(res, std::move(body), type, f.bytes);
            break;
        case FaultMode::StallMiddle: {
            auto shared = std::make_shared<const std::string>(std::move(body));
            res.set_content_provider(shared->size(), type,
                                     [this, shared, half = shared->size() / 2,
                                      ms = f.stallMs](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // The first write is capped at the midpoint, so the next
                                         // call starts exactly at half. With 1000 bytes, 500 go
                                         // out, the stall follows, then the other 500.
                                         if (offset < half)
                                             return sink.write(shared->data() + offset,
                                                               std::min(length, half - offset));
                                         if (offset == half && !stop.Wait(ms))
                                             return false;
                                         return sink.write(shared->data() + offset, length);
                                     });
            break;
        }
        case FaultMode::Trickle: {
            auto shared = std::make_shared<const std::string>(std::move(body));
            res.set_content_provider(shared->size(), type,
                                     [this, shared, piece = f.bytes, ms = f.trickleMs](
                                         size_t offset, size_t length, httplib::DataSink& sink) {
                                         // Every call but the first waits trickleMs first, so the
                                         // body arrives in pieces of at most f.bytes with a pause
                                         // before each one after the first.
                                         if (offset > 0 && !stop.Wait(ms))
                                             return false;
                                         return sink.write(shared->data() + offset, std::min(length, piece));
                                     });
            break;
        }
        case FaultMode::ItemsCut: {
            const size_t end = body.find("</item>");
            // The body stops just before the first "</item>", so no item is ever closed.
            SendWhole(res, end == std::string::npos ? std::move(body) : body.substr(0, end), type);
            break;
        }
        case FaultMode::UnknownColumn:
            SendWhole(res,
                      ReplaceAll(std::move(body), "</item>", "<el name=\"novaya_kolonka\">1</el></item>"),
                      type);
            break;
        case FaultMode::LoneItem:
            SendWhole(res, "<html><body>Site maintenance <item> back soon</body></html>\r\n", type);
            break;
        case FaultMode::ErrorItems:
            // The real feed, marked as an HTML error page with status 500; the status is set after
            // SendWhole, which leaves it alone.
            SendWhole(res, std::move(body), "text/html; charset=windows-1251");
            res.status = 500;
            break;
        case FaultMode::GzipCut: {
            std::string gz = GzipOnTheFly(body);
            // A zero f.bytes cuts at half the compressed size. SendCut announces the full gzip
            // length, so the connection ends short of it.
            const size_t keep = f.bytes > 0 ? f.bytes : gz.size() / 2;
            res.set_header("Content-Encoding", "gzip");
            SendCut(res, std::move(gz), type, keep);
            break;
        }
        case FaultMode::GzipShort: {
            // Octet-stream, so that the server does not compress it once more.
            std::string gz = GzipOnTheFly(body);
            gz.resize(gz.size() / 2);
            auto half = std::make_shared<const std::string>(std::move(gz));
            res.set_header("Content-Encoding", "gzip");
            // Chunked, so no length is announced: the stream ends cleanly with done(), while the
            // gzip data inside stops halfway.
            res.set_chunked_content_provider(
                "application/octet-stream", [half](size_t offset, httplib::DataSink& sink) {
                    if (offset < half->size())
                        return sink.write(half->data() + offset, half->size() - offset);
                    sink.done();
                    return true;
                });
            break;
        }
        case FaultMode::Redirect:
            res.status = 302;
            res.set_header("Location", RedirectTarget(req, target, f.redirect));
            res.set_content("<html><body>Moved</body></html>\r\n", "text/html");
            break;
        case FaultMode::Brotli:
            // The header claims Brotli, but the body goes out uncompressed.
            res.set_header("Content-Encoding", "br");
            SendWhole(res, std::move(body), type);
            break;
        case FaultMode::Endless: {
            // The feed's items again and again, as fast as the client takes them, until the server stops.
            std::string block;
            const size_t open = body.find("<item>"), close = body.find("</item>");
            // The first complete item plus CRLF; close + 7 takes in the seven characters of
            // "</item>". A feed without items repeats an empty item.
            const std::string item = open != std::string::npos && close != std::string::npos && open < close
                                         ? body.substr(open, close + 7 - open) + "\r\n"
                                         : std::string("<item></item>\r\n");
            // Repeated until the block reaches at least 256 KiB, so each call writes one large
            // block.
            while (block.size() < 256 * 1024)
                block += item;
            auto shared = std::make_shared<const std::string>(std::move(block));
            res.set_chunked_content_provider(
                "application/octet-stream", [this, shared](size_t, httplib::DataSink& sink) {
                    // The offset is ignored and the same block is written on every call. Returning
                    // false once the server stops ends the stream.
                    return !stop.Stopped() && sink.write(shared->data(), shared->size());
                });
            break;
        }
        }
    }

    // The whole body with its length, served from one copy (a feed of every organisation is tens of
    // megabytes).
    static void SendWhole(httplib::Response& res, std::string body, const std::string& type) {
        // Each copy of the provider shares one string through the shared_ptr, which keeps it alive
        // until the last call.
        auto shared = std::make_shared<const std::string>(std::move(body));
        res.set_content_provider(shared->size(), type,
                                 [shared](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(shared->data() + offset, length);
                                 });
    }

    // The length of the whole body announced, the connection closed after `limit` bytes of it.
    static void SendCut(httplib::Response& res, std::string body, const std::string& type, size_t limit) {
        auto shared = std::make_shared<const std::string>(std::move(body));
        res.set_content_provider(
            shared->size(), type, [shared, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                // With a 10000-byte body and a limit of 4000, Content-Length says 10000, 4000
                // bytes are sent and the provider then fails.
                if (offset >= limit)
                    return false; // the connection closes short of the length
                return sink.write(shared->data() + offset, std::min(length, limit - offset));
            });
    }

    std::string BindRefusing() {
        refusingSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(options.port));
        socklen_t size = sizeof(address);
        // getsockname reads back the port the system chose when options.port is 0. Any failing
        // step throws, and a socket already made stays in refusingSocket for Stop to close.
        if (refusingSocket < 0 || ::inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1 ||
            ::bind(refusingSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(refusingSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot bind " + options.host + ":" + std::to_string(options.port));
        // Bound and never listened on: the port stays ours and every connection is refused.
        return "http://" + options.host + ":" + std::to_string(ntohs(address.sin_port));
    }
};

SiteServer::SiteServer(SiteOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SiteServer::~SiteServer() {
    Stop();
}

std::string SiteServer::Start() {
    // Refuse mode never starts the httplib server, so serving is never joinable and Stop only
    // closes the bare socket.
    if (impl_->options.faults.mode == FaultMode::Refuse)
        return impl_->BindRefusing();
    int port = impl_->options.port;
    // bind_to_any_port returns the chosen port, while bind_to_port only reports success; both end
    // with port 0 or below on failure.
    if (port == 0)
        port = impl_->server.bind_to_any_port(impl_->options.host);
    else if (!impl_->server.bind_to_port(impl_->options.host, port))
        port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot bind " + impl_->options.host + ":" +
                                 std::to_string(impl_->options.port));
    impl_->serving = std::thread([this] { impl_->server.listen_after_bind(); });
    // A stop before the accepting loop runs would be lost; the loop starts at once.
    for (int i = 0; i < 500 && !impl_->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return "http://" + impl_->options.host + ":" + std::to_string(port);
}

void SiteServer::Stop() {
    // Set first, so that stalls in handler threads end at once and server.stop and join are not
    // held up by them.
    impl_->stop.Stop();
    // The joinable check lets Stop run again, as it does from the destructor after an explicit
    // Stop.
    if (impl_->serving.joinable()) {
        impl_->server.stop();
        impl_->serving.join();
    }
    if (impl_->refusingSocket >= 0) {
        ::close(impl_->refusingSocket);
        impl_->refusingSocket = -1;
    }
}

} // namespace publisher
