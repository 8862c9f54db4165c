/*
 * Wraps a zlib inflate stream in gzip mode and drives it over input pieces of any size through a
 * fixed 64 KiB output buffer. complete_ records that the latest member ended exactly at the input
 * consumed so far. corrupt_ is sticky: once set, every later Feed returns false at once.
 */
#include "updater/uGzip.h"

#include <array>
#include <zlib.h>

struct GzipInflater::Stream {
    z_stream z{};
    bool ready = false;
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a raw or zlib-wrapped
    // stream.
    Stream() { ready = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK; }
    ~Stream() {
        if (ready)
            inflateEnd(&z);
    }
};

GzipInflater::GzipInflater() : stream_(std::make_unique<Stream>()) {
    // If zlib could not be set up, the inflater counts as corrupt from the start, so Feed never
    // touches an uninitialised stream.
    corrupt_ = !stream_->ready;
}

GzipInflater::~GzipInflater() = default;

bool GzipInflater::Feed(QByteArrayView piece, const Output& out) {
    if (corrupt_)
        return false;
    z_stream& z = stream_->z;
    std::array<char, 64 * 1024> buffer;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    while (z.avail_in > 0) {
        if (complete_) {
            // Another member follows the one that ended.
            if (inflateReset(&z) != Z_OK) {
                corrupt_ = true;
                return false;
            }
            complete_ = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = static_cast<qsizetype>(buffer.size() - z.avail_out);
        // A refusal by out ends the call without marking the stream corrupt, so the caller can
        // tell its own stop apart from bad data.
        if (produced > 0 && !out(buffer.data(), produced))
            return false;
        // Input left after a member's end is taken as the next member on the following pass. If
        // none is left, complete_ stays true.
        if (rc == Z_STREAM_END) {
            complete_ = true;
            continue;
        }
        // Any other code, such as a data or stream error, marks the stream as corrupt.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            corrupt_ = true;
            return false;
        }
        // Z_BUF_ERROR with no output while input remains means inflate made no progress, and would
        // loop forever without this check.
        if (rc == Z_BUF_ERROR && produced == 0 && z.avail_in > 0) {
            corrupt_ = true;
            return false;
        }
    }
    // All input was consumed; whether the stream may end here is answered by Complete().
    return true;
}
