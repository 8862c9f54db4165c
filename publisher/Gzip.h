#pragma once

#include <QByteArray>

namespace publisher {

// The bytes in the gzip format at the best compression, with no name and no time in the header, so the
// same bytes always give the same file (nginx's gzip_static sends it to clients that accept gzip).
// Throws std::runtime_error when zlib fails.
QByteArray Gzip(const QByteArray& bytes);

} // namespace publisher
