#include "updater/uUpdateSite.h"

#include <QSettings>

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
            Pick(settings, environment, FilesVariable(), FilesKey(), DefaultFiles())};
}
