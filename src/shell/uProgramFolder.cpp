/*
 * Decides which folder the program works in and, when needed, fills the user's folder from an
 * installed copy. ChooseProgramFolder tests whether arch.db is present and writable in the
 * candidate folders. When it falls to the user's folder and that folder lacks arch.db,
 * CopyDataFolder copies the tree. It writes arch.db last under a temporary name, so a present
 * arch.db marks a finished copy.
 */
#include "shell/uProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kDatabase = QStringLiteral("arch.db");

// Paths are joined by plain concatenation, so every folder here must end with '/': "data" becomes
// "data/".
QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool HoldsDatabase(const QString& folder) {
    // An empty folder is refused rather than tested, since it would name arch.db in the current
    // directory.
    return !folder.isEmpty() && QFileInfo(folder + kDatabase).isFile();
}

// The folder and its database may be written: the access check of the file system (a read-only mount
// answers no as well).
bool FileSystemWritable(const QString& folder) {
    const QFileInfo dir(folder);
    const QFileInfo db(folder + kDatabase);
    return dir.isDir() && dir.isWritable() && (!db.exists() || db.isWritable());
}

// Copies one file over to, replacing it; the reason of a failure, or empty.
QString CopyFile(const QString& from, const QString& to) {
    // QFile::copy does not overwrite, so an existing target is removed first.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return QStringLiteral("не удалось заменить ") + to;
    QFile source(from);
    if (!source.copy(to))
        return from + QStringLiteral(": ") + source.errorString();
    // A copy of a read-only installed file stays writable for its user.
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    return QString();
}

} // namespace

QString CopyDataFolder(const QString& from, const QString& to, const QStringList& skip) {
    const QDir source(from);
    if (!source.exists())
        return QStringLiteral("нет папки ") + from;
    if (!QDir().mkpath(to))
        return QStringLiteral("не удалось создать папку ") + to;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = source.relativeFilePath(info.filePath());
        // Only the first path component is matched against skip: "log/today.txt" is left out,
        // while "data/log/x" is copied.
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        // Only the top-level arch.db waits for the end; one in a subfolder is copied like any
        // other file.
        if (skip.contains(top) || relative == kDatabase)
            continue;
        // Requires the target folder to end with '/'.
        const QString target = to + relative;
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                return QStringLiteral("не удалось создать папку ") + target;
        } else if (QString error = CopyFile(info.filePath(), target); !error.isEmpty()) {
            return error;
        }
    }
    // A source without arch.db counts as success, with no database in the target.
    if (!QFileInfo::exists(from + kDatabase))
        return QString();
    // The database last, whole or not at all: its presence tells the next start that the copy is complete.
    const QString partial = to + kDatabase + QStringLiteral(".part");
    if (QString error = CopyFile(from + kDatabase, partial); !error.isEmpty()) {
        QFile::remove(partial);
        return error;
    }
    // QFile::rename does not replace an existing file, so the old database is removed first.
    QFile::remove(to + kDatabase);
    if (!QFile::rename(partial, to + kDatabase)) {
        QFile::remove(partial);
        return QStringLiteral("не удалось записать ") + to + kDatabase;
    }
    return QString();
}

ProgramFolderChoice ChooseProgramFolder(const FolderPlaces& places) {
    const QString exe = WithSlash(places.executableFolder);
    // A writable check given in places replaces the file system's own check.
    const auto writable = places.writable ? places.writable : FileSystemWritable;
    if (HoldsDatabase(exe) && writable(exe))
        return {exe, false, QString()};

    QString installed;
    // The executable's folder is taken as the installed copy when it holds arch.db but may not be
    // written.
    if (HoldsDatabase(exe))
        installed = exe;
    else if (!places.installedData.isEmpty() && HoldsDatabase(WithSlash(places.installedData)))
        installed = WithSlash(places.installedData);
    if (installed.isEmpty() || places.userData.isEmpty())
        return {exe, false, QString()};

    const QString user = WithSlash(places.userData);
    // An existing arch.db marks an earlier completed copy, so that folder is used without copying
    // again.
    if (HoldsDatabase(user))
        return {user, false, QString()};
    const QString error = CopyDataFolder(installed, user, places.skip);
    // On a failed copy the program works in the installed copy, and the reason is returned with
    // it.
    if (!error.isEmpty())
        return {installed, false, error};
    return {user, true, QString()};
}

FolderPlaces RunningFolderPlaces() {
    FolderPlaces places;
    places.executableFolder = WithSlash(QCoreApplication::applicationDirPath());
    // cleanPath resolves "..", so "/usr/bin/" gives a folder under "/usr/share/".
    places.installedData =
        WithSlash(QDir::cleanPath(places.executableFolder + QStringLiteral("../share/velomar")));
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    places.userData = user.isEmpty() ? QString() : WithSlash(user);
    // The executable's own file and the log folder are left out at the top of the copy.
    places.skip = {QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QStringLiteral("log")};
    return places;
}
