#include "TamperProxy.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <utility>

#include "ProxyWire.h"

namespace publisher {
namespace {

using namespace proxywire;

// The proxy's own bounds. An idle kept-alive connection is closed after kIdleMs; a client that takes no
// bytes for kSendSeconds loses its connection; an upstream that sends nothing for kUpstreamReadSeconds
// fails the request (502 when nothing was passed on yet); a body held back to be tampered with may be
// up to kTamperedBodyBytes long (longer ones fail with 502).
constexpr int kIdleMs = 60000;
constexpr time_t kSendSeconds = 60;
constexpr time_t kUpstreamConnectSeconds = 5;
constexpr time_t kUpstreamReadSeconds = 300;
constexpr size_t kTamperedBodyBytes = size_t{512} << 20;
constexpr int kLingerMs = 2000;

// The request headers passed on to the upstream.
constexpr const char* kRequestHeaders[] = {"Accept-Encoding", "If-None-Match", "If-Modified-Since",
                                           "Range",           "If-Range",      "User-Agent"};

// The length the upstream announced, or kNoLength.
size_t LengthOf(const httplib::Response& answer) {
    if (!answer.has_header("Content-Length"))
        return kNoLength;
    const std::string text = answer.get_header_value("Content-Length");
    size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || end != text.data() + text.size())
        return kNoLength;
    return length;
}

const char* TamperName(TamperMode mode) {
    switch (mode) {
    case TamperMode::Byte:
        return "byte";
    case TamperMode::Cut:
        return "cut";
    case TamperMode::Append:
        return "append";
    case TamperMode::Drop:
        return "drop";
    case TamperMode::Stall:
        return "stall";
    case TamperMode::None:
        break;
    }
    return "";
}

} // namespace

std::optional<ProxyUpstream> ParseUpstream(std::string_view url) {
    constexpr std::string_view kStart = "http://127.0.0.1:";
    if (url.substr(0, kStart.size()) != kStart)
        return std::nullopt;
    url.remove_prefix(kStart.size());
    const size_t slash = url.find('/');
    const std::string_view digits = url.substr(0, slash);
    ProxyUpstream upstream;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), upstream.port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || upstream.port < 1 ||
        upstream.port > 65535)
        return std::nullopt;
    if (slash != std::string_view::npos) {
        std::string_view prefix = url.substr(slash);
        for (const char c : prefix) {
            if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#' || c == 0x7f)
                return std::nullopt;
        }
        while (!prefix.empty() && prefix.back() == '/')
            prefix.remove_suffix(1);
        upstream.prefix = prefix;
    }
    return upstream;
}

struct TamperProxy::Impl {
    // One client connection and the thread that serves it.
    struct Connection {
        Fd socket;
        std::thread thread;
        std::atomic<bool> done{false};
        httplib::Client* upstream = nullptr; // the request on the way to the upstream; under `mutex`
    };

    ProxyOptions options;
    StopPipe stop;
    Fd listener;
    std::thread accepting;
    std::mutex mutex;
    bool stopped = false;                               // under `mutex`
    std::list<std::unique_ptr<Connection>> connections; // under `mutex`

    explicit Impl(ProxyOptions o) : options(std::move(o)) {}

    std::string Start() {
        listener = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener.get() < 0 ||
            ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            ::listen(listener.get(), 128) != 0)
            throw std::runtime_error("cannot bind 127.0.0.1");
        accepting = std::thread([this] { Accept(); });
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

