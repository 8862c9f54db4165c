#include "updater/uFileDownloads.h"

#include <QTimer>
#include <QUrl>

FileDownloads::FileDownloads(QNetworkAccessManager& network, Options options, QObject* parent)
    : QObject(parent), network_(network), options_(std::move(options)) {}

FileDownloads::~FileDownloads() {
    AbortAll();
}

void FileDownloads::Start(const QString& remotePath, const QString& localPath, bool archive) {
    waiting_.push_back({remotePath, localPath, archive});
    // The transfers begin once the caller's step is over, never inside it.
    if (!startQueued_) {
        startQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            startQueued_ = false;
            StartWaiting();
        });
    }
}

void FileDownloads::StartWaiting() {
    while (running_ < options_.parallel && !waiting_.empty()) {
        const Job job = waiting_.front();
        waiting_.pop_front();
        auto* getter = new HttpGet(network_, this); // released in End
        // The name is a path, not a query: "?" and "#" in it are sent as part of the path.
        QUrl url(options_.filesBase);
        url.setPath(url.path(QUrl::FullyDecoded) + job.remotePath, QUrl::DecodedMode);
        getter->SetURL(url.toString(QUrl::FullyEncoded));
        getter->SetFileName(options_.programFolder + job.localPath);
        getter->SetLimits(options_.limits);
        getter->SetTransferTimeout(options_.transferTimeoutMs);
        connect(getter, &HttpGet::DoneFile, this, [this, getter, job] { End(getter, job, true); });
        connect(getter, &HttpGet::Error, this, [this, getter, job] { End(getter, job, false); });
        ++running_;
        emit Started(job.localPath);
        getter->GetFile();
    }
}

void FileDownloads::End(HttpGet* getter, const Job& job, bool ok) {
    getter->disconnect(this);
    getter->deleteLater();
    --running_;
    emit Ended(job.localPath, options_.programFolder + job.localPath, job.archive, ok,
               ok ? QString() : getter->Failure().Cause());
    StartWaiting();
}

void FileDownloads::AbortAll() {
    waiting_.clear();
    for (HttpGet* getter : findChildren<HttpGet*>(Qt::FindDirectChildrenOnly)) {
        getter->disconnect(this);
        getter->Abort();
        getter->deleteLater();
    }
    running_ = 0;
}
