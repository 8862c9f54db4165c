/*
 * Maps each kind of feed file to a path below the site and a path below the program folder, using
 * one folder pair per kind. MakeDownload builds both paths for a name, LocalPathOf goes the other
 * way for a path the edition lists, and FeedFileAccepted decides which feed names get that far.
 */
#include "updater/uDownloads.h"

#include "util/uFileKinds.h"
#include "util/uPaths.h"

namespace {

// The site's folder of each kind of file and the program folder's.
struct FolderPair {
    const char* site;
    const char* local;
};
constexpr FolderPair kBanners{"baners/", "banners/"}; // the web folder has one n
constexpr FolderPair kPrices{"prices/", "prices/"};
constexpr FolderPair kArchives{"update/", "info/"};

// The remote path gets a leading '/' and the local path none: for Banner "top", remotePath is
// "/baners/top.gif" and localPath is "banners/top.gif".
Download Made(DownloadKind kind, const QString& f, const FolderPair& folders, const QString& suffix = {}) {
    return {kind, f, QLatin1Char('/') + QLatin1String(folders.site) + f + suffix,
            QLatin1String(folders.local) + f + suffix};
}

} // namespace

bool FeedFileAccepted(DownloadKind kind, const QString& name) {
    if (!SafeRelativeName(name))
        return false;
    // Banners and archives need only the relative-name check; a logo or picture name is also
    // trimmed before its extension is checked.
    return (kind != DownloadKind::Logo && kind != DownloadKind::Picture) || IsPictureName(name.trimmed());
}

Download MakeDownload(DownloadKind kind, const QString& name) {
    const QString f = Slashes(name);
    switch (kind) {
    case DownloadKind::Banner:
        return Made(kind, f, kBanners, QStringLiteral(".gif"));
    case DownloadKind::Logo:
    case DownloadKind::Picture:
        return Made(kind, f, kPrices);
    // Archive falls out of the switch to the last return, so any other kind value also lands in
    // the archive folders.
    case DownloadKind::Archive:
        break;
    }
    return Made(kind, f, kArchives);
}

QString LocalPathOf(const QString& sitePath) {
    for (const FolderPair& folders : {kBanners, kPrices, kArchives}) {
        const QLatin1String site(folders.site);
        // The path must be longer than the folder itself: "prices/" alone gives an empty result,
        // not "prices/".
        if (sitePath.startsWith(site) && sitePath.size() > site.size())
            return QLatin1String(folders.local) + sitePath.mid(site.size());
    }
    return {};
}
