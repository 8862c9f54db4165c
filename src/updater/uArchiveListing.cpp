/*
 * Turns 7-Zip's technical listing into members and decides which of them may not be extracted.
 * ParseListing reads "key = value" lines, opening a member at each Path line and filling it from
 * the lines that follow until the next Path. RefusedMembers first gathers every link member's
 * path. It then refuses members that are links, that RefusedTarget rejects, or whose folders pass
 * through a gathered link.
 */
#include "updater/uArchiveListing.h"

#include "util/uFileKinds.h"
#include "util/uPaths.h"

#include <QSet>
#include <QStringList>

std::vector<ArchiveMember> ParseListing(const QString& listing) {
    std::vector<ArchiveMember> members;
    ArchiveMember* current = nullptr;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    // Each line is taken by value, so the '\r' of a Windows line end can be chopped in place.
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1String(" = "));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 3);
        if (key == QLatin1String("Path")) {
            members.push_back({value, false, false, -1});
            // current points into members and push_back may reallocate, but current is reset to
            // the new back at each push, so it never outlives one.
            current = &members.back();
        } else if (!current) {
            continue;
        } else if (key == QLatin1String("Size")) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            // An unreadable or negative size stays -1, which makes UnpackedBytes report the total
            // as unknown.
            current->size = ok && size >= 0 ? size : -1;
        } else if (key == QLatin1String("Folder")) {
            // Folder sets the flag outright, while Mode and Attributes below only ever add to it,
            // so the order of these lines matters.
            current->folder = value == QLatin1String("+");
        } else if (key == QLatin1String("Symbolic Link") || key == QLatin1String("Hard Link")) {
            if (!value.isEmpty())
                current->link = true;
        } else if (key == QLatin1String("Mode")) {
            current->link = current->link || value.startsWith(QLatin1Char('l'));
            current->folder = current->folder || value.startsWith(QLatin1Char('d'));
        } else if (key == QLatin1String("Attributes")) {
            // "D drwxr-xr-x": the Windows attributes, then the Unix mode when there is one.
            const qsizetype blank = value.indexOf(QLatin1Char(' '));
            const QString windows = blank < 0 ? value : value.left(blank);
            const QString unixMode = blank < 0 ? QString() : value.mid(blank + 1);
            current->folder = current->folder || windows.contains(QLatin1Char('D')) ||
                              unixMode.startsWith(QLatin1Char('d'));
            current->link = current->link || unixMode.startsWith(QLatin1Char('l'));
        }
    }
    return members;
}

bool RefusedTarget(const QString& path) {
    // Archives land in info/, where the program's own frames and templates lie: those stay its own.
    return !SafeRelativeName(path) || IsProgramPage(QStringLiteral("info/") + Slashes(path));
}

std::vector<bool> RefusedMembers(const std::vector<ArchiveMember>& members) {
    QSet<QString> links;
    for (const ArchiveMember& member : members)
        if (member.link)
            links.insert(Slashes(member.path));
    std::vector<bool> refused(members.size(), false);
    for (size_t i = 0; i < members.size(); ++i) {
        const ArchiveMember& member = members[i];
        if (member.link || RefusedTarget(member.path)) {
            refused[i] = true;
            continue;
        }
        // With no link in the archive, no path can pass through one, so the folder walk is
        // skipped.
        if (links.isEmpty())
            continue;
        // Each folder the path passes through, looked up among the links.
        const QString path = Slashes(member.path);
        // For "a/b/c.htm" this looks up "a" and then "a/b". The full path itself is never looked
        // up, since a member that is a link was refused above.
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash >= 0 && !refused[i];
             slash = path.indexOf(QLatin1Char('/'), slash + 1))
            refused[i] = links.contains(path.left(slash));
    }
    return refused;
}
