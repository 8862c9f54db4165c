#pragma once

// `FeedBody`: the body of a feed answer as the reader and the imports see it, kept in a temporary file
// and mapped into memory, so that a large answer is never copied whole into the process's own memory.

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QString>
#include <memory>

class QFile;

class FeedBody {
public:
    // A body held in memory (tests and tools).
    static std::shared_ptr<const FeedBody> InMemory(QByteArray bytes);
    // A body written to `file` (open, its whole content the body); the file is mapped and kept, and
    // goes with the body (a temporary file is removed then). Null when it cannot be mapped.
    static std::shared_ptr<const FeedBody> Mapped(std::unique_ptr<QFile> file);

    ~FeedBody();
    FeedBody(const FeedBody&) = delete;
    FeedBody& operator=(const FeedBody&) = delete;

    QByteArrayView Bytes() const { return bytes_; }
    // The file that holds the body, when it is mapped from one; empty for a body in memory.
    QString FileName() const;
    qsizetype Size() const { return bytes_.size(); }

private:
    FeedBody() = default;
    QByteArray memory_;
    std::unique_ptr<QFile> file_;
    uchar* map_ = nullptr;
    QByteArrayView bytes_;
};

using FeedBodyPtr = std::shared_ptr<const FeedBody>;
Q_DECLARE_METATYPE(FeedBodyPtr)
