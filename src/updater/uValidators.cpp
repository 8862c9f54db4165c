#include "updater/uValidators.h"

#include "util/uSettingsSchema.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>

QByteArray HttpDate(const QDateTime& time) {
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

QByteArray ValidatorStore::FeedETag(int n, const QString& database, qint64 rows) const {
    if (!settings_)
        return {};
    const QStringList value = settings_->value(setting::FeedStateKey(n)).toStringList();
    if (value.size() != 3 || value[1] != database || value[2] != QString::number(rows))
        return {};
    return value[0].toLatin1();
}

void ValidatorStore::SetFeedETag(int n, const QByteArray& etag, const QString& database, qint64 rows) {
    if (!settings_)
        return;
    if (etag.isEmpty())
        settings_->remove(setting::FeedStateKey(n));
    else
        settings_->setValue(setting::FeedStateKey(n),
                            QStringList{QString::fromLatin1(etag), database, QString::number(rows)});
}

Validators ValidatorStore::ForFile(const QString& localPath, const QString& fullPath) const {
    if (!settings_)
        return {};
    const QStringList value = settings_->value(setting::FileStateKey(localPath)).toStringList();
    const QFileInfo file(fullPath);
    if (value.size() != 4 || !file.isFile() || value[1] != QString::number(file.size()) ||
        value[2] != QString::number(file.lastModified().toMSecsSinceEpoch())) {
        if (!value.isEmpty())
            settings_->remove(setting::FileStateKey(localPath));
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
        settings_->remove(setting::FileStateKey(localPath));
        return;
    }
    settings_->setValue(
        setting::FileStateKey(localPath),
        QStringList{QString::fromLatin1(answer.etag), QString::number(file.size()),
                    QString::number(file.lastModified().toMSecsSinceEpoch()),
                    answer.lastModified.isValid() ? QStringLiteral("1") : QStringLiteral("0")});
}

QByteArray ValidatorStore::PartialTag(const QString& localPath) const {
    return settings_ ? settings_->value(setting::PartialStateKey(localPath)).toString().toLatin1()
                     : QByteArray();
}

void ValidatorStore::SetPartialTag(const QString& localPath, const QByteArray& ifRange) {
    if (!settings_)
        return;
    if (ifRange.isEmpty())
        settings_->remove(setting::PartialStateKey(localPath));
    else
        settings_->setValue(setting::PartialStateKey(localPath), QString::fromLatin1(ifRange));
}
