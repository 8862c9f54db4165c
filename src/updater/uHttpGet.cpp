/*
 * Fetches one URL per run, either into a file (a QSaveFile, or a resumable partial file for
 * archives) or into an unlinked temporary file that becomes a mapped FeedBody. Start resets the
 * per-run state, opens the output, starts the tick timer and calls Send. The reply's
 * metaDataChanged, readyRead and finished lead to CheckHead (the JudgeHead verdict), then
 * OnReadyRead and Take (through GzipInflater when gzip), then OnFinished, which ends in Succeed or
 * Fail. OnTick enforces silence, deadline, disk reserve and minimum rate. Every end emits
 * DoneFile, DoneString, NotModified or Error. UpdateGetters holds two getters that share one
 * network manager.
 */
#include "updater/uHttpGet.h"

#include "signing/uEditionManifest.h"
#include "updater/uAnswerHead.h"
#include "updater/uGzip.h"
#include "updater/uProxyChoice.h"
#include "updater/uUpdateTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslError>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Size of the stack buffer used for each read in OnReadyRead.
constexpr qint64 kReadPiece = 64 * 1024;
// Caps the bytes Qt buffers unread per reply, so memory stays bounded whatever the read rate.
constexpr qint64 kReplyBuffer = 256 * 1024;

int DefaultPort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

} // namespace

bool RedirectAllowed(const QUrl& from, const QUrl& to) {
    return to.isValid() && from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && DefaultPort(from) == DefaultPort(to);
}

QString FetchFailure::Cause() const {
    // Kinds tied to a limit quote that limit from the limits copied into the failure, so the text
    // names the limit that was actually in force.
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::NoConnection:
        return updtext::CauseNoConnection(detail);
    case Kind::Proxy:
        return updtext::CauseProxy(detail);
    case Kind::Silent:
        return updtext::CauseSilent(limits.silenceMs);
    case Kind::Status:
        return updtext::CauseStatus(status);
    case Kind::Cut:
        return updtext::CauseCut();
    case Kind::Corrupt:
        return updtext::CauseCorrupt();
    case Kind::Encoding:
        return updtext::CauseEncoding(detail);
    case Kind::TooSlow:
        return updtext::CauseTooSlow(limits.minRate, limits.rateWindowMs);
    case Kind::TooLarge:
        return updtext::CauseTooLarge(limits.maxBytes);
    case Kind::RedirectElsewhere:
        return updtext::CauseRedirectElsewhere(detail);
    case Kind::TooManyRedirects:
        return updtext::CauseTooManyRedirects(limits.maxRedirects);
    case Kind::Empty:
        return updtext::CauseEmpty();
    case Kind::Write:
        return updtext::CauseWrite(detail);
    case Kind::Certificate:
        return updtext::CauseCertificate(detail);
    case Kind::RunTotal:
        return updtext::CauseRunTotal(detail);
    case Kind::DiskSpace:
        return updtext::CauseDiskSpace(detail, limits.diskReserve);
    case Kind::Deadline:
        return updtext::CauseDeadline(limits.maxRequestMs);
    case Kind::NotPicture:
        return updtext::CauseNotPicture();
    case Kind::Mismatch:
        return updtext::CauseMismatch();
    }
    return QString();
}

bool FetchFailure::Unreachable() const {
    // These two kinds mean the site itself was never reached.
    return kind == Kind::NoConnection || kind == Kind::Proxy;
}

bool FetchFailure::Lasting() const {
    // Only the site's own verdicts count as lasting: 404 does, but 503 or a timeout does not.
    return (kind == Kind::Status && status >= 400 && status < 500) || kind == Kind::TooLarge ||
           kind == Kind::RedirectElsewhere || kind == Kind::TooManyRedirects || kind == Kind::NotPicture;
}

