#include "updater/uValidators.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QUrl>

namespace {

QString FeedKey(int n) {
    return QStringLiteral("UpdateState/Feed%1").arg(n);
}

// One flat key per path: the separators of the path must not become groups of the store.
QString PathKey(const char* group, const QString& localPath) {
    return QStringLiteral("UpdateState/") + QLatin1String(group) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(localPath));
}

QString FileKey(const QString& localPath) {
    return PathKey("Files", localPath);
}

QString PartialKey(const QString& localPath) {
    return PathKey("Partial", localPath);
}

} // namespace

QByteArray HttpDate(const QDateTime& time) {
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

QByteArray ValidatorStore::FeedETag(int n, const QString& database, qint64 rows) const {
    if (!settings_)
        return {};
    const QStringList value = settings_->value(FeedKey(n)).toStringList();
    if (value.size() != 3 || value[1] != database || value[2] != QString::number(rows))
        return {};
    return value[0].toLatin1();
}

void ValidatorStore::SetFeedETag(int n, const QByteArray& etag, const QString& database, qint64 rows) {
    if (!settings_)
        return;
    if (etag.isEmpty())
        settings_->remove(FeedKey(n));
    else
        settings_->setValue(FeedKey(n),
                            QStringList{QString::fromLatin1(etag), database, QString::number(rows)});
}

Validators ValidatorStore::ForFile(const QString& localPath, const QString& fullPath) const {
    if (!settings_)
        return {};
    const QStringList value = settings_->value(FileKey(localPath)).toStringList();
    const QFileInfo file(fullPath);
    if (value.size() != 4 || !file.isFile() || value[1] != QString::number(file.size()) ||
        value[2] != QString::number(file.lastModified().toMSecsSinceEpoch())) {
        if (!value.isEmpty())
            settings_->remove(FileKey(localPath));
        return {};
    }
    Validators v;
    v.etag = value[0].toLatin1();
    if (value[3] == QLatin1String("1"))
        v.lastModified = file.lastModified().toUTC();
    return v;
}

void ValidatorStore::FileDone(const QString& localPath, const QString& fullPath, const Validators& answer) {
    if (!settings_)
        return;
    const QFileInfo file(fullPath);
    if (answer.Empty() || !file.isFile()) {
        settings_->remove(FileKey(localPath));
        return;
    }
    settings_->setValue(
        FileKey(localPath),
        QStringList{QString::fromLatin1(answer.etag), QString::number(file.size()),
                    QString::number(file.lastModified().toMSecsSinceEpoch()),
                    answer.lastModified.isValid() ? QStringLiteral("1") : QStringLiteral("0")});
}

QByteArray ValidatorStore::PartialTag(const QString& localPath) const {
    return settings_ ? settings_->value(PartialKey(localPath)).toString().toLatin1() : QByteArray();
}

void ValidatorStore::SetPartialTag(const QString& localPath, const QByteArray& ifRange) {
    if (!settings_)
        return;
    if (ifRange.isEmpty())
        settings_->remove(PartialKey(localPath));
    else
        settings_->setValue(PartialKey(localPath), QString::fromLatin1(ifRange));
}
