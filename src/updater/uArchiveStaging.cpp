#include "updater/uArchiveStaging.h"

#include <QDir>

namespace {

QString Prefix() {
    return QStringLiteral(".unpack-");
}

QString LockPath(const QString& folder) {
    return folder + QStringLiteral("/lock");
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
        lock->unlock();
        if (QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}
