/*
 * Writes files whole through QSaveFile and moves a file's change time so it never shares a second
 * with the file it replaces.
 */
#include "FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace publisher {

void WriteFile(const QString& path, const QByteArray& bytes) {
    // The folder must exist before QSaveFile can create its temporary file beside the target.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error((QStringLiteral("cannot write ") + path).toStdString());
}

QDateTime ChangeTime(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

void DateAfter(const QDateTime& previous, const QString& path) {
    if (!previous.isValid())
        return;
    const qint64 second = previous.toSecsSinceEpoch();
    // Example: previous at second 1000 and the new file dated 1000 becomes 1001; a file already at
    // 1001 keeps its time.
    if (QFileInfo(path).lastModified().toSecsSinceEpoch() > second)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::fromSecsSinceEpoch(second + 1), QFileDevice::FileModificationTime))
        throw std::runtime_error((QStringLiteral("cannot date ") + path).toStdString());
}

} // namespace publisher
