#pragma once

// The HTTP getter of the updater (`HttpGet`): one GET at a time, to text or to a file, over a
// QNetworkAccessManager; and `UpdateGetters`, the two feed getters `UpdGet` and `UpdGetNedv`.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QSaveFile;

// One HTTP GET at a time, with user agent "Agent", never answered from a cache, through the system
// proxy. A transfer that makes no progress for the transfer timeout is abandoned as failed.
//
// Get to text: DoneString with the body (Windows-1251 bytes, as sent) when at least one byte
// of body arrived, whatever the HTTP status; Error when nothing arrived or the transfer broke off.
// Get to file: the body goes to a temporary file beside the target, which replaces the target only
// once the whole body is written; DoneFile with the target's full name. A non-success status, a broken
// transfer or a file that cannot be written gives Error and leaves the old target as it was. Missing
// folders of the target are created.
//
// The events are delivered on the thread of the getter, never from inside GetString or GetFile.
class HttpGet : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    HttpGet(QNetworkAccessManager& manager, QObject* parent = nullptr);
    ~HttpGet() override;

    void SetURL(const QString& url) { url_ = url; }
    QString URL() const { return url_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    QString FileName() const { return fileName_; }
    // Milliseconds without any bytes moving after which a request fails.
    void SetTransferTimeout(int ms) { timeoutMs_ = ms; }
    int TransferTimeout() const { return timeoutMs_; }

    // True while a request runs; a getter takes one request at a time.
    bool Busy() const { return reply_ != nullptr; }
    // Start a request. False (and no event) when one is already running.
    bool GetString();
    bool GetFile();
    // Drops the running request without any event.
    void Abort();

signals:
    void DoneString(const QByteArray& body);
    void DoneFile(const QString& fileName);
    void Error();

private:
    bool Start(bool toFile);
    void OnReadyRead();
    void OnFinished();
    void Fail();

    QNetworkAccessManager& manager_;
    QString url_;
    QString fileName_;
    int timeoutMs_ = kDefaultTimeoutMs;
    bool toFile_ = false;
    bool writeFailed_ = false;
    qint64 received_ = 0; // body bytes that arrived
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    std::unique_ptr<QSaveFile> file_;
};

// The two feed getters of the main window: `UpdGet` (feed 1) and `UpdGetNedv` (feeds 2, 3 and 4), and
// the network access they share with the file downloads. Created at the window's start, freed at its
// close; a request still running at that moment is dropped without an event.
class UpdateGetters {
public:
    UpdateGetters();
    ~UpdateGetters();
    UpdateGetters(const UpdateGetters&) = delete;
    UpdateGetters& operator=(const UpdateGetters&) = delete;

    void Create();
    void Free();
    // Null before Create and after Free.
    HttpGet* UpdGet() const { return updGet_.get(); }
    HttpGet* UpdGetNedv() const { return updGetNedv_.get(); }
    QNetworkAccessManager& Network() { return network_; }

private:
    QNetworkAccessManager network_;
    std::unique_ptr<HttpGet> updGet_;
    std::unique_ptr<HttpGet> updGetNedv_;
};
