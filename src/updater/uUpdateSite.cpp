#include "updater/uUpdateSite.h"

#include <QSettings>
#include <algorithm>

namespace {

QString WithoutFinalSlash(QString address) {
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QString Pick(const QSettings& settings, const QProcessEnvironment& environment, const char* variable,
             const QString& key, const QString& fallback) {
    const QString fromEnvironment = WithoutFinalSlash(environment.value(QLatin1String(variable)));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = WithoutFinalSlash(settings.value(key).toString());
    if (!fromSettings.isEmpty())
        return fromSettings;
    return fallback;
}

} // namespace

QString UpdateSite::DefaultFeeds() {
    return QStringLiteral("http://www.velomar-sib.ru");
}

QString UpdateSite::DefaultFiles() {
    return QStringLiteral("http://www.velomar-sib.ru");
}

UpdateSite UpdateSite::Read(const QSettings& settings, const QProcessEnvironment& environment) {
    return {Pick(settings, environment, FeedsVariable(), FeedsKey(), DefaultFeeds()),
            Pick(settings, environment, FilesVariable(), FilesKey(), DefaultFiles()),
            settings.value(CaFileKey()).toString().trimmed()};
}

qint64 WholeSetting(const QSettings& settings, const QString& key, qint64 fallback, qint64 least,
                    qint64 most) {
    bool ok = false;
    const qint64 value = settings.value(key).toLongLong(&ok);
    return ok && value >= least ? std::min(value, most) : fallback;
}

qint64 PositiveSetting(const QSettings& settings, const QString& key, qint64 fallback, qint64 most) {
    return WholeSetting(settings, key, fallback, 1, most);
}

UpdateLimits UpdateLimits::Read(const QSettings& settings) {
    UpdateLimits limits;
    constexpr qint64 kMostMiB = qint64(1) << 20; // a tebibyte
    limits.maxFeedBytes =
        PositiveSetting(settings, QStringLiteral("Update/MaxFeedMiB"), 512, kMostMiB) * kMiB;
    limits.maxFileBytes =
        PositiveSetting(settings, QStringLiteral("Update/MaxFileMiB"), 256, kMostMiB) * kMiB;
    // 0 switches the minimum rate off, for a line slower than any rate; 30 s of silence still fail.
    limits.minRate =
        WholeSetting(settings, QStringLiteral("Update/MinRateBytes"), limits.minRate, 0, kMostMiB);
    limits.rateWindowMs = static_cast<int>(
        PositiveSetting(settings, QStringLiteral("Update/MinRateSeconds"), 60, 24 * 3600) * 1000);
    limits.maxRunBytes = PositiveSetting(settings, QStringLiteral("Update/MaxRunMiB"), 2048, kMostMiB) * kMiB;
    limits.maxRequestMs = static_cast<int>(
        PositiveSetting(settings, QStringLiteral("Update/MaxRequestMinutes"), 60, 24 * 60) * 60000);
    return limits;
}
