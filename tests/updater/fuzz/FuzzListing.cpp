// Fuzz target of an archive's listing: 7-Zip's technical listing ("7zz l -slt -ba") as the archive
// makes it say, read into members and judged as the archive step judges it.
//
// Each "Path = " line must open exactly one member with that path; a member whose target is not
// refused must land in info/ (or be info/ itself) once its path is cleaned, and never on one of the
// program's own pages (IsProgramPage), however it is spelled; RefusedMembers must agree
// with the plain reading (a link, a refused target, or a path below a link member) for every member;
// and the size check must run on any sizes without overflowing.

#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "updater/uArchiveLimits.h"
#include "updater/uArchiveListing.h"
#include "util/uFileKinds.h"
#include "util/uPaths.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// How many lines read "Path = ...", and their values, as the plain reading sees them.
QStringList PathLines(const QString& listing) {
    QStringList paths;
    for (QString line : listing.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("Path = ")))
            paths << line.mid(7);
    }
    return paths;
}

// The refusal as the rule reads, in quadratic time.
bool PlainRefused(const std::vector<ArchiveMember>& members, size_t i) {
    if (members[i].link || RefusedTarget(members[i].path))
        return true;
    const QString path = Slashes(members[i].path);
    for (const ArchiveMember& other : members)
        if (other.link && path.startsWith(Slashes(other.path) + QLatin1Char('/')))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString listing =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<ArchiveMember> members = ParseListing(listing);

    const QStringList paths = PathLines(listing);
    Check(members.size() == static_cast<size_t>(paths.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        Check(members[i].path == paths[static_cast<qsizetype>(i)]);
        Check(members[i].size >= -1);
    }

    const std::vector<bool> refused = RefusedMembers(members);
    Check(refused.size() == members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        Check(refused[i] == PlainRefused(members, i));
        if (RefusedTarget(members[i].path))
            continue;
        Check(SafeRelativeName(members[i].path));
        const QString landed = QDir::cleanPath(QStringLiteral("info/") + Slashes(members[i].path));
        Check(landed == QLatin1String("info") || landed.startsWith(QLatin1String("info/")));
        // Nor may it land on one of the program's own pages, however it is spelled.
        Check(!IsProgramPage(landed));
    }

    const qint64 total = UnpackedBytes(members);
    Check(total >= -1);
    const qint64 packed = size == 0 ? 0 : static_cast<qint64>(data[0]) << (data[size - 1] % 40);
    (void)SizeRefusal(QStringLiteral("a.7z"), members, packed, size % 3 == 0 ? -1 : packed * 4,
                      ArchiveLimits());
    return 0;
}
