#pragma once

#include "util/uSettingsSchema.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QSettings;

// The publisher's site as the updater addresses it: two base addresses, one for the feed requests
// ("/getupdate.php?..." is appended to it) and one for the file downloads ("/baners/", "/prices/",
// "/update/" and the file name are appended to it). Both are kept without a final '/'.
//
// Each address is taken from the first of:
//   1. the environment variable VELOMAR_UPDATE_FEEDS (feeds) or VELOMAR_UPDATE_FILES (files);
//   2. the settings value "Update/Feeds" or "Update/Files" of the program's store (organisation "Velomar");
//   3. the publisher's real site (setting::kPublisherSite).
// A blank value counts as absent. Either address may be https; the site's certificate is then checked
// against the system's certificate authorities and those of the PEM file named by "Update/CaFile"
// (none by default).
struct UpdateSite {
    QString feeds;
    QString files;
    QString caFile;
    QStringList mirrors; // Update/Mirrors: further addresses of the whole site, each without a final '/'

    static QString DefaultFeeds();
    static QString DefaultFiles();
    static const char* FeedsVariable() { return "VELOMAR_UPDATE_FEEDS"; }
    static const char* FilesVariable() { return "VELOMAR_UPDATE_FILES"; }
    static QString FeedsKey() { return setting::Key(setting::kUpdateFeeds); }
    static QString FilesKey() { return setting::Key(setting::kUpdateFiles); }
    static QString CaFileKey() { return setting::Key(setting::kUpdateCaFile); }

    // The addresses from the environment, the settings and the defaults, in that order.
    static UpdateSite Read(const QSettings& settings,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};

// What an update takes from the site at most, each a value of the program's settings store (the keys,
// defaults and ranges are those of util/uSettingsSchema.h; a value that is missing, not a number or not
// above 0 keeps the default, only the minimum rate may be 0, off):
//   Update/MaxFeedMiB        a feed answer larger than this fails the request
//   Update/MaxFileMiB        a downloaded file larger than this fails that file
//   Update/MinRateBytes      a transfer slower than this many bytes a second, averaged over
//   Update/MinRateSeconds    this many seconds, fails
//   Update/MaxRunMiB         the feeds and files of one run together; what passes it fails
//   Update/MaxRequestMinutes any one request that takes longer fails
struct UpdateLimits {
    static constexpr qint64 kMiB = setting::kMiB;
    qint64 maxFeedBytes = setting::kMaxFeedMiB.fallback * kMiB;
    qint64 maxFileBytes = setting::kMaxFileMiB.fallback * kMiB;
    qint64 minRate = setting::kMinRateBytes.fallback;
    int rateWindowMs = static_cast<int>(setting::kMinRateSeconds.fallback * 1000);
    qint64 maxRunBytes = setting::kMaxRunMiB.fallback * kMiB;
    int maxRequestMs = static_cast<int>(setting::kMaxRequestMinutes.fallback * 60000);

    static UpdateLimits Read(const QSettings& settings);
};
