#pragma once

// Every key of the program's settings store (organisation "Velomar", ~/.config/Velomar/Velomar.conf) with
// its default, type and valid range, and the readers that apply them. Nothing else names a key of the
// store or writes a default of one: the update's site and limits, the administrator's save lock wait, the
// zoom, the window state, the first-run marks and what the updater remembers all come from here. The
// README's settings tables are checked against `All()`.

#include <QString>
#include <QtGlobal>
#include <limits>
#include <vector>

class QSettings;

namespace setting {

// A whole number. A value that is missing, no whole number or below `least` keeps `fallback`; one above
// `most` counts as `most`.
struct Whole {
    const char* key;
    qint64 fallback;
    qint64 least;
    qint64 most;
};

// A real number. A value that is missing or no finite number above 0 keeps `fallback`; one outside
// [least, most] counts as the nearer end.
struct Real {
    const char* key;
    double fallback;
    double least;
    double most;
};

// A text, trimmed; a blank value keeps `fallback`.
struct Text {
    const char* key;
    const char* fallback;
};

// Yes or no: "true", "yes", "1" or "false", "no", "0" (any case); anything else keeps `fallback`.
struct Flag {
    const char* key;
    bool fallback;
};

// What the program writes and reads back itself (window geometry, first-run marks): no default, a missing
// value is none.
struct Stored {
    const char* key;
};

inline constexpr qint64 kMiB = 1024 * 1024;
inline constexpr qint64 kUnbounded = std::numeric_limits<qint64>::max();
// The most any size in MiB may be: a tebibyte.
inline constexpr qint64 kMostMiB = qint64{1} << 20;
// The publisher's site, both base addresses of the update unless the environment or the store says
// otherwise.
inline constexpr const char* kPublisherSite = "http://www.velomar-sib.ru";

// The update: the site's base addresses and the certificates trusted beside the system's.
inline constexpr Text kUpdateFeeds{"Update/Feeds", kPublisherSite};
inline constexpr Text kUpdateFiles{"Update/Files", kPublisherSite};
inline constexpr Text kUpdateCaFile{"Update/CaFile", ""};
// Further addresses of the whole site (feeds and files), tried in order when one fails or lies;
// separated by ';' or blanks.
inline constexpr Text kUpdateMirrors{"Update/Mirrors", ""};
// Public key files of the publisher's root keys (';' between them), trusted in place of the program's
// own: another publisher's catalogue.
inline constexpr Text kUpdateRootKeys{"Update/RootKeys", ""};
// How the update reaches the site: "system" (the system's proxy settings; this machine's own addresses
// always directly), "none" (directly) or "manual" (through the proxy Update/Proxy).
inline constexpr Text kUpdateProxyMode{"Update/ProxyMode", "system"};
// The proxy of the manual mode: host:port, or http://[user[:password]@]host:port.
inline constexpr Text kUpdateProxy{"Update/Proxy", ""};
// An update of the first start's feeds runs at every start, not only at the first one.
inline constexpr Flag kUpdateAtStart{"Update/AtStart", false};
// A site without a signed edition is refused while this holds.
inline constexpr Flag kRequireSignature{"Update/RequireSignature", true};
// The signed edition's manifest and key list, each.
inline constexpr Whole kMaxManifestMiB{"Update/MaxManifestMiB", 16, 1, 1024};

// The update's limits. Only the minimum rate may be 0 (no minimum rate).
inline constexpr Whole kMaxFeedMiB{"Update/MaxFeedMiB", 512, 1, kMostMiB};
inline constexpr Whole kMaxFileMiB{"Update/MaxFileMiB", 256, 1, kMostMiB};
inline constexpr Whole kMinRateBytes{"Update/MinRateBytes", 1024, 0, kMostMiB};
inline constexpr Whole kMinRateSeconds{"Update/MinRateSeconds", 60, 1, 24 * 3600};
inline constexpr Whole kMaxRunMiB{"Update/MaxRunMiB", 2048, 1, kMostMiB};
inline constexpr Whole kMaxRequestMinutes{"Update/MaxRequestMinutes", 60, 1, 24 * 60};
// How long "Проверить" of the settings window waits for the site's answer.
inline constexpr Whole kCheckSeconds{"Update/CheckSeconds", 15, 1, 600};

// The article archives' limits.
inline constexpr Whole kArchiveMaxBytes{"Update/ArchiveMaxBytes", qint64{1} << 30, 1, kUnbounded};
inline constexpr Whole kArchiveDiskReserveBytes{"Update/ArchiveDiskReserveBytes", qint64{100} << 20, 1,
                                                kUnbounded};
inline constexpr Whole kArchiveMaxRatio{"Update/ArchiveMaxRatio", 200, 1, kUnbounded};
inline constexpr Whole kArchiveMaxMembers{"Update/ArchiveMaxMembers", 100000, 1, kUnbounded};

// How long administrator mode's save waits for another connection's write lock (0: not at all).
inline constexpr Whole kSaveLockWaitMs{"Admin/SaveLockWaitMs", 30000, 0, std::numeric_limits<int>::max()};

// The visits the history keeps, the newest ones.
inline constexpr Whole kHistoryMaxEntries{"History/MaxEntries", 5000, 1, 1000000};

// The main pane's zoom factor.
inline constexpr Real kZoom{"Window/Zoom", 1.0, 0.25, 3.0};
// The windows' size and place (QWidget::saveGeometry).
inline constexpr Stored kWindowGeometry{"Window/Geometry"};
inline constexpr Stored kUpdateWindowGeometry{"Window/UpdateGeometry"};

// The first-run marks: the home-page question asked, the first update offered; and the home page the
// user accepted.
inline constexpr Stored kHomePageAsked{"Start Page"};
inline constexpr Stored kUpdateOffered{"StartUpdate"};
inline constexpr Stored kBrowserHomePage{"Browser/Start Page"};

template <typename Entry> QString Key(const Entry& entry) {
    return QString::fromLatin1(entry.key);
}

// A splitter's dragged state (QSplitter::saveState), by the splitter's object name.
QString SplitterKey(const QString& objectName);

// What the updater remembers (group "UpdateState"): feed n's last imported ETag, a downloaded file's
// validators, an archive's partial download; by the path below the program folder, percent-encoded so
// that its separators never become groups of the store.
QString FeedStateKey(int feed);
QString FileStateKey(const QString& localPath);
QString PartialStateKey(const QString& localPath);
// The feeds whose ETag is remembered.
inline constexpr int kFeedsWithState[] = {2, 4};

qint64 Read(const QSettings& settings, const Whole& entry);
double Read(const QSettings& settings, const Real& entry);
bool Read(const QSettings& settings, const Flag& entry);
// value as a Real setting takes it: the fallback unless a finite number above 0, else within the range.
double Within(const Real& entry, double value);
QString Read(const QSettings& settings, const Text& entry);

// One key or family of keys of the store as the README's tables name it: the key ("PATH" and "SPLITTER"
// standing for the variable part), its default and its range as text ("" when there is none).
struct Described {
    QString key;
    QString fallback;
    QString range;
};
std::vector<Described> All();

} // namespace setting
