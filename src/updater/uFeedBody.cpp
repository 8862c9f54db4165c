/*
 * Gives a feed answer's body one read-only view, whether it sits in memory or in a file mapped
 * whole. The shared owner keeps the bytes, the mapping and the file alive together, so every view
 * handed out by Bytes() stays valid as long as any owner holds the body.
 */
#include "updater/uFeedBody.h"

#include <QFile>

std::shared_ptr<const FeedBody> FeedBody::InMemory(QByteArray bytes) {
    std::shared_ptr<FeedBody> body(new FeedBody);
    body->memory_ = std::move(bytes);
    // The view points into memory_, which the body owns, so it lives exactly as long as the body.
    body->bytes_ = body->memory_;
    return body;
}

std::shared_ptr<const FeedBody> FeedBody::Mapped(std::unique_ptr<QFile> file) {
    if (!file || !file->isOpen())
        return nullptr;
    std::shared_ptr<FeedBody> body(new FeedBody);
    const qint64 size = file->size();
    if (size > 0) {
        // Bytes still held in the file's write buffer are flushed first, so the mapping sees the
        // whole body.
        file->flush();
        body->map_ = file->map(0, size);
        if (!body->map_)
            return nullptr;
        body->bytes_ =
            QByteArrayView(reinterpret_cast<const char*>(body->map_), static_cast<qsizetype>(size));
    }
    // A zero-byte file is never mapped: the body then has an empty view but still owns its file.
    body->file_ = std::move(file);
    return body;
}

FeedBody::~FeedBody() {
    // The destructor body runs before the members are destroyed, so the mapping is released while
    // file_ is still open.
    if (map_ && file_)
        file_->unmap(map_);
}

QString FeedBody::FileName() const {
    return file_ ? file_->fileName() : QString();
}
