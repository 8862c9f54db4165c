#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>
#include <limits>

class QSettings;

// The publisher's site as the updater addresses it: two base addresses, one for the feed requests
// ("/getupdate.php?..." is appended to it) and one for the file downloads ("/baners/", "/prices/",
// "/update/" and the file name are appended to it). Both are kept without a final '/'.
//
// Each address is taken from the first of:
//   1. the environment variable VELOMAR_UPDATE_FEEDS (feeds) or VELOMAR_UPDATE_FILES (files);
//   2. the settings value "Update/Feeds" or "Update/Files" of the program's store (organisation "Velomar");
//   3. the publisher's real site, http://www.velomar-sib.ru.
// A blank value counts as absent. Either address may be https; the site's certificate is then checked
// against the system's certificate authorities and those of the PEM file named by "Update/CaFile"
// (none by default).
struct UpdateSite {
    QString feeds;
    QString files;
    QString caFile;

    static QString DefaultFeeds();
    static QString DefaultFiles();
    static const char* FeedsVariable() { return "VELOMAR_UPDATE_FEEDS"; }
    static const char* FilesVariable() { return "VELOMAR_UPDATE_FILES"; }
    static QString FeedsKey() { return QStringLiteral("Update/Feeds"); }
    static QString FilesKey() { return QStringLiteral("Update/Files"); }
    static QString CaFileKey() { return QStringLiteral("Update/CaFile"); }

    // The addresses from the environment, the settings and the defaults, in that order.
    static UpdateSite Read(const QSettings& settings,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};

// What an update takes from the site at most, each a value of the program's settings store (a value
// that is missing, not a number or not above 0 keeps the default; only the minimum rate may be 0, off):
//   Update/MaxFeedMiB      512   a feed answer larger than this fails the request
//   Update/MaxFileMiB      256   a downloaded file larger than this fails that file
//   Update/MinRateBytes    1024  a transfer slower than this many bytes a second, averaged over
//   Update/MinRateSeconds  60    this many seconds, fails
//   Update/MaxRunMiB       2048  the feeds and files of one run together; what passes it fails
//   Update/MaxRequestMinutes 60  any one request that takes longer fails
// The whole number at key of settings when it is at least `least` (at most `most`), else the fallback.
qint64 WholeSetting(const QSettings& settings, const QString& key, qint64 fallback, qint64 least,
                    qint64 most = std::numeric_limits<qint64>::max());
// WholeSetting above 0: how every other limit of the update is read.
qint64 PositiveSetting(const QSettings& settings, const QString& key, qint64 fallback,
                       qint64 most = std::numeric_limits<qint64>::max());

struct UpdateLimits {
    static constexpr qint64 kMiB = 1024 * 1024;
    qint64 maxFeedBytes = 512 * kMiB;
    qint64 maxFileBytes = 256 * kMiB;
    qint64 minRate = 1024;
    int rateWindowMs = 60000;
    qint64 maxRunBytes = 2048 * kMiB;
    int maxRequestMs = 60 * 60000;

    static UpdateLimits Read(const QSettings& settings);
};