HttpGet::HttpGet(QNetworkAccessManager& manager, QObject* parent) : QObject(parent), manager_(manager) {
    connect(&tick_, &QTimer::timeout, this, &HttpGet::OnTick);
}

HttpGet::~HttpGet() {
    // Destroying a running getter cancels its output and removes the folders it made.
    Abort();
}

bool HttpGet::GetString() {
    return Start(false);
}

bool HttpGet::GetFile() {
    return Start(true);
}

bool HttpGet::Start(bool toFile) {
    // Returns false only when already running. An output that cannot be opened is still reported
    // as an Error event, never through the return value.
    if (running_)
        return false;
    running_ = true;
    toFile_ = toFile;
    failure_ = FetchFailure();
    wire_ = written_ = 0;
    // -1 never equals written_, so the first SyncHash of a run always resets the hash.
    hashed_ = -1;
    head_.clear();
    redirects_ = 0;
    offset_ = 0;
    answer_ = Validators();
    certificateErrors_.clear();
    // The inflater is dropped here, not in Abort, so an Abort triggered from inside its output
    // never destroys it mid-call.
    gzip_.reset();
    QString openError;
    if (toFile) {
        // A false result leaves out_ null, which the check below turns into a Write failure
        // carrying openError.
        OpenFile(openError);
    } else {
        const QString folder = tempFolder_.isEmpty() ? QDir::tempPath() : tempFolder_;
        auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/velomar-feed-XXXXXX"));
        if (!file->open()) {
            openError = file->errorString();
        } else {
            // The name goes at once, the open file stays: nothing is left behind by a program that dies.
            std::remove(QFile::encodeName(file->fileName()).constData());
            out_ = std::move(file);
        }
    }
    // A run budget already used up fails the request at once, before anything is sent.
    if (!out_ || (budget_ && budget_->Left() <= 0)) {
        // Never an event from inside the call that started the request.
        QTimer::singleShot(0, this, [this, openError] {
            // If the getter was aborted or restarted before the timer fired, nothing is reported.
            if (!running_ || reply_)
                return;
            if (out_)
                FailRunTotal(0);
            else
                Fail(FetchFailure::Kind::Write, 0, openError);
        });
        return true;
    }
    clock_.start();
    lastMoved_ = 0;
    samples_.clear();
    // The sample (0, 0) is where the first rate window starts.
    samples_.emplace_back(0, 0);
    const int shortest = std::min({limits_.silenceMs, limits_.rateWindowMs,
                                   limits_.maxRequestMs > 0 ? limits_.maxRequestMs : limits_.silenceMs});
    // The period is a tenth of the shortest limit, clamped to 20–1000 ms. Silence 30000, window
    // 10000 and no deadline give 1000 ms; silence 100 gives 10, raised to 20.
    tick_.start(std::clamp(shortest / 10, 20, 1000));
    Send(QUrl(url_));
    return true;
}

bool HttpGet::OpenFile(QString& error) {
    madeFolders_.clear();
    const QString folder = QFileInfo(fileName_).absolutePath();
    // Missing folders are listed deepest first so RemoveMadeFolders can remove them in that order.
    // With only /p existing, target /p/a/b/f lists /p/a/b, then /p/a.
    for (QString missing = folder; !fileName_.isEmpty() && !QFileInfo::exists(missing);) {
        madeFolders_ << missing;
        const QString parent = QFileInfo(missing).absolutePath();
        // At the root the parent is the folder itself, which ends the walk.
        if (parent == missing)
            break;
        missing = parent;
    }
    if (fileName_.isEmpty() || !QDir().mkpath(folder)) {
        error = QStringLiteral("no folder for ") + fileName_;
        return false;
    }
    if (partial_.isEmpty()) {
        auto file = std::make_unique<QSaveFile>(fileName_);
        // Without the direct-write fallback, the target is only ever replaced whole by commit,
        // never written in place.
        file->setDirectWriteFallback(false);
        if (!file->open(QIODevice::WriteOnly)) {
            error = file->errorString();
            return false;
        }
        out_ = std::move(file);
        return true;
    }
    // A partial without its If-Range value cannot be trusted to belong to the file: it starts over.
    const qint64 held = ifRange_.isEmpty() ? 0 : QFileInfo(partial_).size();
    auto file = std::make_unique<QFile>(partial_);
    // Unbuffered: what came is on disk as it comes, and a program killed in the transfer resumes from it.
    if (!file->open(QIODevice::Unbuffered | (held > 0 ? QIODevice::WriteOnly | QIODevice::Append
                                                      : QIODevice::WriteOnly | QIODevice::Truncate))) {
        error = file->errorString();
        return false;
    }
    // written_ starts at the bytes already held, so the size cap and the expected size both count
    // what is on disk. offset_ is where the Range starts.
    offset_ = written_ = held;
    // A partial that already holds bytes is kept if the transfer breaks off, until the answer's
    // head says otherwise.
    keepPartial_ = held > 0;
    out_ = std::move(file);
    return true;
}

