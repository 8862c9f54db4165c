#pragma once

#include <functional>

// The HTTP getter of the updater (`HttpGet`): one GET at a time, to a feed body or to a file, over a
// QNetworkAccessManager, with the limits a hostile site cannot get around (`FetchLimits`) and the cause
// of a failure (`FetchFailure`); and `UpdateGetters`, the two feed getters `UpdGet` and `UpdGetNedv`.

#include "updater/uFeedBody.h"
#include "updater/uValidators.h"
#include "util/uSettingsSchema.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

class GzipInflater;
struct ProxyChoice;
class QFileDevice;
namespace edition {
class Sha256Stream;
}

// What a signed edition says a body is: its size and SHA-256 (raw, 32 bytes).
struct ExpectedBody {
    qint64 size = 0;
    QByteArray sha256;
};

// What a request may take from the site.
struct FetchLimits {
    static constexpr qint64 kMiB = setting::kMiB;
    // Body bytes, on the wire and inflated.
    qint64 maxBytes = setting::kMaxFeedMiB.fallback * kMiB;
    int silenceMs = 30000; // no byte moving this long fails the request
    // Bytes a second, averaged over rateWindowMs; 0: no minimum.
    qint64 minRate = setting::kMinRateBytes.fallback;
    int rateWindowMs = static_cast<int>(setting::kMinRateSeconds.fallback * 1000);
    int maxRedirects = 5;    // redirects followed, each to the same scheme, host and port
    bool compression = true; // ask for gzip
    qint64 diskReserve = 0;  // bytes the body must leave free on the disk it is written to; 0: no check
    int maxRequestMs = 0;    // a request that takes longer fails, however its bytes move; 0: no limit
};

// The bytes every request of one update run may take together (body bytes over the wire). Shared by the
// getters of the run, all on one thread.
struct ByteBudget {
    qint64 total = 0; // the cap
    qint64 used = 0;
    qint64 Left() const { return total - used; }
    void Reset(qint64 cap) {
        total = cap;
        used = 0;
    }
};

// Why a request failed.
struct FetchFailure {
    enum class Kind {
        None,
        NoConnection,      // no connection, or it broke before any answer (detail: the system's words)
        Proxy,             // the proxy could not be reached or refused (detail: host:port and the words)
        Silent,            // nothing moved for the silence limit
        Status,            // an answer other than 2xx (status)
        Cut,               // the body ended short of its announced length or of its gzip end
        Corrupt,           // the gzip stream is broken
        Encoding,          // a content coding other than gzip (detail)
        TooSlow,           // below the minimum rate
        TooLarge,          // more than the size cap
        RedirectElsewhere, // a redirect off the site (detail: its target)
        TooManyRedirects,
        Empty,       // a feed answer without a byte of body
        Write,       // the body could not be written (detail)
        Certificate, // the site's certificate was not accepted (detail: why)
        RunTotal,    // the run's byte budget is spent (detail: the bytes the run took)
        DiskSpace,   // the body would not leave the disk reserve free (detail: the bytes free)
        Deadline,    // the request took longer than its limit
        NotPicture,  // a file named as a picture is none (GIF, PNG, JPEG)
        Mismatch,    // the body is not the one the signed edition names (size or SHA-256)
    };
    Kind kind = Kind::None;
    int status = 0;
    QString detail;
    FetchLimits limits; // the limits in force, for the words of the cause

    // One line for the update window's log, in the user's words.
    QString Cause() const;
    // The site was not reached at all: no connection, or the proxy on the way failed.
    bool Unreachable() const;
    // The site's own verdict, which asking again would not change: an answer of 4xx, a body beyond the
    // size cap, a redirect off the site or too many, a "picture" that is none. Cuts, silence, slowness, 5xx
    // and the run's and the machine's limits are not.
    bool Lasting() const;
};

// Whether a redirect from `from` to `to` stays on the same site: the same scheme, host and port
// (https never turns into http).
bool RedirectAllowed(const QUrl& from, const QUrl& to);