    void Stop() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
            for (const auto& c : connections) {
                if (c->socket.get() >= 0)
                    ::shutdown(c->socket.get(), SHUT_RDWR);
                if (c->upstream)
                    c->upstream->stop();
            }
        }
        stop.Signal();
        if (accepting.joinable())
            accepting.join();
        std::list<std::unique_ptr<Connection>> ending;
        {
            std::lock_guard lock(mutex);
            ending.swap(connections);
        }
        for (const auto& c : ending) {
            if (c->thread.joinable())
                c->thread.join();
        }
        listener.reset();
    }

    void Accept() {
        for (;;) {
            if (!WaitReadable(listener.get(), stop.ReadEnd(), -1))
                return;
            Fd socket(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (socket.get() < 0) {
                if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // out of descriptors
                continue;
            }
            const timeval limit{kSendSeconds, 0};
            ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            std::lock_guard lock(mutex);
            if (stopped)
                return;
            // The threads that have ended are joined here, so that a long run keeps no dead ones.
            connections.remove_if([](const std::unique_ptr<Connection>& c) {
                if (!c->done)
                    return false;
                c->thread.join();
                return true;
            });
            auto connection = std::make_unique<Connection>();
            connection->socket = std::move(socket);
            Connection* c = connection.get();
            connection->thread = std::thread([this, c] {
                try {
                    Serve(*c);
                } catch (const std::exception& e) { // out of memory: this connection ends, the proxy goes on
                    std::fprintf(stderr, "velomar-site proxy: %s\n", e.what());
                }
                c->done = true;
            });
            connections.push_back(std::move(connection));
        }
    }

    // The requests of one connection, one after the other, until one of them ends it.
    void Serve(Connection& c) {
        const int fd = c.socket.get();
        std::string buffer;
        while (const auto text = ReadHeadText(fd, stop.ReadEnd(), buffer, kIdleMs)) {
            const auto head = ParseHead(*text);
            if (!head) {
                SendAll(fd, OwnAnswer(400, "Bad Request", true));
                break;
            }
            bool keep = false;
            try {
                keep = Answer(c, *head);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "velomar-site proxy: %s %s: %s\n", head->method.c_str(),
                             head->target.c_str(), e.what());
            }
            if (!keep)
                break;
        }
        // Ends the connection cleanly: the client reads the end of the answer, not a reset.
        ::shutdown(fd, SHUT_WR);
        char chunk[4096];
        while (WaitReadable(fd, stop.ReadEnd(), kLingerMs) && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
        }
        std::lock_guard lock(mutex);
        c.socket.reset();
    }

    const ProxyUpstream& UpstreamFor(const std::string& target) const {
        for (const ProxyRoute& route : options.routes) {
            if (target.find(route.text) != std::string::npos)
                return route.to;
        }
        return options.upstream;
    }

    void Log(const RequestHead& head, const std::string& where, int status, bool tampered) const {
        if (!options.verbose)
            return;
        std::fprintf(stderr, "velomar-site proxy: %s %s -> %s %d%s%s\n", head.method.c_str(),
                     head.target.c_str(), where.c_str(), status, tampered ? " tampered: " : "",
                     tampered ? TamperName(options.tamper.mode) : "");
    }

    // Answers one request; true when the connection may take another.
    bool Answer(Connection& c, const RequestHead& head) {
        const int fd = c.socket.get();
        const bool keep = head.KeepAlive();
        if (head.method != "GET") {
            SendAll(fd, OwnAnswer(405, "Method Not Allowed", true));
            return false;
        }
        if (head.target.front() != '/') {
            SendAll(fd, OwnAnswer(400, "Bad Request", true));
            return false;
        }
        const Tamper& tamper = options.tamper;
        const bool tampered = tamper.mode != TamperMode::None && tamper.Applies(head.target);
        if (tampered && tamper.mode == TamperMode::Drop) {
            Log(head, "dropped", 404, true);
            return SendAll(fd, OwnAnswer(404, "Not Found", !keep)) && keep;
        }
        if (tampered && tamper.mode == TamperMode::Stall) {
            Log(head, "stalled", 0, true);
            // Until the client gives up or the proxy stops; what the client sends meanwhile is dropped.
            char chunk[4096];
            while (WaitReadable(fd, stop.ReadEnd(), -1) && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
            }
            return false;
        }
        const ProxyUpstream& upstream = UpstreamFor(head.target);
        const bool changesBody = tampered && tamper.ChangesBody();
        httplib::Headers headers;
        for (const char* name : kRequestHeaders) {
            // A body to be tampered with is asked for plain, never compressed.
            if (changesBody && std::string_view(name) == "Accept-Encoding")
                continue;
            if (const std::string* value = head.Header(Lower(name)))
                headers.emplace(name, *value);
        }
        httplib::Client client("127.0.0.1", upstream.port);
        client.set_keep_alive(false);
        client.set_decompress(false);
        client.set_url_encode(false);
        client.set_connection_timeout(kUpstreamConnectSeconds);
        client.set_read_timeout(kUpstreamReadSeconds);
        client.set_write_timeout(kSendSeconds);
        {
            std::lock_guard lock(mutex);
            if (stopped)
                return false;
            c.upstream = &client;
        }
        const std::string path = upstream.prefix + head.target;
        const bool result = changesBody ? Tampered(fd, head, client, path, headers, upstream, keep)
                                        : PassedOn(fd, head, client, path, headers, upstream, keep);
        std::lock_guard lock(mutex);
        c.upstream = nullptr;
        return result;
    }

    // The upstream's answer passed on as it comes.
    bool PassedOn(int fd, const RequestHead& head, httplib::Client& client, const std::string& path,
                  const httplib::Headers& headers, const ProxyUpstream& upstream, bool keep) {
        bool headSent = false, sendFailed = false;
        const auto sendHead = [&](const httplib::Response& answer) {
            const size_t length = LengthOf(answer);
            if (length == kNoLength && HasBody(answer.status))
                keep = false; // the body ends with the connection, as the upstream's did
            headSent = true;
            sendFailed =
                !SendAll(fd, AnswerHead(answer.status, answer.reason, answer.headers, length, !keep));
            Log(head, upstream.Address(), answer.status, false);
            return !sendFailed;
        };
        const auto result = client.Get(path, headers, sendHead, [&](const char* data, size_t size) {
            sendFailed = !SendAll(fd, std::string_view(data, size));
            return !sendFailed;
        });
        if (!result) {
            if (headSent)
                return false; // the answer broke off on the way: so it does for the client
            Log(head, upstream.Address() + " failed: " + httplib::to_string(result.error()), 502, false);
            SendAll(fd, OwnAnswer(502, "Bad Gateway", true));
            return false;
        }
        if (!headSent) // an answer without a body part (204)
            sendHead(result.value());
        return keep && !sendFailed;
    }

    // The upstream's whole answer, tampered with, then passed on.
    bool Tampered(int fd, const RequestHead& head, httplib::Client& client, const std::string& path,
                  const httplib::Headers& headers, const ProxyUpstream& upstream, bool keep) {
        std::string body;
        bool tooLong = false;
        const auto result = client.Get(path, headers, [&](const char* data, size_t size) {
            tooLong = body.size() + size > kTamperedBodyBytes;
            if (!tooLong)
                body.append(data, size);
            return !tooLong;
        });
        if (!result) {
            Log(head,
                upstream.Address() +
                    " failed: " + (tooLong ? "too long" : httplib::to_string(result.error())),
                502, false);
            SendAll(fd, OwnAnswer(502, "Bad Gateway", true));
            return false;
        }
        const httplib::Response& answer = result.value();
        Log(head, upstream.Address(), answer.status, HasBody(answer.status));
        if (!HasBody(answer.status)) // nothing to tamper with
            return SendAll(fd, AnswerHead(answer.status, answer.reason, answer.headers, LengthOf(answer),
                                          !keep)) &&
                   keep;
        body = TamperedBody(options.tamper, std::move(body));
        // Cut: no length and the connection closed after the half, which is all the client can go by.
        const bool cut = options.tamper.mode == TamperMode::Cut;
        const size_t length = cut ? kNoLength : body.size();
        return SendAll(fd, AnswerHead(answer.status, answer.reason, answer.headers, length, cut || !keep) +
                               body) &&
               keep && !cut;
    }
};

TamperProxy::TamperProxy(ProxyOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

TamperProxy::~TamperProxy() {
    Stop();
}

std::string TamperProxy::Start() {
    return impl_->Start();
}

void TamperProxy::Stop() {
    impl_->Stop();
}

} // namespace publisher
