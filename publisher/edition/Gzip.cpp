/*
 * Compresses a whole buffer in one deflate call into an output sized up front, then trims it to
 * what was written.
 */
#include "Gzip.h"

#include <stdexcept>
#include <zlib.h>

namespace publisher {

QByteArray Gzip(QByteArrayView bytes, GzipLevel level) {
    const bool smallest = level == GzipLevel::Smallest;
    // Zero-initialised so zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream z{};
    // 15 bits of window, +16 for the gzip header and trailer in place of zlib's.
    if (deflateInit2(&z, smallest ? Z_BEST_COMPRESSION : Z_BEST_SPEED, Z_DEFLATED, 15 + 16, smallest ? 9 : 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib: cannot start compressing");
    QByteArray out;
    // deflateBound is the most this stream can emit for the input, so one Z_FINISH call should
    // reach Z_STREAM_END.
    out.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(bytes.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const uLong written = z.total_out;
    // Freed before the result is checked, so a failure still releases the stream.
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("zlib: cannot compress");
    out.resize(static_cast<qsizetype>(written));
    return out;
}

} // namespace publisher
