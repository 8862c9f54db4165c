#pragma once

// How much an article archive may unpack to (`ArchiveLimits`), and the check of its listed sizes and
// member count before anything is extracted (`SizeRefusal`).

#include "updater/uArchiveListing.h"
#include "util/uSettingsSchema.h"

#include <QString>
#include <vector>

class QSettings;

struct ArchiveLimits {
    // All members together, unpacked.
    qint64 maxBytes = setting::kArchiveMaxBytes.fallback;
    // What unpacking must leave free on the program folder's disk.
    qint64 diskReserveBytes = setting::kArchiveDiskReserveBytes.fallback;
    // Unpacked bytes over the archive file's bytes.
    qint64 maxRatio = setting::kArchiveMaxRatio.fallback;
    // Entries of the listing, files and folders.
    qint64 maxMembers = setting::kArchiveMaxMembers.fallback;

    static QString MaxBytesKey() { return setting::Key(setting::kArchiveMaxBytes); }
    static QString DiskReserveKey() { return setting::Key(setting::kArchiveDiskReserveBytes); }
    static QString MaxRatioKey() { return setting::Key(setting::kArchiveMaxRatio); }
    static QString MaxMembersKey() { return setting::Key(setting::kArchiveMaxMembers); }
    // The values of the settings store; one that is missing or not a positive number keeps its default.
    static ArchiveLimits Read(const QSettings& settings);
};

// The members' unpacked bytes together; -1 when the listing leaves the size of a file untold.
qint64 UnpackedBytes(const std::vector<ArchiveMember>& members);

// Why the archive name (packedBytes on disk, freeBytes free on its disk, -1 unknown) must not be unpacked,
// as a line of the update's log with the figures; empty when it may.
QString SizeRefusal(const QString& name, const std::vector<ArchiveMember>& members, qint64 packedBytes,
                    qint64 freeBytes, const ArchiveLimits& limits);
