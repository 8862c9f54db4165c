#include "updater/uArchiver.h"

#include "util/uPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList UpdateWrittenFolders(const QString& programFolder) {
    return {programFolder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
}

bool LiesInside(const QString& path, const QStringList& folders) {
    for (const QString& folder : folders)
        if (LiesInFolder(path, folder, FolderItself::Included))
            return true;
    return false;
}

ArchiverChoice FindArchiver(const QStringList& refusedFolders, const QStringList& searchPaths) {
    ArchiverChoice choice;
    for (const QString& name : {QStringLiteral("7zz"), QStringLiteral("7z")}) {
        // Every directory of the search path in turn, so that a refused one does not hide a later one.
        const QStringList paths =
            searchPaths.isEmpty()
                ? qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)
                : searchPaths;
        for (const QString& dir : paths) {
            // A relative entry names a different folder for every working folder: never searched.
            if (QDir::isRelativePath(dir))
                continue;
            const QString found = QStandardPaths::findExecutable(name, {dir});
            if (found.isEmpty())
                continue;
            const QString resolved = QFileInfo(found).canonicalFilePath();
            if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
                continue;
            if (LiesInside(resolved, refusedFolders) || LiesInside(found, refusedFolders)) {
                choice.refused << found;
                continue;
            }
            choice.path = resolved;
            return choice;
        }
    }
    return choice;
}
