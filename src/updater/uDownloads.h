#pragma once

// The files that an import asks to download: banners, logos, new-building pictures and article
// archives, with the address below the site's file base and the target below the program folder.

#include <QString>
#include <vector>

enum class DownloadKind {
    Banner,  // "/baners/" + F + ".gif" -> "banners/" + F + ".gif" (the web folder has one n)
    Logo,    // "/prices/" + F -> "prices/" + F
    Picture, // "/prices/" + F -> "prices/" + F (new buildings)
    Archive, // "/update/" + F -> "info/" + F, unpacked afterwards
};

struct Download {
    DownloadKind kind;
    QString name;       // F, the file name as the feed sent it, with "\\" turned into "/"
    QString remotePath; // to append to the site's file base address (not URL-encoded)
    QString localPath;  // relative to the program folder, "/" separators
};

// A file name from a feed is downloaded only when it stays inside its folder (SafeRelativeName of
// util/uPaths.h) and, for a logo or a picture, ends in a picture extension (.gif, .png, .jpg, .jpeg): these
// are shown in the panes.
bool FeedFileAccepted(DownloadKind kind, const QString& name);

// The download of one checked name; `name` must pass SafeRelativeName.
Download MakeDownload(DownloadKind kind, const QString& name);

// Where a file of the site lands in the program folder, by its path below the site as the signed
// edition lists it ("baners/top.gif" -> "banners/top.gif", "update/a.7z" -> "info/a.7z"); empty for a
// path outside the three folders. The same folders MakeDownload uses.
QString LocalPathOf(const QString& sitePath);
