#include "updater/uDownloads.h"

#include "util/uFileKinds.h"
#include "util/uPaths.h"

bool FeedFileAccepted(DownloadKind kind, const QString& name) {
    if (!SafeRelativeName(name))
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
