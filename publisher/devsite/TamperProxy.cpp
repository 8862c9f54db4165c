#include "TamperProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <httplib.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace publisher {
namespace {

// The proxy's own bounds. An idle kept-alive connection is closed after kIdleMs; a client that takes no
// bytes for kSendSeconds loses its connection; an upstream that sends nothing for kUpstreamReadSeconds
// fails the request (502 when nothing was passed on yet); a body held back to be tampered with may be
// up to kTamperedBodyBytes long (longer ones fail with 502).
constexpr int kIdleMs = 60000;
constexpr size_t kHeadBytes = 16 * 1024;
constexpr time_t kSendSeconds = 60;
constexpr time_t kUpstreamConnectSeconds = 5;
constexpr time_t kUpstreamReadSeconds = 300;
constexpr size_t kTamperedBodyBytes = size_t{512} << 20;
constexpr int kLingerMs = 2000;

// The request headers passed on to the upstream, and the answer headers passed back (the length is
// the proxy's own: it frames the body it sends).
constexpr const char* kRequestHeaders[] = {"Accept-Encoding", "If-None-Match", "If-Modified-Since",
                                           "Range",           "If-Range",      "User-Agent"};
constexpr const char* kAnswerHeaders[] = {
    "Content-Type",  "Content-Encoding", "Content-Range", "Accept-Ranges", "ETag",
    "Last-Modified", "Location",         "Vary",          "Cache-Control", "Expires"};

// A file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Readable from the moment the proxy stops, so that every wait on a socket can wait on it as well.
class StopPipe {
public:
    StopPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe");
        read_ = Fd(fds[0]);
        write_ = Fd(fds[1]);
    }
    int ReadEnd() const { return read_.get(); }
    void Signal() {
        if (write_.get() >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(write_.get(), &byte, 1);
            write_.reset();
        }
    }

private:
    Fd read_, write_;
};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// One request as the client sent it.
struct RequestHead {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case

    const std::string* Header(std::string_view lowerName) const {
        for (const auto& [name, value] : headers) {
            if (name == lowerName)
                return &value;
        }
        return nullptr;
    }
    // Whether the connection may take another request after this one's answer.
    bool KeepAlive() const {
        const std::string* connection = Header("connection");
        const bool close = connection && Lower(*connection).find("close") != std::string::npos;
        const bool body = Header("content-length") || Header("transfer-encoding"); // a GET has none
        return version == "HTTP/1.1" && !close && !body;
    }
};

std::optional<RequestHead> ParseHead(std::string_view text) {
    RequestHead head;
    size_t lineEnd = text.find("\r\n");
    const std::string_view line = text.substr(0, lineEnd);
    const size_t a = line.find(' '), b = line.rfind(' ');
    if (a == std::string_view::npos || a == b)
        return std::nullopt;
    head.method = line.substr(0, a);
    head.target = line.substr(a + 1, b - a - 1);
    head.version = line.substr(b + 1);
    if (head.target.empty() || head.target.find_first_of(" \t") != std::string::npos ||
        head.version.rfind("HTTP/1.", 0) != 0)
        return std::nullopt;
    while (lineEnd != std::string_view::npos && lineEnd + 2 < text.size()) {
        const size_t start = lineEnd + 2;
        lineEnd = text.find("\r\n", start);
        const std::string_view field = text.substr(start, lineEnd - start);
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        head.headers.emplace_back(Lower(field.substr(0, colon)), Trimmed(field.substr(colon + 1)));
    }
    return head;
}

// Every byte sent, or false.
bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Waits until the socket has bytes (or its end) to read: false when the proxy stopped or the time ran
// out first.
bool WaitReadable(int fd, int stopFd, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (ms >= 0 && left <= 0)
            return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(p, 2, ms < 0 ? -1 : static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || p[1].revents)
            return false;
        return true;
    }
}

// The next request's head from the connection (bytes after it stay in `buffer`), or nothing when the
// client closed, stayed idle, sent too much or the proxy stopped.
std::optional<std::string> ReadHeadText(int fd, int stopFd, std::string& buffer) {
    for (;;) {
        const size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            return head;
        }
        if (buffer.size() > kHeadBytes || !WaitReadable(fd, stopFd, kIdleMs))
            return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

bool HasBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

// No length announced: the body ends with the connection.
constexpr size_t kNoLength = static_cast<size_t>(-1);

// The status line and headers of an answer, with the body's length unless it is kNoLength.
std::string AnswerHead(int status, std::string_view reason, const httplib::Headers& headers, size_t length,
                       bool close) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const char* name : kAnswerHeaders) {
        const auto [from, to] = headers.equal_range(name);
        for (auto it = from; it != to; ++it)
            head += std::string(name) + ": " + it->second + "\r\n";
    }
    if (length != kNoLength)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// The proxy's own small answer (a refused request, a dropped one, an upstream that failed).
std::string OwnAnswer(int status, const char* reason, bool close) {
    const std::string body = "<html><head><title>" + std::to_string(status) + " " + reason +
                             "</title></head><body><h1>" + reason + "</h1></body></html>\r\n";
    const httplib::Headers headers{{"Content-Type", "text/html"}};
    return AnswerHead(status, reason, headers, body.size(), close) + body;
}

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
                Serve(*c);
                c->done = true;
            });
            connections.push_back(std::move(connection));
        }
    }

    // The requests of one connection, one after the other, until one of them ends it.
    void Serve(Connection& c) {
        const int fd = c.socket.get();
        std::string buffer;
        while (const auto text = ReadHeadText(fd, stop.ReadEnd(), buffer)) {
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
