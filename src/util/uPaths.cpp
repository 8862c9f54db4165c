#include "util/uPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The folder with '/' separators and a final '/', so that its name is never taken for the start of a
// longer one.
QString FolderPath(const QString& folder) {
    QString f = Slashes(folder);
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// Finds name in folder without regard to case; empty when there is no such entry.
QString MatchEntry(const QString& folder, const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
}

// Where an absolute, clean path lies on disk: an existing one with its links followed, any other at the
// real location of its deepest existing folder with the rest of the path after it. Empty when a link on
// the way leads nowhere: whatever is made through it lands where the link says. Linear in the path's
// length: a folder longer than the system takes names nothing and is not asked about.
QString RealLocation(const QString& path) {
    constexpr qsizetype kLongestPath = 4096; // PATH_MAX; a longer name cannot exist
    qsizetype end = path.size();             // the folder looked at is path.left(end), "/" for 0
    for (;;) {
        if (end <= kLongestPath) {
            const QFileInfo info(end == 0 ? QStringLiteral("/") : path.left(end));
            if (info.exists()) {
                const QString real = info.canonicalFilePath();
                if (real.isEmpty() || end == path.size())
                    return real;
                return QDir::cleanPath(real + path.mid(end));
            }
            if (info.isSymLink())
                return QString();
        }
        if (end == 0)
            return path;
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'), end - 1);
        if (cut < 0)
            return path;
        end = cut;
    }
}

// The real location of path, made absolute against the working folder.
QString RealAbsolute(const QString& path) {
    return RealLocation(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace

QString Slashes(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString JoinPath(const QString& base, const QString& relative) {
    QString b = Slashes(base);
    QString r = Slashes(relative);
    while (r.startsWith(QLatin1String("../"))) {
        if (b == QLatin1String("/")) { // nothing above the root
            r.remove(0, 3);
            continue;
        }
        if (b.endsWith(QLatin1Char('/')))
            b.chop(1);
        const qsizetype cut = b.lastIndexOf(QLatin1Char('/'));
        b = cut > 0 ? b.left(cut + 1) : b.left(1);
        r.remove(0, 3);
    }
    return b + r;
}

QString FolderOf(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString ResolvePath(const QString& path, const QString& programFolder) {
    const QString p = Slashes(path);
    if (p.isEmpty() || QFileInfo::exists(p))
        return p;
    const QString base = FolderPath(programFolder);
    if (base.isEmpty() || !p.startsWith(base))
        return p;
    QString current = base;
    const QStringList parts = p.mid(base.size()).split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = current + part;
        if (!QFileInfo::exists(next)) {
            const QString match = MatchEntry(current, part);
            if (match.isEmpty())
                return p; // nothing like it: the caller sees the missing path as given
            next = current + match;
        }
        current = (i + 1 < parts.size()) ? next + QLatin1Char('/') : next;
    }
    return current;
}

QString LocalPath(const QString& path, const QString& programFolder) {
    QString p = Slashes(path);
    if (!p.isEmpty() && QDir::isRelativePath(p))
        p = FolderPath(programFolder) + p;
    if (p.contains(QChar(0))) // no file has such a name; the file system is not asked
        return p;
    return ResolvePath(p, programFolder);
}

bool LiesInFolder(const QString& path, const QString& folder, FolderItself itself) {
    if (path.isEmpty() || folder.isEmpty() || path.contains(QChar(0)) || folder.contains(QChar(0)))
        return false;
    const QString realFolder = RealAbsolute(folder);
    const QString real = RealAbsolute(path);
    if (realFolder.isEmpty() || real.isEmpty())
        return false;
    if (real == realFolder)
        return itself == FolderItself::Included;
    return real.startsWith(FolderPath(realFolder));
}

bool InsideFolder(const QString& path, const QString& folder, FolderItself itself) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return LiesInFolder(LocalPath(path, folder), Slashes(folder), itself);
}

bool SafeRelativeName(const QString& name) {
    const QString s = Slashes(name);
    const QString trimmed = s.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char(':'))
            return false; // a drive or stream prefix anywhere has no place in a name below a folder
    const QStringList parts = s.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.trimmed() == QLatin1String(".."))
            return false;
    return true;
}