// One HTTP GET at a time, with user agent "Agent", never answered from a cache, through the proxy of
// the network access (ProxyChoice); a proxy that fails is named in the cause. Every request is made and every
// answer judged in one place (Send and CheckHead): only a 2xx answer is taken; a redirect is followed only on
// the same site; the body may be gzip-compressed (it is inflated and its trailer checked) or not compressed
// at all; it must be complete, within the size cap, and arrive no slower than the minimum rate, with no
// silence longer than the silence limit. Anything else fails the request, and Failure() says why.
//
// Conditional requests: with validators set (SetValidators), a 304 answer ends the request with
// NotModified and nothing written; without them a 304 is a failure like any answer other than 2xx.
//
// Get to text: the body goes to a temporary file in the temporary folder as it arrives; DoneString hands
// it over mapped (FeedBody). At least one byte of body is needed. Get to file: the body goes to a file
// beside the target, which replaces the target only once the whole body is written; DoneFile with the
// target's full name, its modification time set to the answer's Last-Modified. Missing folders of the
// target are created. With a partial file set (SetPartial), the body goes there instead and it stays
// when the transfer breaks off and the answer can be resumed (not compressed, with a strong ETag or a
// Last-Modified date: Resumable says so); the next request with the partial's If-Range value asks only
// for the rest (Range). A 206 answer is appended, a 200 starts the partial over, and a 206 whose
// Content-Range does not start where the partial ends, or does not run to the end, is dropped and the
// whole file asked for again. The size cap counts the partial too.
//
// https is checked against Qt's default certificate authorities (the system's), or against those set
// (SetCaCertificates) in their place; a certificate that is not accepted fails the request with its cause.
//
// A request fails as well when the body would leave less than the disk reserve free on the disk it is
// written to, when the byte budget shared by the run (SetBudget) is spent, and when it takes longer than
// its limit. Folders made for a file that did not land are removed again.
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
    // Where the body of a text request is kept while it is used (the system's temporary folder when
    // empty).
    void SetTempFolder(const QString& folder) { tempFolder_ = folder; }
    // Milliseconds without any bytes moving after which a request fails.
    void SetTransferTimeout(int ms) { limits_.silenceMs = ms; }
    int TransferTimeout() const { return limits_.silenceMs; }
    void SetLimits(const FetchLimits& limits) { limits_ = limits; }
    const FetchLimits& Limits() const { return limits_; }
    // The validators of what the client holds, sent with each request from now on (empty: none).
    void SetValidators(const Validators& validators) { validators_ = validators; }
    // Get to file through the partial file `partial` (beside the target), resumed when it exists and
    // ifRange (what Resumable said of it) is not empty. An empty `partial`: no resuming.
    void SetPartial(const QString& partial, const QByteArray& ifRange) {
        partial_ = partial;
        ifRange_ = ifRange;
    }
    // A file to be stored only when its first bytes pass check (a picture's signature, say); a body that
    // fails it fails the request with kind, and the old file stays.
    void SetContentCheck(std::function<bool(const QByteArray& head)> check, FetchFailure::Kind kind) {
        contentCheck_ = std::move(check);
        contentFailure_ = kind;
    }
    // Certificate authorities trusted in place of Qt's default ones; empty: the default, the system's.
    // SiteAuthorities (uSiteTrust) makes the list that keeps the system's.
    void SetCaCertificates(const QList<QSslCertificate>& certificates) { caCertificates_ = certificates; }
    // The run's byte budget, shared with other getters (not owned; null: none).
    void SetBudget(ByteBudget* budget) { budget_ = budget; }
    // The body the signed edition names, for the requests from now on: bytes beyond its size fail the
    // request at once, and a body (inflated, the partial included) of another size or SHA-256 fails it
    // before it is handed over or takes the target's place. Nothing: no check.
    void SetExpected(std::optional<ExpectedBody> expected) { expected_ = std::move(expected); }

    // True while a request runs; a getter takes one request at a time.
    bool Busy() const { return running_; }
    // Start a request. False (and no event) when one is already running.
    bool GetString();
    bool GetFile();
    // Drops the running request without any event; nothing it wrote stays.
    void Abort();
    // Why the last request failed (Kind::None after a success).
    const FetchFailure& Failure() const { return failure_; }
    // Bytes of body that came over the wire in the last request.
    qint64 WireBytes() const { return wire_; }
    // The ETag and Last-Modified of the last answer taken (a 2xx).
    const Validators& Answer() const { return answer_; }
    // Bytes of body the running request's answer announced (its Content-Length); -1 when untold.
    qint64 AnnouncedBytes() const;

