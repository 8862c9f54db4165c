#pragma once

// A small HTTP server on 127.0.0.1 for the getter and download tests, on the test's own event loop:
// each path answers a fixed reply, which may break off, stall or be refused.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

class LoopbackServer : public QObject {
public:
    enum class Mode {
        Whole,         // status, Content-Length and the whole body
        CloseAfter,    // Content-Length of the whole body, but the connection closes after `bytes`
        StallBefore,   // the request is read and nothing is ever answered
        StallAfter,    // `bytes` of the body are sent, then nothing more
        CloseSilently, // the connection is closed without any answer
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        Mode mode = Mode::Whole;
        int bytes = 0;
    };

    LoopbackServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    void Route(const QString& path, Reply reply) { routes_.insert(path, reply); }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // The request lines received, in order ("GET /path HTTP/1.1").
    const QList<QByteArray>& Requests() const { return requests_; }
    // The full head of each request, in order.
    const QList<QByteArray>& Heads() const { return heads_; }

private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                buffer->clear();
                Answer(socket, head);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Answer(QTcpSocket* socket, const QByteArray& head) {
        const QByteArray line = head.left(head.indexOf("\r\n"));
        requests_ << line;
        heads_ << head;
        const QList<QByteArray> parts = line.split(' ');
        const QString target = parts.size() > 1 ? QString::fromUtf8(parts[1]) : QString();
        const QString path = target.left(
            target.indexOf(QLatin1Char('?')) < 0 ? target.size() : target.indexOf(QLatin1Char('?')));
        Reply reply = routes_.value(routes_.contains(target) ? target : path,
                                    Reply{404, QByteArray("<html>Not Found</html>"), Mode::Whole, 0});
        if (reply.mode == Mode::CloseSilently) {
            socket->disconnectFromHost();
            return;
        }
        if (reply.mode == Mode::StallBefore)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) +
                         " X\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                         "\r\nConnection: close\r\n\r\n";
        switch (reply.mode) {
        case Mode::Whole:
            socket->write(out + reply.body);
            socket->disconnectFromHost();
            break;
        case Mode::CloseAfter:
            socket->write(out + reply.body.left(reply.bytes));
            socket->disconnectFromHost();
            break;
        case Mode::StallAfter:
            socket->write(out + reply.body.left(reply.bytes));
            socket->flush();
            break;
        default:
            break;
        }
    }

    QTcpServer server_;
    QHash<QString, Reply> routes_;
    QList<QByteArray> requests_;
    QList<QByteArray> heads_;
};