// Every request of the getter is made here.
void HttpGet::Send(const QUrl& url) {
    current_ = url;
    headChecked_ = false;
    QNetworkRequest request{url};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Agent"));
    request.setRawHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    request.setRawHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    // Asked for by name, so that Qt hands the body over as it came and the getter checks its end.
    // A range is asked of the bytes as the file lies on the site, never of a compressed stream.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), limits_.compression && offset_ == 0
                                                                   ? QByteArrayLiteral("gzip")
                                                                   : QByteArrayLiteral("identity"));
    // The If-Range value makes the site send only the rest while the file is unchanged. What
    // actually came is judged by CheckHead.
    if (offset_ > 0) {
        request.setRawHeader(QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(offset_) + '-');
        request.setRawHeader(QByteArrayLiteral("If-Range"), ifRange_);
    } else {
        // Conditional validators are sent only when not resuming: a resumed request must always
        // get bytes, never a 304.
        if (!validators_.etag.isEmpty())
            request.setRawHeader(QByteArrayLiteral("If-None-Match"), validators_.etag);
        if (validators_.lastModified.isValid())
            request.setRawHeader(QByteArrayLiteral("If-Modified-Since"), HttpDate(validators_.lastModified));
    }
    if (!caCertificates_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Given certificates replace the default CA list for this request only.
        tls.setCaCertificates(caCertificates_);
        request.setSslConfiguration(tls);
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are handled by hand so every hop passes through CheckHead and RedirectAllowed. The
    // cache is bypassed both ways.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    reply_ = manager_.get(request);
    reply_->setReadBufferSize(kReplyBuffer);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        // Headers arriving count as movement for the silence check.
        lastMoved_ = clock_.elapsed();
        if (!headChecked_)
            CheckHead();
    });
    connect(reply_, &QNetworkReply::readyRead, this, &HttpGet::OnReadyRead);
    connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& error : errors)
            texts << error.errorString();
        // Errors are only recorded, not ignored, so the handshake still fails; OnFinished then
        // reports them as a Certificate failure.
        certificateErrors_ = texts.join(QStringLiteral("; "));
    });
    connect(reply_, &QNetworkReply::finished, this, &HttpGet::OnFinished);
}

