#pragma once

// Loopback HTTP for the site's tests: a raw HTTP/1.0 GET that shows exactly what arrived and when the
// connection ended, and a reader of feed bodies that follows the catalogue's reading rules.

#include <QString>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/Loopback.h"
#include "util/uCodePage.h"

struct RawAnswer {
    bool connected = false;
    bool closedByServer = false; // the server ended the connection (else: a quiet spell or the time limit)
    std::string bytes;           // status line, headers and body as received
    std::chrono::milliseconds elapsed{0};

    int Status() const {
        const auto space = bytes.find(' ');
        return space == std::string::npos ? 0 : std::atoi(bytes.c_str() + space + 1);
    }
    bool HeadersComplete() const { return bytes.find("\r\n\r\n") != std::string::npos; }
    std::string Body() const {
        const auto end = bytes.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : bytes.substr(end + 4);
    }
    // The value of a header (name in lower case), or "" when absent.
    std::string Header(const std::string& lowerName) const {
        const std::string head = bytes.substr(0, bytes.find("\r\n\r\n"));
        size_t at = 0;
        while ((at = head.find("\r\n", at)) != std::string::npos) {
            at += 2;
            const auto colon = head.find(':', at);
            const auto end = head.find("\r\n", at);
            if (colon == std::string::npos || (end != std::string::npos && colon > end))
                continue;
            std::string name = head.substr(at, colon - at);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == lowerName) {
                std::string value =
                    head.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(0, 1);
                return value;
            }
        }
        return {};
    }
};

// Sends the request text as it is to 127.0.0.1:port; reads until the server closes, quietMs pass without
// a byte, or totalMs.
inline RawAnswer RawExchange(int port, const std::string& request, int quietMs = 3000, int totalMs = 15000) {
    RawAnswer answer;
    const auto start = std::chrono::steady_clock::now();
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return answer;
    answer.connected = true;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const int left =
                totalMs -
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, std::min(left, quietMs)) <= 0)
                break;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                answer.closedByServer = true;
                break;
            }
            answer.bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    answer.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return answer;
}

// GET target over HTTP/1.0 as the catalogue asks, with more header lines ("Name: value\r\n" each).
inline RawAnswer RawGet(int port, const std::string& target, int quietMs = 3000, int totalMs = 15000,
                        const std::string& moreHeaders = {}) {
    return RawExchange(port,
                       "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Agent\r\n" +
                           moreHeaders + "\r\n",
                       quietMs, totalMs);
}

using FeedItem = std::vector<std::pair<QString, QString>>;

inline QString FieldOf(const FeedItem& item, const QString& name) {
    for (const auto& [n, v] : item) {
        if (n == name)
            return v;
    }
    return QStringLiteral("<absent>");
}

// The items of a feed body (Windows-1251): "<item>" ... "</item>", fields "<el name=...>value</el>".
inline std::vector<FeedItem> ReadFeed(const std::string& body) {
    QString r = cp1251::Decode(QByteArray::fromStdString(body));
    std::vector<FeedItem> items;
    const QString open = QStringLiteral("<item>"), close = QStringLiteral("</item>");
    while (r.contains(open) && r.contains(close)) {
        const qsizetype end = r.indexOf(close);
        QString text = r.left(end + 1);
        r.remove(0, end + close.size());
        FeedItem item;
        qsizetype at;
        while ((at = text.indexOf(QStringLiteral("<el"))) >= 0) {
            text.remove(0, at + 1);
            QString name = text.mid(text.indexOf(QStringLiteral("name=")) + 5);
            const QChar quote = name.isEmpty() ? QChar() : name.front();
            name = name.mid(1, name.indexOf(quote, 1) - 1);
            text.remove(0, text.indexOf(QLatin1Char('>')) + 1);
            const qsizetype valueEnd = text.indexOf(QStringLiteral("</el>"));
            item.emplace_back(name, text.left(valueEnd));
            text.remove(0, valueEnd + 5);
        }
        items.push_back(std::move(item));
    }
    return items;
}
