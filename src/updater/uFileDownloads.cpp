/*
 * Runs a queue of file jobs through HttpGet getters, with at most options_.parallel of them at
 * once. Start queues a job and schedules StartWaiting through a zero timer. StartWaiting builds
 * and configures one getter per job and routes its signals to Done or End. End releases the
 * getter, reports Ended and fills the freed slot. The validator store in options_ is updated as
 * files land (Done) and as archive partials become resumable (Resumable). AbortAll clears
 * everything silently.
 */
#include "updater/uFileDownloads.h"

#include "util/uFileKinds.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

FileDownloads::FileDownloads(QNetworkAccessManager& network, Options options, QObject* parent)
    : QObject(parent), network_(network), options_(std::move(options)) {}

FileDownloads::~FileDownloads() {
    // Getters still running are aborted rather than left to finish, so no signal reaches a
    // destroyed object.
    AbortAll();
}

void FileDownloads::Start(const QString& remotePath, const QString& localPath, bool archive,
                          const QString& base, const std::optional<ExpectedBody>& expected) {
    waiting_.push_back({remotePath, localPath, archive, base, expected});
    // The transfers begin once the caller's step is over, never inside it.
    if (!startQueued_) {
        startQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            startQueued_ = false;
            StartWaiting();
        });
    }
}

QString FileDownloads::PartialPath(const QString& target) {
    const QFileInfo file(target);
    // For example, "/p/arch/a.zip" gives "/p/arch/.a.zip.part".
    return file.path() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".part");
}

void FileDownloads::StartWaiting() {
    while (running_ < options_.parallel && !waiting_.empty()) {
        // The job is copied before pop_front, because a reference to the front element would
        // dangle after the pop.
        const Job job = waiting_.front();
        waiting_.pop_front();
        // The getter is a child of this object, which lets AbortAll find every running getter with
        // findChildren.
        auto* getter = new HttpGet(network_, this); // released in End
        // The name is a path, not a query: "?" and "#" in it are sent as part of the path.
        QUrl url(job.base.isEmpty() ? options_.filesBase : job.base);
        url.setPath(url.path(QUrl::FullyDecoded) + job.remotePath, QUrl::DecodedMode);
        getter->SetURL(url.toString(QUrl::FullyEncoded));
        const QString target = options_.programFolder + job.localPath;
        getter->SetFileName(target);
        getter->SetLimits(options_.limits);
        getter->SetTransferTimeout(options_.transferTimeoutMs);
        getter->SetCaCertificates(options_.caCertificates);
        getter->SetBudget(options_.budget);
        // A signed file is taken only as the edition names it: a 304 could not be checked.
        getter->SetValidators(job.expected ? Validators()
                                           : options_.validators.ForFile(job.localPath, target));
        getter->SetExpected(job.expected);
        // Banners, logos and pictures are shown in the panes: only a real picture takes a file's place.
        if (!job.archive)
            getter->SetContentCheck(IsPictureData, FetchFailure::Kind::NotPicture);
        // An archive resumes from its partial using the If-Range tag the store kept. Each new tag
        // the getter reports is stored again, so a later run can resume from it.
        if (job.archive) {
            getter->SetPartial(PartialPath(target), options_.validators.PartialTag(job.localPath));
            connect(getter, &HttpGet::Resumable, this, [this, job](const QByteArray& ifRange) {
                options_.validators.SetPartialTag(job.localPath, ifRange);
            });
        }
        // Each lambda captures its own copy of the job, so the queue may change while the transfer
        // runs.
        connect(getter, &HttpGet::DoneFile, this, [this, getter, job] { Done(getter, job); });
        connect(getter, &HttpGet::NotModified, this, [this, getter, job] { End(getter, job, true); });
        connect(getter, &HttpGet::Error, this, [this, getter, job] { End(getter, job, false); });
        // running_ is raised before Started is emitted, so Outstanding() already counts this file
        // inside a handler.
        ++running_;
        emit Started(job.localPath);
        getter->GetFile();
    }
}

void FileDownloads::Done(HttpGet* getter, const Job& job) {
    // The answer's validators are recorded against the file now on disk. An archive's stored
    // partial tag is cleared because its partial has just become the file.
    options_.validators.FileDone(job.localPath, options_.programFolder + job.localPath, getter->Answer());
    if (job.archive)
        options_.validators.SetPartialTag(job.localPath, QByteArray());
    End(getter, job, true);
}

void FileDownloads::End(HttpGet* getter, const Job& job, bool ok) {
    // Disconnecting first stops a second end signal from this getter. deleteLater is used because
    // End runs inside the getter's own signal, and getter->Failure() is still readable below.
    getter->disconnect(this);
    getter->deleteLater();
    --running_;
    emit Ended(job.localPath, options_.programFolder + job.localPath, job.archive, ok,
               ok ? QString() : getter->Failure().Cause(), !ok && getter->Failure().Lasting());
    // A freed slot is filled from the queue right away.
    StartWaiting();
}

void FileDownloads::AbortAll() {
    waiting_.clear();
    // Ended is not emitted for any of them. Each getter's Abort decides, through its own
    // keepPartial_, whether an archive partial stays.
    for (HttpGet* getter : findChildren<HttpGet*>(Qt::FindDirectChildrenOnly)) {
        getter->disconnect(this);
        getter->Abort();
        getter->deleteLater();
    }
    running_ = 0;
}