void HttpGet::DropReply() {
    if (QNetworkReply* reply = reply_) {
        // reply_ is cleared and the signals cut before abort, so the finished signal that abort
        // raises never reaches OnFinished.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

// Every answer is judged here (JudgeHead), once its status line and headers are in. False when the
// request failed or went on to a redirect's target.
bool HttpGet::CheckHead() {
    headChecked_ = true;
    using Action = HeadVerdict::Action;
    // partial is true only for a file download that has a partial; the fifth field tells JudgeHead
    // whether validators were sent.
    HeadRequest request{current_, redirects_, offset_, toFile_ && !partial_.isEmpty(), !validators_.Empty(),
                        limits_,  budget_};
    const HeadVerdict verdict = JudgeHead(reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                          reply_->rawHeaderPairs(), request);
    // A failed resize has already failed the request, so the verdict is dropped.
    if (verdict.emptyPartial && !EmptyPartial())
        return false;
    // Without an inflater, Take receives the bytes exactly as they came.
    if (verdict.gzip)
        gzip_ = std::make_unique<GzipInflater>();
    switch (verdict.action) {
    case Action::NotModified:
        EndNotModified();
        return false;
    case Action::Redirect:
        // The redirect count goes into the next HeadRequest, so JudgeHead can enforce the limit on
        // redirects.
        ++redirects_;
        DropReply();
        Send(verdict.target);
        return false;
    case Action::StartOver:
        StartOver();
        return false;
    case Action::Fail:
        Fail(verdict.kind, verdict.status, verdict.detail);
        return false;
    case Action::Take:
        break;
    }
    // An announced length is checked against the disk reserve before any byte arrives;
    // DiskKeepsReserve fails the request itself.
    if (verdict.length && !DiskKeepsReserve(*verdict.length))
        return false;
    answer_ = verdict.answer;
    if (request.partial) {
        // The partial survives a break only if this answer gave an If-Range value. Emitting it
        // lets the owner store that value for the next run.
        keepPartial_ = !verdict.ifRange.isEmpty();
        emit Resumable(verdict.ifRange);
    }
    return true;
}

bool HttpGet::EmptyPartial() {
    // Only reached on the partial path, where out_ is a plain QFile.
    if (!static_cast<QFile*>(out_.get())->resize(0)) {
        Fail(FetchFailure::Kind::Write, 0, out_->errorString());
        return false;
    }
    offset_ = written_ = 0;
    // The sniffed head starts again, because the body now starts from byte zero.
    head_.clear();
    return true;
}

// The partial is emptied and the whole file asked for again.
void HttpGet::StartOver() {
    DropReply();
    if (!EmptyPartial())
        return;
    gzip_.reset();
    Send(current_);
}

qint64 HttpGet::AnnouncedBytes() const {
    if (!reply_ || !headChecked_)
        return -1;
    bool known = false;
    const qint64 announced = reply_->rawHeader("Content-Length").trimmed().toLongLong(&known);
    // -1 when there is no reply yet, the head is unchecked, or Content-Length is missing,
    // unparsable or negative.
    return known && announced >= 0 ? announced : -1;
}

void HttpGet::OnReadyRead() {
    if (!reply_ || (!headChecked_ && !CheckHead()))
        return;
    char piece[kReadPiece];
    // Reading stops once reply_ is null, since every Fail drops the reply.
    while (reply_) {
        const qint64 got = reply_->read(piece, kReadPiece);
        if (got <= 0)
            return;
        wire_ += got;
        lastMoved_ = clock_.elapsed();
        // wire_ counts bytes as sent, compressed or not; Take applies the same cap to the bytes
        // written.
        if (wire_ > limits_.maxBytes) {
            Fail(FetchFailure::Kind::TooLarge);
            return;
        }
        // The shared budget is charged with every byte read, including the one that exceeds it.
        if (budget_ && (budget_->used += got) > budget_->total) {
            FailRunTotal(0);
            return;
        }
        if (gzip_) {
            if (!gzip_->Feed(QByteArrayView(piece, got),
                             [this](const char* data, qsizetype size) { return Take(data, size); })) {
                // If Take refused the output it has already failed the request, and running_ is
                // false; only the inflater's own error becomes Corrupt.
                if (running_)
                    Fail(FetchFailure::Kind::Corrupt);
                return;
            }
        } else if (!Take(piece, got)) {
            return;
        }
    }
}

bool HttpGet::Take(const char* data, qsizetype size) {
    constexpr qsizetype kHead = 16;
    // The first 16 body bytes are kept for the content check. Pieces of 10 and 10 keep 10, then 6.
    if (head_.size() < kHead)
        head_.append(data, std::min(size, kHead - head_.size()));
    if (expected_) {
        // An endless or padded body ends at the first byte beyond what the edition names.
        if (written_ + size > expected_->size) {
            keepPartial_ = false;
            Fail(FetchFailure::Kind::Mismatch);
            return false;
        }
        // The partial's bytes are hashed before this piece, so the digest covers the whole body.
        if (!SyncHash())
            return false;
        hash_->Add(QByteArrayView(data, size));
        hashed_ += size;
    }
    written_ += size;
    if (written_ > limits_.maxBytes) {
        Fail(FetchFailure::Kind::TooLarge);
        return false;
    }
    if (out_->write(data, size) != size) {
        Fail(FetchFailure::Kind::Write, 0, out_->errorString());
        return false;
    }
    return true;
}

void HttpGet::OnFinished() {
    if (!reply_)
        return;
    using Kind = FetchFailure::Kind;
    // The error is read first because CheckHead may drop the reply.
    const QNetworkReply::NetworkError error = reply_->error();
    const QString errorText = reply_->errorString();
    // A reply that finished before metaDataChanged still has its head judged here.
    if (!headChecked_ && reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        !CheckHead())
        return;
    // Any bytes left in the reply are taken before the end is judged.
    if (headChecked_)
        OnReadyRead();
    if (!reply_)
        return;
    if (!certificateErrors_.isEmpty() || error == QNetworkReply::SslHandshakeFailedError) {
        Fail(Kind::Certificate, 0, certificateErrors_.isEmpty() ? errorText : certificateErrors_);
        return;
    }
    if (error != QNetworkReply::NoError && !headChecked_) {
        // A connection that failed at the proxy on the way names the proxy, not the site.
        const std::optional<QNetworkProxy> proxy = ProxyFor(manager_, current_);
        if (ProxyFault(error, proxy.has_value())) {
            Fail(Kind::Proxy, 0,
                 (proxy ? ProxyChoice::Name(*proxy) + QLatin1Char(' ') : QString()) + QLatin1Char('(') +
                     errorText + QLatin1Char(')'));
            return;
        }
    }
    if (error != QNetworkReply::NoError) {
        // An error after the head counts as a cut transfer; before it, as no connection.
        Fail(headChecked_ ? Kind::Cut : Kind::NoConnection, 0, errorText);
        return;
    }
    bool known = false;
    const qint64 announced = reply_->rawHeader("Content-Length").trimmed().toLongLong(&known);
    // Content-Length is compared with wire_, the bytes as sent. Announced 5000 with 4096 received
    // means Cut, as does a gzip stream without its final trailer.
    if ((known && wire_ != announced) || (gzip_ && !gzip_->Complete())) {
        Fail(Kind::Cut);
        return;
    }
    // An empty feed answer fails, but an empty file may still land.
    if (!toFile_ && written_ == 0) {
        Fail(Kind::Empty);
        return;
    }
    Succeed();
}

void HttpGet::OnTick() {
    if (!running_)
        return;
    const qint64 now = clock_.elapsed();
    // Silence is measured from the last head or byte; the deadline is measured from Start, across
    // redirects.
    if (now - lastMoved_ >= limits_.silenceMs) {
        Fail(FetchFailure::Kind::Silent);
        return;
    }
    if (limits_.maxRequestMs > 0 && now >= limits_.maxRequestMs) {
        Fail(FetchFailure::Kind::Deadline);
        return;
    }
    if (!DiskKeepsReserve(0))
        return;
    if (limits_.minRate <= 0)
        return;
    samples_.emplace_back(now, wire_);
    // Samples are dropped while the second one still lies at or before the window's start, so the
    // front one spans at least rateWindowMs.
    while (samples_.size() > 1 && samples_[1].first <= now - limits_.rateWindowMs)
        samples_.pop_front();
    const auto [since, bytes] = samples_.front();
    // With minRate 1000 and a 10000 ms window, fewer than 10000 bytes in that span means TooSlow.
    if (now - since >= limits_.rateWindowMs && (wire_ - bytes) * 1000 < limits_.minRate * (now - since))
        Fail(FetchFailure::Kind::TooSlow);
}

// The body so far is hashed as it is written. When the count went back (the partial started over) or
// the request goes on from a partial, the bytes already on disk are hashed first.
bool HttpGet::SyncHash() {
    if (!hash_)
        hash_ = std::make_unique<edition::Sha256Stream>();
    if (hashed_ == written_)
        return true;
    // After resuming with 4000 bytes held, hashed_ -1 differs from 4000, so the hash restarts from
    // the partial, read in pieces of at most 1 MiB.
    hash_->Reset();
    hashed_ = 0;
    if (written_ == 0)
        return true;
    QFile held(partial_);
    if (partial_.isEmpty() || !held.open(QIODevice::ReadOnly)) {
        Fail(FetchFailure::Kind::Write, 0, held.errorString());
        return false;
    }
    while (hashed_ < written_) {
        const QByteArray piece = held.read(std::min<qint64>(written_ - hashed_, qint64(1) << 20));
        if (piece.isEmpty()) {
            Fail(FetchFailure::Kind::Write, 0, held.errorString());
            return false;
        }
        hash_->Add(piece);
        hashed_ += piece.size();
    }
    return true;
}

bool HttpGet::BodyExpected() {
    if (!expected_)
        return true;
    if (!SyncHash())
        return false;
    // Both the size and the SHA-256 must match what the edition names.
    if (written_ != expected_->size || hash_->Finish() != expected_->sha256) {
        hashed_ = -1; // the stream starts over
        keepPartial_ = false;
        Fail(FetchFailure::Kind::Mismatch);
        return false;
    }
    // -1 makes the next run's SyncHash start from a fresh hash.
    hashed_ = -1;
    return true;
}

void HttpGet::Succeed() {
    if (!BodyExpected())
        return;
    // The getter is marked stopped before the reply goes, so a late tick does nothing.
    running_ = false;
    tick_.stop();
    DropReply();
    if (toFile_) {
        // A body that is not what its name claims never takes a file's place: it goes like any failed
        // one, with its partial and the folders made for it.
        if (contentCheck_ && !contentCheck_(head_)) {
            keepPartial_ = false;
            Fail(contentFailure_);
            return;
        }
        QString error;
        // out_ is already gone, so the cleanup done here is the part of Abort that still applies.
        if (!CommitFile(error)) {
            RemoveMadeFolders();
            failure_ = {FetchFailure::Kind::Write, 0, error, limits_};
            emit Error();
            return;
        }
        madeFolders_.clear();
        emit DoneFile(QFileInfo(fileName_).absoluteFilePath());
        return;
    }
    std::unique_ptr<QFileDevice> out = std::move(out_);
    // out_ was a QTemporaryFile from Start; the body takes it over as its own mapped file.
    std::unique_ptr<QFile> file(static_cast<QTemporaryFile*>(out.release()));
    const FeedBodyPtr body = FeedBody::Mapped(std::move(file));
    if (!body) {
        failure_ = {FetchFailure::Kind::Write, 0, QStringLiteral("mmap"), limits_};
        emit Error();
        return;
    }
    emit DoneString(body);
}

// The target takes the body's place whole, dated as the site dates it.
bool HttpGet::CommitFile(QString& error) {
    std::unique_ptr<QFileDevice> out = std::move(out_);
    // On a failed flush the QSaveFile's temporary copy is discarded and the target is left
    // untouched.
    if (!out->flush()) {
        error = out->errorString();
        if (auto* save = qobject_cast<QSaveFile*>(out.get()))
            save->cancelWriting();
        return false;
    }
    if (answer_.lastModified.isValid())
        out->setFileTime(answer_.lastModified, QFileDevice::FileModificationTime);
    if (auto* save = qobject_cast<QSaveFile*>(out.get())) {
        if (save->commit())
            return true;
        error = save->errorString();
        return false;
    }
    out->close();
    // rename replaces the target whole; when it fails, the partial is deleted rather than kept.
    if (std::rename(QFile::encodeName(partial_).constData(), QFile::encodeName(fileName_).constData()) == 0)
        return true;
    error = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(partial_);
    return false;
}

void HttpGet::EndNotModified() {
    // Abort cancels the unwritten output and removes the folders made, so the old file stays as it
    // was.
    Abort();
    failure_ = FetchFailure();
    emit NotModified();
}

QString HttpGet::WriteFolder() const {
    if (toFile_)
        return QFileInfo(fileName_).absolutePath();
    // This is where bytes land, used below to query free space.
    return tempFolder_.isEmpty() ? QDir::tempPath() : tempFolder_;
}

bool HttpGet::DiskKeepsReserve(qint64 more) {
    if (limits_.diskReserve <= 0)
        return true;
    const QStorageInfo disk(WriteFolder());
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    // Unknown free space passes. With a 100 MiB reserve, 150 MiB free and 60 MiB more, 90 is below
    // 100 and fails.
    if (free < 0 || free - more >= limits_.diskReserve)
        return true;
    Fail(FetchFailure::Kind::DiskSpace, 0, updtext::DiskDetail(free, more));
    return false;
}

void HttpGet::FailRunTotal(qint64 announced) {
    Fail(FetchFailure::Kind::RunTotal, 0, updtext::RunTotalDetail(budget_->used, budget_->total, announced));
}

void HttpGet::RemoveMadeFolders() {
    // Deepest first; a folder that holds anything (a partial that stays, another download) stays too.
    for (const QString& folder : std::as_const(madeFolders_))
        QDir().rmdir(folder);
    madeFolders_.clear();
}

void HttpGet::Fail(FetchFailure::Kind kind, int status, const QString& detail) {
    // A file beyond the cap never completes: its partial goes.
    if (kind == FetchFailure::Kind::TooLarge)
        keepPartial_ = false;
    // Cleanup comes before the failure is stored and signalled, so an Error handler finds the
    // getter stopped.
    Abort();
    failure_ = {kind, status, detail, limits_};
    emit Error();
}

// The inflater stays until the next start: Abort may run from inside its output.
void HttpGet::Abort() {
    running_ = false;
    tick_.stop();
    DropReply();
    if (auto* file = qobject_cast<QSaveFile*>(out_.get())) {
        // Cancelling a QSaveFile leaves the target as it was.
        file->cancelWriting();
    } else if (out_ && toFile_) {
        // A partial stays only when it can be resumed and holds something.
        out_->close();
        if (!keepPartial_ || QFileInfo(partial_).size() == 0)
            QFile::remove(partial_);
    }
    out_.reset();
    RemoveMadeFolders();
}

UpdateGetters::UpdateGetters() {
    // The default ProxyChoice is applied to the shared manager at construction.
    SetProxy(ProxyChoice());
}

void UpdateGetters::SetProxy(const ProxyChoice& proxy) {
    proxy.Apply(network_);
}

UpdateGetters::~UpdateGetters() {
    Free();
}

void UpdateGetters::Create() {
    // Only missing getters are made, so calling Create again keeps the existing ones.
    if (!updGet_)
        updGet_ = std::make_unique<HttpGet>(network_);
    if (!updGetNedv_)
        updGetNedv_ = std::make_unique<HttpGet>(network_);
}

void UpdateGetters::Free() {
    // Each destroyed getter aborts its own request.
    updGet_.reset();
    updGetNedv_.reset();
}
