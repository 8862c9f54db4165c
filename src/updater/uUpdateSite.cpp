/*
 * Builds the updater's site addresses and transfer limits from a QSettings store and the process
 * environment. For the feed and file addresses, Pick takes a non-blank environment variable first,
 * then a non-blank settings value, then the entry's fallback. The mirrors come from one settings
 * value split on semicolons and whitespace, and the CA file name is read as is. UpdateLimits::Read
 * turns the MiB, second and minute values into bytes and milliseconds.
 */
#include "updater/uUpdateSite.h"

#include <QRegularExpression>
#include <QSettings>

namespace {

QString WithoutFinalSlash(QString address) {
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QString Pick(const QSettings& settings, const QProcessEnvironment& environment, const char* variable,
             const setting::Text& entry) {
    const QString fromEnvironment = WithoutFinalSlash(environment.value(QLatin1String(variable)));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = WithoutFinalSlash(setting::Read(settings, entry));
    // The fallback is returned as it stands, without passing through WithoutFinalSlash.
    return fromSettings.isEmpty() ? QString::fromLatin1(entry.fallback) : fromSettings;
}

} // namespace

QString UpdateSite::DefaultFeeds() {
    return QString::fromLatin1(setting::kUpdateFeeds.fallback);
}

QString UpdateSite::DefaultFiles() {
    return QString::fromLatin1(setting::kUpdateFiles.fallback);
}

UpdateSite UpdateSite::Read(const QSettings& settings, const QProcessEnvironment& environment) {
    QStringList mirrors;
    // The expression is static, so it is compiled once. "a/; b" splits into "a/" and "b", and the
    // loop then gives "a" and "b"; SkipEmptyParts drops the gap after a leading or trailing
    // separator.
    static const QRegularExpression between(QStringLiteral("[;\\s]+"));
    for (const QString& mirror :
         setting::Read(settings, setting::kUpdateMirrors).split(between, Qt::SkipEmptyParts))
        mirrors << WithoutFinalSlash(mirror);
    return {Pick(settings, environment, FeedsVariable(), setting::kUpdateFeeds),
            Pick(settings, environment, FilesVariable(), setting::kUpdateFiles),
            setting::Read(settings, setting::kUpdateCaFile), mirrors};
}

UpdateLimits UpdateLimits::Read(const QSettings& settings) {
    UpdateLimits limits;
    // A setting of 5 gives 5 * kMiB bytes.
    limits.maxFeedBytes = setting::Read(settings, setting::kMaxFeedMiB) * kMiB;
    limits.maxFileBytes = setting::Read(settings, setting::kMaxFileMiB) * kMiB;
    // 0 switches the minimum rate off, for a line slower than any rate; 30 s of silence still fail.
    limits.minRate = setting::Read(settings, setting::kMinRateBytes);
    // A window of 10 seconds becomes 10000 ms.
    limits.rateWindowMs = static_cast<int>(setting::Read(settings, setting::kMinRateSeconds) * 1000);
    limits.maxRunBytes = setting::Read(settings, setting::kMaxRunMiB) * kMiB;
    // A limit of 2 minutes becomes 120000 ms.
    limits.maxRequestMs = static_cast<int>(setting::Read(settings, setting::kMaxRequestMinutes) * 60000);
    return limits;
}
