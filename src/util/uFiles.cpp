#include "util/uFiles.h"

#include "util/uCodePage.h"
#include "util/uLog.h"
#include "util/uPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

bool StoredFileExists(const QString& path, const QString& programFolder) {
    return QFileInfo(ResolvePath(path, programFolder)).isFile();
}

QString LoadTextFile(const QString& path, const Log* log, const QString& programFolder) {
    const QString real = ResolvePath(path, programFolder);
    if (real.isEmpty() || !QFileInfo(real).isFile())
        return QString();
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly)) {
        if (log)
            log->WriteLog(file.errorString());
        return QString();
    }
    QByteArray bytes;
    char block[65536];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) {
            if (log)
                log->WriteLog(file.errorString());
            break;
        }
        if (n == 0)
            break;
        bytes.append(block, n);
    }
    return cp1251::Decode(bytes);
}

DiskSpace GetDiskSpace(const QString& folder) {
    QStorageInfo info(Slashes(folder));
    if (!info.isValid() || !info.isReady())
        return {};
    return {static_cast<double>(info.bytesTotal()), static_cast<double>(info.bytesAvailable())};
}
