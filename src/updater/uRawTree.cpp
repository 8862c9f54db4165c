#include "updater/uRawTree.h"

#include <QFile>
#include <cerrno>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// nftw takes a plain function: the running walk's state lives with its thread.
thread_local bool removeFailed = false;
thread_local qint64 bytesFound = 0;
thread_local const std::atomic<bool>* countCancelled = nullptr;

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    const int result = type == FTW_DP || type == FTW_DNR ? ::rmdir(path) : ::unlink(path);
    if (result != 0 && errno != ENOENT)
        removeFailed = true;
    return 0; // on with the rest: as much as possible goes
}

int CountEntry(const char*, const struct stat* info, int type, struct FTW*) {
    if (type == FTW_F && S_ISREG(info->st_mode))
        bytesFound += info->st_size;
    return countCancelled && *countCancelled ? 1 : 0; // not 0: the walk stops
}

constexpr int kOpenFolders = 16;

} // namespace

bool RemoveTree(const QString& path) {
    const QByteArray raw = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(raw.constData(), &info) != 0)
        return errno == ENOENT;
    removeFailed = false;
    // Depth first, so that a folder is empty when it is reached; the walk stays on its own links.
    if (::nftw(raw.constData(), RemoveEntry, kOpenFolders, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    return !removeFailed && ::lstat(raw.constData(), &info) != 0;
}

qint64 BytesBelow(const QString& path, const std::atomic<bool>* cancelled) {
    bytesFound = 0;
    countCancelled = cancelled;
    ::nftw(QFile::encodeName(path).constData(), CountEntry, kOpenFolders, FTW_PHYS);
    return bytesFound;
}
