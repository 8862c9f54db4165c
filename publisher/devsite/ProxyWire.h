#pragma once

#include <cstddef>
#include <fcntl.h>
#include <httplib.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

// The tampering proxy's side of HTTP/1.1 toward its clients (TamperProxy.h): its sockets, the request
// heads it reads and the answer heads it writes.
namespace publisher::proxywire {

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

// One request as the client sent it.
struct RequestHead {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case

    // The value of a header (its name in lower case), or null.
    const std::string* Header(std::string_view lowerName) const;
    // Whether the connection may take another request after this one's answer.
    bool KeepAlive() const;
};

// The request line and header lines (up to the blank line), or nothing when they are not HTTP/1.x.
std::optional<RequestHead> ParseHead(std::string_view text);

// Waits until the socket has bytes (or its end) to read, for up to `ms` (always when below 0): false
// when the proxy stopped (`stopFd` readable) or the time ran out first.
bool WaitReadable(int fd, int stopFd, int ms);

// The next request's head from the connection (bytes after it stay in `buffer`), or nothing when the
// client closed, stayed idle for idleMs, sent too long a head or the proxy stopped.
std::optional<std::string> ReadHeadText(int fd, int stopFd, std::string& buffer, int idleMs);

// Every byte sent, or false.
bool SendAll(int fd, std::string_view bytes);

// Whether an answer of this status carries a body.
bool HasBody(int status);

// No length announced: the body ends with the connection.
constexpr size_t kNoLength = static_cast<size_t>(-1);

// The status line and head of an answer: the upstream's content headers (type, encoding, range,
// validators, location and the like), then the body's length unless it is kNoLength, and
// "Connection: close" when the connection ends after it.
std::string AnswerHead(int status, std::string_view reason, const httplib::Headers& headers, size_t length,
                       bool close);

// The proxy's own small answer, head and page (a refused request, a dropped one, an upstream that
// failed).
std::string OwnAnswer(int status, const char* reason, bool close);

std::string Lower(std::string_view text);

} // namespace publisher::proxywire
