#include "updater/uArchiveStaging.h"

#include "updater/uArchiveListing.h"
#include "updater/uRawTree.h"
#include "util/uPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <cstdio>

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

// The folder of a path relative to "info/" or "out", without its final '/'; empty for the folder itself.
QString ParentFolder(const QString& relative) {
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// Makes the moves written down in folder that are still to be made.
void FinishMoves(const QString& folder, const QString& infoFolder) {
    QFile journal(MovesPath(folder));
    if (journal.open(QIODevice::ReadOnly))
        FinishMoves(folder, infoFolder, journal);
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
    // QDir cannot remove names that are not valid UTF-8, and an archive may write them.
    dir_.setAutoRemove(false);
    lock_ = Lock(dir_.path());
    valid_ = lock_ && QDir(dir_.path()).mkdir(QStringLiteral("out"));
}

StagingFolder::~StagingFolder() {
    lock_.reset();
    if (dir_.isValid())
        RemoveTree(dir_.path());
}

bool WriteMoves(const QString& stagingFolder, const std::vector<StagedMove>& moves) {
    QSaveFile journal(MovesPath(stagingFolder));
    if (!journal.open(QIODevice::WriteOnly))
        return false;
    for (const StagedMove& move : moves) {
        QByteArray line = QUrl::toPercentEncoding(move.staged) + ' ' + QUrl::toPercentEncoding(move.target);
        if (!move.made.isEmpty())
            line += ' ' + QUrl::toPercentEncoding(move.made);
        journal.write(line + '\n');
    }
    return journal.commit();
}

StagedMoves::StagedMoves(const QString& stagingFolder, const QString& infoFolder)
    : out_(Output(stagingFolder)), info_(infoFolder),
      outCanonical_(QFileInfo(Output(stagingFolder)).canonicalFilePath()),
      infoCanonical_(QFileInfo(infoFolder).canonicalFilePath()) {}

bool StagedMoves::InInfo(const QString& path) const {
    return LiesInFolder(path, infoCanonical_, FolderItself::Included);
}

StagedMoves::Folder StagedMoves::TargetFolder(const QString& relative) {
    const auto known = folders_.constFind(relative);
    if (known != folders_.constEnd())
        return *known;
    // Folders are made only below one that lies in "info/": a link there never gets one made elsewhere.
    Folder folder;
    QString existing = relative;
    while (!existing.isEmpty() && !QFileInfo::exists(info_ + QLatin1Char('/') + existing)) {
        folder.made = existing;
        existing = ParentFolder(existing);
    }
    folder.inside = InInfo(existing.isEmpty() ? info_ : info_ + QLatin1Char('/') + existing);
    folders_.insert(relative, folder);
    return folder;
}

bool StagedMoves::StagedFolderInside(const QString& relative) {
    const auto known = stagedFolders_.constFind(relative);
    if (known != stagedFolders_.constEnd())
        return *known;
    const bool inside = LiesInFolder(relative.isEmpty() ? out_ : out_ + QLatin1Char('/') + relative,
                                     outCanonical_, FolderItself::Included);
    stagedFolders_.insert(relative, inside);
    return inside;
}

StagedMoves::Verdict StagedMoves::Check(const StagedMove& move) {
    Verdict verdict;
    // The file itself is no link, and its folder (looked at once for all its files) lies inside "out".
    const QFileInfo staged(out_ + QLatin1Char('/') + move.staged);
    if (staged.isSymLink() || !staged.isFile() || !StagedFolderInside(ParentFolder(move.staged)))
        return verdict;
    verdict.bytes = staged.size();
    const Folder folder = TargetFolder(ParentFolder(move.target));
    verdict.made = folder.made;
    verdict.ok = folder.inside;
    return verdict;
}

bool StagedMoves::Make(const StagedMove& move) {
    const QString relative = ParentFolder(move.target);
    const QString folder = info_ + QLatin1Char('/') + relative;
    // A folder is checked once when it is made; those made for a move that does not land go again.
    bool landed = madeFolders_.contains(relative) || (QDir().mkpath(folder) && InInfo(folder));
    if (landed)
        madeFolders_.insert(relative);
    // The raw rename: a target that exists is replaced, never followed.
    landed =
        landed && std::rename(QFile::encodeName(out_ + QLatin1Char('/') + move.staged).constData(),
                              QFile::encodeName(info_ + QLatin1Char('/') + move.target).constData()) == 0;
    if (!landed)
        RemoveMade(move);
    return landed;
}

void StagedMoves::RemoveMade(const StagedMove& move) {
    if (move.made.isEmpty() || !SafeRelativeName(move.made))
        return;
    QString folder = ParentFolder(move.target);
    if (folder != move.made && !folder.startsWith(move.made + QLatin1Char('/')))
        return;
    for (;;) {
        const QString path = info_ + QLatin1Char('/') + folder;
        // Only an empty folder goes, and only one that is inside "info/" itself, not through a link.
        const QFileInfo info(path);
        if (info.isSymLink() || !LiesInFolder(path, infoCanonical_) || !QDir().rmdir(path) ||
            folder == move.made)
            return;
        folder = ParentFolder(folder);
    }
}

// The journal is the program's own, but the folder lies in "info/", so each move is checked again as it
// was the first time.
void FinishMoves(const QString& folder, const QString& infoFolder, QIODevice& journal) {
    StagedMoves moves(folder, QDir::cleanPath(infoFolder));
    while (!journal.atEnd()) {
        const QList<QByteArray> fields = journal.readLine().trimmed().split(' ');
        if (fields.size() != 2 && fields.size() != 3)
            continue;
        StagedMove move{QUrl::fromPercentEncoding(fields[0]), QUrl::fromPercentEncoding(fields[1])};
        if (fields.size() == 3)
            move.made = QUrl::fromPercentEncoding(fields[2]);
        const QFileInfo staged(Output(folder) + QLatin1Char('/') + move.staged);
        if (!staged.exists() && !staged.isSymLink())
            continue; // made before the program died
        if (RefusedTarget(move.target))
            continue;
        if (moves.Check(move).ok)
            moves.Make(move);
        else
            moves.RemoveMade(move);
    }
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
        if (RemoveTree(folder))
            ++removed;
    }
    return removed;
}
