#include "updater/uArchiveLimits.h"

#include <QSettings>
#include <algorithm>
#include <limits>

namespace {

QString Refused(const QString& name, const QString& why) {
    return QStringLiteral("Архив ") + name + QStringLiteral(" отвергнут: ") + why;
}

QString Bytes(qint64 bytes) {
    return QString::number(bytes) + QStringLiteral(" байт");
}

} // namespace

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
        return Refused(name, QStringLiteral("в оглавлении ") + QString::number(count) +
                                 QStringLiteral(" файлов и папок, больше предела ") +
                                 QString::number(limits.maxMembers) + QLatin1Char('.'));
    const qint64 total = UnpackedBytes(members);
    if (total < 0)
        return Refused(name, QStringLiteral("оглавление архива не называет размеры файлов."));
    if (total > limits.maxBytes)
        return Refused(name, QStringLiteral("распакованный размер ") + Bytes(total) +
                                 QStringLiteral(" больше предела ") + Bytes(limits.maxBytes) +
                                 QLatin1Char('.'));
    if (freeBytes >= 0 && total > freeBytes - limits.diskReserveBytes)
        return Refused(name, QStringLiteral("распакованный размер ") + Bytes(total) +
                                 QStringLiteral(", а на диске свободно ") + Bytes(freeBytes) +
                                 QStringLiteral(" (запас ") + Bytes(limits.diskReserveBytes) +
                                 QStringLiteral(")."));
    const qint64 packed = std::max<qint64>(packedBytes, 1);
    if (total / packed >= limits.maxRatio && total > packed * limits.maxRatio)
        return Refused(name, QStringLiteral("распакованный размер ") + Bytes(total) + QStringLiteral(" в ") +
                                 QString::number(total / packed) + QStringLiteral(" раз больше сжатого ") +
                                 Bytes(packedBytes) + QStringLiteral(" (предел ") +
                                 QString::number(limits.maxRatio) + QStringLiteral(")."));
    return QString();
}
