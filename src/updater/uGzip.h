#pragma once

// `GzipInflater`: a gzip body inflated piece by piece as it arrives, its trailer checked.

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

// Inflates a gzip stream (one member or several in a row) handed over in pieces of any size. zlib checks
// each member's trailer, the CRC-32 and the length of the inflated data, so a stream that is corrupt or
// whose last member lacks its end is never taken for a whole one.
class GzipInflater {
public:
    // Receives the inflated bytes; returns false to end the inflation (Feed then returns false too).
    using Output = std::function<bool(const char* data, qsizetype size)>;

    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Inflates the next piece of the stream into `out`. False when the stream is corrupt (Error() says
    // so) or when `out` refused the data.
    bool Feed(QByteArrayView piece, const Output& out);
    // The stream ended with a whole member and nothing after it that began another.
    bool Complete() const { return complete_; }
    bool Corrupt() const { return corrupt_; }

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool complete_ = false;
    bool corrupt_ = false;
};
