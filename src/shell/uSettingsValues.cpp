/*
 * Keeps the settings window's values apart from its widgets. Load reads each value from the
 * settings store, Problem and Problems give the reason a value cannot be kept, and Save writes
 * them back only when Problems is empty and the store is writable. Site addresses, mirrors, the
 * proxy, the certificate file and the zoom each have their own check; the six whole-number limits
 * share one range check through their schema entries.
 */
#include "shell/uSettingsValues.h"

#include "util/uSettingsSchema.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QUrl>
#include <cmath>

namespace {

using Field = SettingsValues::Field;

// Both bounds are inclusive: with least 1 and most 100, the value 100 passes and 101 gets the
// message.
QString RangeProblem(const setting::Whole& entry, qint64 value) {
    if (value >= entry.least && value <= entry.most)
        return QString();
    return QStringLiteral("допустимо от %1 до %2").arg(entry.least).arg(entry.most);
}

// Only the six limit fields have an entry. Any other field gets nullptr, so the range check at the
// end of Problem gives no message for it.
const setting::Whole* WholeOf(Field field) {
    switch (field) {
    case Field::MaxFeedMiB:
        return &setting::kMaxFeedMiB;
    case Field::MaxFileMiB:
        return &setting::kMaxFileMiB;
    case Field::MinRateBytes:
        return &setting::kMinRateBytes;
    case Field::MinRateSeconds:
        return &setting::kMinRateSeconds;
    case Field::MaxRunMiB:
        return &setting::kMaxRunMiB;
    case Field::MaxRequestMinutes:
        return &setting::kMaxRequestMinutes;
    default:
        return nullptr;
    }
}

// Runs of semicolons and blanks count as one separator, and empty pieces are dropped: "a; b;;c "
// gives a, b, c.
QStringList Mirrors(const QString& text) {
    static const QRegularExpression between(QStringLiteral("[;\\s]+"));
    return text.split(between, Qt::SkipEmptyParts);
}

} // namespace

QString SiteAddressProblem(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QStringLiteral("адрес не указан");
    // In strict mode a malformed address makes the URL invalid instead of being corrected.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("адрес начинается с http:// или https://");
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("в адресе нет имени сайта или оно записано с ошибкой");
    if (url.hasQuery() || url.hasFragment() || text.contains(QLatin1Char(' ')))
        return QStringLiteral("адрес записан с ошибкой");
    return QString();
}

// Mirrors, proxy and certificate file are read as raw text and trimmed, so they can be reported as
// typed. The other values go through the schema's Read.
SettingsValues SettingsValues::Load(const QSettings& settings) {
    SettingsValues values;
    values.feeds = setting::Read(settings, setting::kUpdateFeeds);
    values.files = setting::Read(settings, setting::kUpdateFiles);
    values.mirrors = settings.value(setting::Key(setting::kUpdateMirrors)).toString().trimmed();
    values.proxyMode = ProxyChoice::ModeOf(setting::Read(settings, setting::kUpdateProxyMode))
                           .value_or(ProxyChoice::Mode::System);
    values.proxy = settings.value(setting::Key(setting::kUpdateProxy)).toString().trimmed();
    values.atStart = setting::Read(settings, setting::kUpdateAtStart);
    values.maxFeedMiB = setting::Read(settings, setting::kMaxFeedMiB);
    values.maxFileMiB = setting::Read(settings, setting::kMaxFileMiB);
    values.minRateBytes = setting::Read(settings, setting::kMinRateBytes);
    values.minRateSeconds = setting::Read(settings, setting::kMinRateSeconds);
    values.maxRunMiB = setting::Read(settings, setting::kMaxRunMiB);
    values.maxRequestMinutes = setting::Read(settings, setting::kMaxRequestMinutes);
    values.caFile = settings.value(setting::Key(setting::kUpdateCaFile)).toString().trimmed();
    // The store keeps zoom as a factor, so 1.25 becomes 125 here; Save divides by 100 again.
    values.zoomPercent = static_cast<int>(std::lround(setting::Read(settings, setting::kZoom) * 100));
    return values;
}

