#pragma once

// One window per user and catalogue. The first start listens on a local socket in the user's runtime
// folder, named after the program folder; a later start hands its arguments to that window over the
// socket and ends. A start whose handover goes wrong (no answer, a broken socket) opens a window of its
// own rather than none.

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalSocket;

// What a later start handed over: its arguments and its working folder (for relative file names).
// It lives as long as the later start's connection; `Finish` sends that start its exit code.
class HandedStart : public QObject {
    Q_OBJECT
public:
    HandedStart(QStringList args, QString workingFolder, QLocalSocket* peer);
    const QStringList& Args() const { return args_; }
    const QString& WorkingFolder() const { return workingFolder_; }
    // Whether the later start waits for an exit code ("--update-from FILE --quit").
    bool Waits() const;
    void Finish(int exitCode);

private:
    QStringList args_;
    QString workingFolder_;
    QLocalSocket* peer_;
    bool finished_ = false;
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,  // no window runs for this catalogue: this start is the one, and listens
        Handed, // a window runs and took the arguments: this start ends
        Alone,  // neither: this start opens its window without listening
    };
    // socketFolder: the user's runtime folder; programFolder names the catalogue.
    SingleInstance(const QString& socketFolder, const QString& programFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for that folder and catalogue.
    static QString SocketPath(const QString& socketFolder, const QString& programFolder);
    // The largest handover a window reads; a longer one is dropped.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;

    // Hands args to the running window, or becomes it. waitMs bounds each wait for the other side.
    Role Claim(const QStringList& args, const QString& workingFolder, int waitMs = 5000);
    // After Role::Handed with "--update-from FILE --quit": waits for the window's exit code for that run; 1
    // when the window went away first.
    int WaitForExitCode();

signals:
    // A later start's handover, in the first start (the object is the connection's child).
    void Arrived(HandedStart* start);

private:
    void Accept();
    void Read(QLocalSocket* peer);

    QString path_;
    QLocalServer server_;
    std::unique_ptr<QLocalSocket> handedTo_;
};
