/*
 * Keeps one window per catalogue over a local socket. A later start connects and sends one JSON
 * line holding its arguments and working folder. The running window checks the line, answers "ok",
 * and emits Arrived with a HandedStart. That object later sends "exit N" to a start that waits for
 * it, or "exit 0" at once to a start that does not. If the connection or handover fails, Claim
 * makes the start run alone.
 */
#include "shell/uSingleInstance.h"

#include "util/uSwitches.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace {

const QByteArray kTaken = "ok\n";
const QByteArray kExitPrefix = "exit ";

// Compact JSON has no line breaks of its own, so the closing newline frames the whole message as
// one line.
QByteArray Message(const QStringList& args, const QString& workingFolder) {
    QJsonObject o;
    o.insert(QStringLiteral("args"), QJsonArray::fromStringList(args));
    o.insert(QStringLiteral("cwd"), workingFolder);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// A line from the other side, waiting at most waitMs for it (< 0: as long as the socket lives).
QByteArray ReadLine(QLocalSocket& socket, int waitMs) {
    // The loop waits until a whole line is there. If the socket closes or the wait times out, it
    // returns only a complete line, or else an empty one.
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState || !socket.waitForReadyRead(waitMs))
            return socket.canReadLine() ? socket.readLine() : QByteArray();
    }
    return socket.readLine();
}

} // namespace

// The handover is parented to the peer socket, so it is deleted along with that socket after it
// disconnects.
HandedStart::HandedStart(QStringList args, QString workingFolder, QLocalSocket* peer)
    : QObject(peer), args_(std::move(args)), workingFolder_(std::move(workingFolder)), peer_(peer) {}

bool HandedStart::Waits() const {
    return CommandLine(args_).UpdatesAndQuits();
}

// finished_ makes sure only one exit line is sent, however many times Finish is called.
void HandedStart::Finish(int exitCode) {
    if (finished_)
        return;
    finished_ = true;
    peer_->write(kExitPrefix + QByteArray::number(exitCode) + '\n');
    peer_->flush();
    peer_->disconnectFromServer();
}

SingleInstance::SingleInstance(const QString& socketFolder, const QString& programFolder, QObject* parent)
    : QObject(parent), path_(SocketPath(socketFolder, programFolder)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

SingleInstance::~SingleInstance() = default;

// The canonical path makes different spellings of the same folder share one socket. When the
// folder cannot be resolved, the path is hashed as given; the name uses the first 16 hex digits of
// the SHA-256 hash.
QString SingleInstance::SocketPath(const QString& socketFolder, const QString& programFolder) {
    const QString canonical = QFileInfo(programFolder).canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash((canonical.isEmpty() ? programFolder : canonical).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(socketFolder).filePath(QStringLiteral("velomar-") + QString::fromLatin1(digest));
}

SingleInstance::Role SingleInstance::Claim(const QStringList& args, const QString& workingFolder,
                                           int waitMs) {
    // Two rounds: a start racing another one may find the socket taken between its two steps.
    for (int round = 0; round < 2; ++round) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path_);
        if (socket->waitForConnected(waitMs)) {
            socket->write(Message(args, workingFolder));
            // A missing or wrong answer gives Alone, never Handed, so the start still opens a
            // window.
            if (!socket->waitForBytesWritten(waitMs) || ReadLine(*socket, waitMs) != kTaken)
                return Role::Alone;
            handedTo_ = std::move(socket);
            return Role::Handed;
        }
        // Nobody listens: a socket file left by a window that crashed is removed before listening.
        if (socket->error() == QLocalSocket::ConnectionRefusedError)
            QLocalServer::removeServer(path_);
        if (server_.listen(path_))
            return Role::First;
    }
    return Role::Alone;
}

// "exit 3" gives 3. A line without the prefix, a code that is not a number, or a closed socket
// gives 1.
int SingleInstance::WaitForExitCode() {
    if (!handedTo_)
        return 1;
    const QByteArray line = ReadLine(*handedTo_, -1).trimmed();
    bool ok = false;
    const int code = line.startsWith(kExitPrefix) ? line.mid(kExitPrefix.size()).toInt(&ok) : 0;
    return ok ? code : 1;
}

void SingleInstance::Accept() {
    // All pending connections are drained, because one signal can stand for several.
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { Read(peer); });
        Read(peer); // bytes may have come with the connection
    }
}

void SingleInstance::Read(QLocalSocket* peer) {
    // A partial line waits for more bytes. Once more than the limit has arrived without a newline,
    // the peer is cut off.
    if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > kMaxMessageBytes)
            peer->abort();
        return;
    }
    // One byte over the limit is allowed through so that an oversized line can be told apart from
    // one of exactly the limit.
    const QByteArray line = peer->readLine(kMaxMessageBytes + 1);
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    const QJsonValue args = o.value(QStringLiteral("args"));
    const QJsonValue cwd = o.value(QStringLiteral("cwd"));
    if (line.size() > kMaxMessageBytes || !args.isArray() || !cwd.isString()) {
        peer->abort();
        return;
    }
    QStringList list;
    for (const QJsonValue& a : args.toArray()) {
        if (!a.isString()) {
            peer->abort();
            return;
        }
        list << a.toString();
    }
    // One handover per connection: anything after it is not read.
    disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
    peer->write(kTaken);
    peer->flush();
    auto* start = new HandedStart(std::move(list), cwd.toString(), peer); // the connection owns it
    emit Arrived(start);
    // A start that does not wait for an exit code is told 0 and disconnected right away.
    if (!start->Waits())
        start->Finish(0);
}
