#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace publisher {

// How hard Gzip works: Smallest for the published files, written once and sent many times; Fastest for
// an answer compressed on the fly, as a web server does.
enum class GzipLevel { Smallest, Fastest };

// The bytes in the gzip format, with no name and no time in the header, so the same bytes at the same
// level always give the same file (nginx's gzip_static sends it to clients that accept gzip). Throws
// std::runtime_error when zlib fails.
QByteArray Gzip(QByteArrayView bytes, GzipLevel level = GzipLevel::Smallest);

} // namespace publisher