signals:
    void DoneString(const FeedBodyPtr& body);
    void DoneFile(const QString& fileName);
    // The site answered 304 to the validators: what the client holds is current.
    void NotModified();
    // The partial download can be resumed with this If-Range value; empty: it cannot, and it is
    // removed if the transfer breaks off.
    void Resumable(const QByteArray& ifRange);
    void Error();

private:
    bool Start(bool toFile);
    void Send(const QUrl& url);
    void DropReply();
    bool CheckHead();
    // Empties the partial to take the whole file; false (and the request failed) when it cannot.
    bool EmptyPartial();
    void StartOver();
    bool OpenFile(QString& error);
    bool CommitFile(QString& error);
    void OnReadyRead();
    void OnFinished();
    void OnTick();
    bool Take(const char* data, qsizetype size);
    // The folder the body is written to.
    QString WriteFolder() const;
    // False (and the request failed) when `more` bytes would not leave the disk reserve free.
    bool DiskKeepsReserve(qint64 more);
    // The hash of the body up to written_: what came in this answer, after what the partial held.
    bool SyncHash();
    // False (and the request failed) when the body is not the expected one.
    bool BodyExpected();
    // Fails the request on the spent budget; announced: the bytes the answer announced (0: unknown).
    void FailRunTotal(qint64 announced);
    // The folders OpenFile made, removed again when empty.
    void RemoveMadeFolders();
    void Fail(FetchFailure::Kind kind, int status = 0, const QString& detail = QString());
    void Succeed();
    void EndNotModified();

    QNetworkAccessManager& manager_;
    QString url_;
    QString fileName_;
    QString tempFolder_;
    FetchLimits limits_;
    Validators validators_;
    Validators answer_;
    QString partial_;
    QByteArray ifRange_;
    qint64 offset_ = 0;       // bytes of the partial the request asks to go on from
    bool keepPartial_ = true; // the partial may stay when the transfer breaks off
    std::function<bool(const QByteArray&)> contentCheck_;
    FetchFailure::Kind contentFailure_ = FetchFailure::Kind::None;
    QByteArray head_; // the first bytes of the body, for contentCheck_
    QList<QSslCertificate> caCertificates_;
    ByteBudget* budget_ = nullptr;
    std::optional<ExpectedBody> expected_;
    std::unique_ptr<edition::Sha256Stream> hash_;
    qint64 hashed_ = 0;       // body bytes in hash_
    QStringList madeFolders_; // by OpenFile for this request, deepest first
    QString certificateErrors_;
    bool toFile_ = false;
    bool running_ = false;
    QPointer<QNetworkReply> reply_;
    QUrl current_;
    int redirects_ = 0;
    bool headChecked_ = false;
    std::unique_ptr<GzipInflater> gzip_;
    std::unique_ptr<QFileDevice> out_;
    qint64 wire_ = 0;    // body bytes received
    qint64 written_ = 0; // body bytes written (inflated)
    FetchFailure failure_;
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 lastMoved_ = 0;
    std::deque<std::pair<qint64, qint64>> samples_; // (ms since start, wire bytes) once per tick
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
    // How the requests from now on reach the site (the system's proxy until then).
    void SetProxy(const ProxyChoice& proxy);
    // Null before Create and after Free.
    HttpGet* UpdGet() const { return updGet_.get(); }
    HttpGet* UpdGetNedv() const { return updGetNedv_.get(); }
    QNetworkAccessManager& Network() { return network_; }

private:
    QNetworkAccessManager network_;
    std::unique_ptr<HttpGet> updGet_;
    std::unique_ptr<HttpGet> updGetNedv_;
};
