/*
 * Implements the proxy's client side of HTTP/1.x. ReadHeadText waits with WaitReadable and gathers
 * bytes until a blank line, and ParseHead turns that text into a RequestHead whose KeepAlive
 * decides whether the connection takes another request. Answers are built as text by AnswerHead or
 * OwnAnswer and written with SendAll. Every wait also watches the stop descriptor, so a stop ends
 * any read that is waiting.
 */
#include "ProxyWire.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace publisher::proxywire {
namespace {

// The longest request head taken.
constexpr size_t kHeadBytes = 16 * 1024;

// The answer headers passed on, in this order (the length is the proxy's own: it frames the body it
// sends).
constexpr const char* kAnswerHeaders[] = {
    "Content-Type",  "Content-Encoding", "Content-Range", "Accept-Ranges", "ETag",
    "Last-Modified", "Location",         "Vary",          "Cache-Control", "Expires"};

// Strips spaces and tabs from both ends, and a carriage return from the end only.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string Lower(std::string_view text) {
    std::string out(text);
    // Each byte goes through unsigned char, because std::tolower is undefined for the negative
    // values a plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Linear scan in arrival order, so when a header is repeated the first value wins.
const std::string* RequestHead::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return &value;
    }
    return nullptr;
}

bool RequestHead::KeepAlive() const {
    const std::string* connection = Header("connection");
    // A substring test on the lowered value, so "Keep-Alive, Close" also counts as close.
    const bool close = connection && Lower(*connection).find("close") != std::string::npos;
    // A request that announces a body is never kept alive, because its body is never read and its
    // bytes would be taken as the next head.
    const bool body = Header("content-length") || Header("transfer-encoding"); // a GET has none
    // Only HTTP/1.1 keeps the connection; HTTP/1.0 always closes, whatever its Connection header
    // says.
    return version == "HTTP/1.1" && !close && !body;
}

std::optional<RequestHead> ParseHead(std::string_view text) {
    RequestHead head;
    size_t lineEnd = text.find("\r\n");
    const std::string_view line = text.substr(0, lineEnd);
    // Splits at the first and the last space: for "GET /a HTTP/1.1", a is 3 and b is 6, giving the
    // method "GET", the target "/a" and the version "HTTP/1.1". A line with one space gives a
    // equal to b and is refused.
    const size_t a = line.find(' '), b = line.rfind(' ');
    if (a == std::string_view::npos || a == b)
        return std::nullopt;
    head.method = line.substr(0, a);
    head.target = line.substr(a + 1, b - a - 1);
    head.version = line.substr(b + 1);
    // A target with whitespace inside, such as "GET /a b HTTP/1.1", is refused, as is any version
    // that is not "HTTP/1." plus a digit.
    if (head.target.empty() || head.target.find_first_of(" \t") != std::string::npos ||
        head.version.rfind("HTTP/1.", 0) != 0)
        return std::nullopt;
    // Head text from ReadHeadText ends in the last field's CRLF, so the loop stops when that CRLF
    // ends the text and no empty field is parsed.
    while (lineEnd != std::string_view::npos && lineEnd + 2 < text.size()) {
        const size_t start = lineEnd + 2;
        lineEnd = text.find("\r\n", start);
        const std::string_view field = text.substr(start, lineEnd - start);
        const size_t colon = field.find(':');
        // A line with no colon or an empty name fails the whole head rather than being skipped.
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        head.headers.emplace_back(Lower(field.substr(0, colon)), Trimmed(field.substr(colon + 1)));
    }
    return head;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a peer that has gone away return an error instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A send of zero bytes is treated as a failure, so the loop cannot spin on it.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool WaitReadable(int fd, int stopFd, int ms) {
    // With a negative ms the deadline is never used, and poll waits without limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The time left is worked out again on each pass, so an EINTR retry does not restart the
        // full wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (ms >= 0 && left <= 0)
            return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(p, 2, ms < 0 ? -1 : static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // Any event on the stop descriptor, including the hang-up when StopPipe closes its write
        // end, returns false even if the socket is ready too.
        if (ready <= 0 || p[1].revents)
            return false;
        return true;
    }
}

std::optional<std::string> ReadHeadText(int fd, int stopFd, std::string& buffer, int idleMs) {
    for (;;) {
        const size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            // Keeps the last field's CRLF (end + 2) so every line ParseHead sees is terminated,
            // and drops the blank line (end + 4) so pipelined bytes start the next head.
            std::string head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            return head;
        }
        // The size is checked before each read, so the buffer can reach kHeadBytes plus one chunk
        // before a head without a blank line is refused.
        if (buffer.size() > kHeadBytes || !WaitReadable(fd, stopFd, idleMs))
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
    // 1xx, 204 and 304 answers never carry a body.
    return status >= 200 && status != 204 && status != 304;
}

std::string AnswerHead(int status, std::string_view reason, const httplib::Headers& headers, size_t length,
                       bool close) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    // Only the listed names pass, in the list's order, and each value of a repeated header gets
    // its own line. Any other upstream header, including its Content-Length and Transfer-Encoding,
    // is dropped.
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

std::string OwnAnswer(int status, const char* reason, bool close) {
    const std::string body = "<html><head><title>" + std::to_string(status) + " " + reason +
                             "</title></head><body><h1>" + reason + "</h1></body></html>\r\n";
    const httplib::Headers headers{{"Content-Type", "text/html"}};
    // The page's byte count becomes its Content-Length, so the answer is framed even when the
    // connection stays open.
    return AnswerHead(status, reason, headers, body.size(), close) + body;
}

} // namespace publisher::proxywire