QString SettingsValues::Problem(Field field) const {
    switch (field) {
    case Field::Feeds:
        return SiteAddressProblem(feeds);
    case Field::Files:
        return SiteAddressProblem(files);
    case Field::Mirrors:
        // Only the first bad mirror is reported, quoted, ahead of its reason.
        for (const QString& mirror : Mirrors(mirrors))
            if (const QString problem = SiteAddressProblem(mirror); !problem.isEmpty())
                return QStringLiteral("«") + mirror + QStringLiteral("»: ") + problem;
        return QString();
    case Field::Proxy: {
        // The proxy text blocks saving only in manual mode. Unchecked text left in it is still
        // saved in the other modes.
        if (proxyMode != ProxyChoice::Mode::Manual)
            return QString();
        QString why;
        return ProxyChoice::Parse(proxy, &why) ? QString() : why;
    }
    case Field::AtStart:
        return QString();
    case Field::CaFile: {
        // An empty path means no certificate file of one's own, which is allowed.
        if (caFile.trimmed().isEmpty())
            return QString();
        const QFileInfo file(caFile.trimmed());
        if (!file.exists())
            return QStringLiteral("файла нет");
        if (!file.isFile() || !file.isReadable())
            return QStringLiteral("файл нельзя прочитать");
        // The file must hold at least one PEM certificate, so a file with none fails here.
        if (QSslCertificate::fromPath(file.absoluteFilePath(), QSsl::Pem).isEmpty())
            return QStringLiteral("в файле нет сертификатов PEM");
        return QString();
    }
    case Field::Zoom: {
        // The zoom bounds are the schema's factors turned into percents the same way Load rounds
        // the stored value.
        const int least = static_cast<int>(std::lround(setting::kZoom.least * 100));
        const int most = static_cast<int>(std::lround(setting::kZoom.most * 100));
        if (zoomPercent < least || zoomPercent > most)
            return QStringLiteral("допустимо от %1 до %2 %").arg(least).arg(most);
        return QString();
    }
    default:
        break;
    }
    // Only the limit fields reach this point; WholeOf supplies the matching bounds for each one.
    const qint64 value = field == Field::MaxFeedMiB          ? maxFeedMiB
                         : field == Field::MaxFileMiB        ? maxFileMiB
                         : field == Field::MinRateBytes      ? minRateBytes
                         : field == Field::MinRateSeconds    ? minRateSeconds
                         : field == Field::MaxRunMiB         ? maxRunMiB
                         : field == Field::MaxRequestMinutes ? maxRequestMinutes
                                                             : 0;
    const setting::Whole* entry = WholeOf(field);
    return entry ? RangeProblem(*entry, value) : QString();
}

std::vector<std::pair<Field, QString>> SettingsValues::Problems() const {
    std::vector<std::pair<Field, QString>> problems;
    // The loop relies on the enum's order, from Feeds through Zoom. A field placed outside that
    // span would never be checked.
    for (int f = static_cast<int>(Field::Feeds); f <= static_cast<int>(Field::Zoom); ++f) {
        const auto field = static_cast<Field>(f);
        if (QString problem = Problem(field); !problem.isEmpty())
            problems.emplace_back(field, std::move(problem));
    }
    return problems;
}

bool SettingsValues::Save(QSettings& settings) const {
    // Any problem, or a store that cannot be written, ends the call before a single key is set.
    if (!Problems().empty() || !settings.isWritable())
        return false;
    auto put = [&settings](const auto& entry, const QVariant& value) {
        settings.setValue(setting::Key(entry), value);
    };
    put(setting::kUpdateFeeds, feeds.trimmed());
    put(setting::kUpdateFiles, files.trimmed());
    // Mirrors are stored in a normal form: "a b;;c" is saved as "a;b;c".
    put(setting::kUpdateMirrors, Mirrors(mirrors).join(QLatin1Char(';')));
    put(setting::kUpdateProxyMode, ProxyChoice::ModeWord(proxyMode));
    put(setting::kUpdateProxy, proxy.trimmed());
    put(setting::kUpdateAtStart, atStart);
    put(setting::kMaxFeedMiB, maxFeedMiB);
    put(setting::kMaxFileMiB, maxFileMiB);
    put(setting::kMinRateBytes, minRateBytes);
    put(setting::kMinRateSeconds, minRateSeconds);
    put(setting::kMaxRunMiB, maxRunMiB);
    put(setting::kMaxRequestMinutes, maxRequestMinutes);
    put(setting::kUpdateCaFile, caFile.trimmed());
    put(setting::kZoom, zoomPercent / 100.0);
    // The sync is needed first: the status check reports a failed write only after it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
