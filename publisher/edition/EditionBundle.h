#pragma once

#include <QString>

// The signed edition served in WWW as one bundle file (src/signing/uEditionBundle.h), for users who
// update from a file: its manifest and signature, the key list and its signatures, then every answer
// and file the manifest names, in its order.
namespace publisher {

struct BundleResult {
    int answers = 0;
    int files = 0;
    qint64 bytes = 0; // of the bundle
};

// Writes the bundle of WWW/current to `path` (beside it, renamed into place when whole). Throws
// std::runtime_error when WWW serves no signed edition, has no key list, or a file is not the one its
// manifest names.
BundleResult WriteServedBundle(const QString& www, const QString& path);

} // namespace publisher
