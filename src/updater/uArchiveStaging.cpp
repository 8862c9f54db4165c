#include "updater/uArchiveStaging.h"

#include "updater/uArchiveListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace {

QString Prefix() {
    return QStringLiteral(".unpack-");
}

QString LockPath(const QString& folder) {
    return folder + QStringLiteral("/lock");
}

QString MovesPath(const QString& folder) {
    return folder + QStringLiteral("/moves");
}

QString Output(const QString& folder) {
    return folder + QStringLiteral("/out");
}

bool Inside(const QString& canonical, const QString& folderCanonical) {
    return !folderCanonical.isEmpty() && canonical.startsWith(folderCanonical + QLatin1Char('/'));
}

// Makes the moves written down in folder that are still to be made; the journal is the program's own,
// but the folder lies in "info/", so each move is checked again as it was the first time.
void FinishMoves(const QString& folder, const QString& infoFolder) {
    QFile journal(MovesPath(folder));
    if (!journal.open(QIODevice::ReadOnly))
        return;
    const QString info = QDir::cleanPath(infoFolder);
    while (!journal.atEnd()) {
        const QList<QByteArray> fields = journal.readLine().trimmed().split(' ');
        if (fields.size() != 2)
            continue;
        const StagedMove move{QUrl::fromPercentEncoding(fields[0]), QUrl::fromPercentEncoding(fields[1])};
        const QFileInfo staged(Output(folder) + QLatin1Char('/') + move.staged);
        if (!staged.exists() && !staged.isSymLink())
            continue; // made before the program died
        if (!EscapingPath(move.target) && MovePossible(folder, info, move))
            MoveStaged(folder, info, move);
    }
}

std::unique_ptr<QLockFile> Lock(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(LockPath(folder));
    // Held for as long as the unpacking lasts: only a dead holder makes it stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace

StagingFolder::StagingFolder(const QString& infoFolder)
    : dir_(infoFolder + Prefix() + QStringLiteral("XXXXXX")) {
    if (!dir_.isValid())
        return;
    lock_ = Lock(dir_.path());
    valid_ = lock_ && QDir(dir_.path()).mkdir(QStringLiteral("out"));
}

bool WriteMoves(const QString& stagingFolder, const std::vector<StagedMove>& moves) {
    QSaveFile journal(MovesPath(stagingFolder));
    if (!journal.open(QIODevice::WriteOnly))
        return false;
    for (const StagedMove& move : moves)
        journal.write(QUrl::toPercentEncoding(move.staged) + ' ' + QUrl::toPercentEncoding(move.target) +
                      '\n');
    return journal.commit();
}

bool MovePossible(const QString& stagingFolder, const QString& infoFolder, const StagedMove& move) {
    const QFileInfo staged(Output(stagingFolder) + QLatin1Char('/') + move.staged);
    if (staged.isSymLink() || !staged.isFile() ||
        !Inside(staged.canonicalFilePath(), QFileInfo(Output(stagingFolder)).canonicalFilePath()))
        return false;
    const QString infoCanonical = QFileInfo(infoFolder).canonicalFilePath();
    const auto inInfo = [&infoCanonical](const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return !canonical.isEmpty() && (canonical == infoCanonical || Inside(canonical, infoCanonical));
    };
    const QString targetFolder = QFileInfo(infoFolder + QLatin1Char('/') + move.target).absolutePath();
    // Folders are made only below one that lies in "info/": a link there never gets one made elsewhere.
    QString existing = targetFolder;
    while (!QFileInfo::exists(existing) && existing.size() > infoFolder.size())
        existing = QFileInfo(existing).absolutePath();
    if (!inInfo(existing))
        return false;
    QDir().mkpath(targetFolder);
    return inInfo(targetFolder);
}

bool MoveStaged(const QString& stagingFolder, const QString& infoFolder, const StagedMove& move) {
    std::error_code error;
    std::filesystem::rename(
        QFile::encodeName(Output(stagingFolder) + QLatin1Char('/') + move.staged).toStdString(),
        QFile::encodeName(infoFolder + QLatin1Char('/') + move.target).toStdString(), error);
    return !error;
}

int RemoveLeftStaging(const QString& infoFolder) {
    int removed = 0;
    const QDir info(infoFolder);
    const QStringList left = info.entryList(
        {Prefix() + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : left) {
        const QString folder = info.filePath(name);
        const std::unique_ptr<QLockFile> lock = Lock(folder);
        if (!lock)
            continue; // a running program unpacks there
        FinishMoves(folder, infoFolder);
        lock->unlock();
        if (QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}
