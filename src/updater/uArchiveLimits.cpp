/*
 * Checks an archive's listing against four limits read from the settings store, before anything is
 * extracted. SizeRefusal tests, in order, the member count, whether every file's size is known,
 * the unpacked total, disk room after the reserve, and the compression ratio; it returns the first
 * refusal as a log line.
 */
#include "updater/uArchiveLimits.h"

#include "updater/uUpdateTexts.h"

#include <QSettings>
#include <algorithm>
#include <limits>

ArchiveLimits ArchiveLimits::Read(const QSettings& settings) {
    return {setting::Read(settings, setting::kArchiveMaxBytes),
            setting::Read(settings, setting::kArchiveDiskReserveBytes),
            setting::Read(settings, setting::kArchiveMaxRatio),
            setting::Read(settings, setting::kArchiveMaxMembers)};
}

qint64 UnpackedBytes(const std::vector<ArchiveMember>& members) {
    qint64 total = 0;
    for (const ArchiveMember& member : members) {
        if (member.folder)
            continue;
        if (member.size < 0)
            return -1;
        // A listing that claims more than a number holds is simply too big.
        if (member.size > std::numeric_limits<qint64>::max() - total)
            return std::numeric_limits<qint64>::max();
        total += member.size;
    }
    return total;
}

QString SizeRefusal(const QString& name, const std::vector<ArchiveMember>& members, qint64 packedBytes,
                    qint64 freeBytes, const ArchiveLimits& limits) {
    const auto count = static_cast<qint64>(members.size());
    if (count > limits.maxMembers)
        return updtext::ArchiveRefused(name, updtext::TooManyMembers(count, limits.maxMembers));
    const qint64 total = UnpackedBytes(members);
    if (total < 0)
        return updtext::ArchiveRefused(name, updtext::SizesUnknown());
    if (total > limits.maxBytes)
        return updtext::ArchiveRefused(name, updtext::UnpackedTooLarge(total, limits.maxBytes));
    // A negative freeBytes means the free space is unknown, and the disk test is skipped. With 100
    // free and a reserve of 30, a total of 71 is refused.
    if (freeBytes >= 0 && total > freeBytes - limits.diskReserveBytes)
        return updtext::ArchiveRefused(name, updtext::NoDiskRoom(total, freeBytes, limits.diskReserveBytes));
    // An empty archive file counts as 1 byte, so the division below never divides by zero.
    const qint64 packed = std::max<qint64>(packedBytes, 1);
    // Integer division rounds down, so both tests are needed: with packed 10 and maxRatio 5, a
    // total of 55 gives 5 >= 5 and 55 > 50, so it is refused, while 50 passes. Passing the
    // division also ensures packed * maxRatio <= total, so the product cannot overflow.
    if (total / packed >= limits.maxRatio && total > packed * limits.maxRatio)
        return updtext::ArchiveRefused(
            name, updtext::TooCompressed(total, total / packed, packedBytes, limits.maxRatio));
    return QString();
}
