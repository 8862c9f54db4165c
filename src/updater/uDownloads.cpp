#include "updater/uDownloads.h"

#include "util/uFileKinds.h"

#include <QStringList>

namespace {

QString Slashes(const QString& name) {
    QString s = name;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

} // namespace

bool SafeFeedFileName(const QString& name) {
    const QString s = Slashes(name);
    if (s.trimmed().isEmpty())
        return false;
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    if (s.startsWith(QLatin1Char('/')) || s.trimmed().startsWith(QLatin1Char('/')))
        return false;
    if (s.size() >= 2 && s.at(1) == QLatin1Char(':'))
        return false;
    if (s.contains(QLatin1Char(':')))
        return false; // a drive or stream prefix anywhere has no place in a file name of the catalogue
    const QStringList parts = s.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.trimmed() == QLatin1String(".."))
            return false;
    return true;
}

bool FeedFileAccepted(DownloadKind kind, const QString& name) {
    if (!SafeFeedFileName(name))
        return false;
    return (kind != DownloadKind::Logo && kind != DownloadKind::Picture) || IsPictureName(name.trimmed());
}

Download MakeDownload(DownloadKind kind, const QString& name) {
    const QString f = Slashes(name);
    switch (kind) {
    case DownloadKind::Banner:
        return {kind, f, QStringLiteral("/baners/") + f + QStringLiteral(".gif"),
                QStringLiteral("banners/") + f + QStringLiteral(".gif")};
    case DownloadKind::Logo:
    case DownloadKind::Picture:
        return {kind, f, QStringLiteral("/prices/") + f, QStringLiteral("prices/") + f};
    case DownloadKind::Archive:
        break;
    }
    return {kind, f, QStringLiteral("/update/") + f, QStringLiteral("info/") + f};
}
