/*
 * Turns the schema's entries into values read from a QSettings store, and into text rows that
 * describe the store. Each Read overload fetches the raw value by Key(entry) and keeps the entry's
 * fallback when that value is missing or unusable. A Whole below least falls back, while one above
 * most is capped; a Real goes through Within. The Describe overloads write each entry's key,
 * default and range as text. All gathers those rows, then adds the per-object key families, built
 * by the same key functions the rest of the program uses, with a placeholder for their variable
 * part.
 */
#include "util/uSettingsSchema.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace setting {

namespace {

// Percent-encoding also encodes '/', so "data/a b.zip" becomes the single key
// "UpdateState/Files/data%2Fa%20b.zip" rather than nested groups; the encoded text is pure ASCII,
// so fromLatin1 loses nothing.
QString StateKey(const char* group, const QString& localPath) {
    return QStringLiteral("UpdateState/") + QLatin1String(group) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(localPath));
}

// A most of kUnbounded means no upper end: least 1 reads "1 or more", while 1 and 1024 read "1 to
// 1024".
Described Describe(const Whole& entry) {
    const QString least = QString::number(entry.least);
    return {Key(entry), QString::number(entry.fallback),
            entry.most == kUnbounded ? least + QStringLiteral(" or more")
                                     : least + QStringLiteral(" to ") + QString::number(entry.most)};
}

// QString::number uses the 'g' format, so Zoom's 0.25 and 3.0 print as "0.25 to 3".
Described Describe(const Real& entry) {
    return {Key(entry), QString::number(entry.fallback),
            QString::number(entry.least) + QStringLiteral(" to ") + QString::number(entry.most)};
}

// A Text has no range, and an empty fallback is written as the word "empty" so that no default is
// shown blank.
Described Describe(const Text& entry) {
    const QString fallback = QString::fromLatin1(entry.fallback);
    return {Key(entry), fallback.isEmpty() ? QStringLiteral("empty") : fallback, QString()};
}

Described Describe(const Flag& entry) {
    return {Key(entry), entry.fallback ? QStringLiteral("true") : QStringLiteral("false"),
            QStringLiteral("true or false")};
}

Described Describe(const Stored& entry) {
    return {Key(entry), QStringLiteral("none"), QString()};
}

} // namespace

QString SplitterKey(const QString& objectName) {
    return QStringLiteral("Window/") + objectName;
}

QString FeedStateKey(int feed) {
    return QStringLiteral("UpdateState/Feed%1").arg(feed);
}

QString FileStateKey(const QString& localPath) {
    return StateKey("Files", localPath);
}

QString PartialStateKey(const QString& localPath) {
    return StateKey("Partial", localPath);
}

// toLongLong leaves ok false for a missing or non-numeric value. With fallback 16, least 1 and
// most 1024: "0" gives 16, "5000" gives 1024 and "abc" gives 16.
qint64 Read(const QSettings& settings, const Whole& entry) {
    bool ok = false;
    const qint64 value = settings.value(Key(entry)).toLongLong(&ok);
    return ok && value >= entry.least ? std::min(value, entry.most) : entry.fallback;
}

// A value that fails to convert keeps the fallback at once; any parsed number, NaN and infinities
// included, is judged by Within.
double Read(const QSettings& settings, const Real& entry) {
    bool ok = false;
    const double value = settings.value(Key(entry)).toDouble(&ok);
    return ok ? Within(entry, value) : entry.fallback;
}

// Zero and negatives fall back instead of being clamped. For Zoom (fallback 1.0, range 0.25 to
// 3.0): 0 gives 1.0, 0.1 gives 0.25 and 5 gives 3.0.
double Within(const Real& entry, double value) {
    if (!std::isfinite(value) || value <= 0)
        return entry.fallback;
    return std::clamp(value, entry.least, entry.most);
}

// The value is trimmed and lowered before comparing, so " YES " reads true; an empty or unknown
// value such as "2" keeps the fallback.
bool Read(const QSettings& settings, const Flag& entry) {
    const QString value = settings.value(Key(entry)).toString().trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("yes") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("no") || value == QLatin1String("0"))
        return false;
    return entry.fallback;
}

// Only a value that is blank after trimming falls back; anything else is returned trimmed and is
// not checked further.
QString Read(const QSettings& settings, const Text& entry) {
    const QString value = settings.value(Key(entry)).toString().trimmed();
    return value.isEmpty() ? QString::fromLatin1(entry.fallback) : value;
}

std::vector<Described> All() {
    std::vector<Described> all = {
        Describe(kUpdateFeeds),
        Describe(kUpdateFiles),
        Describe(kUpdateCaFile),
        Describe(kUpdateMirrors),
        Describe(kUpdateProxyMode),
        Describe(kUpdateProxy),
        Describe(kUpdateAtStart),
        Describe(kUpdateRootKeys),
        Describe(kRequireSignature),
        Describe(kMaxManifestMiB),
        Describe(kMaxFeedMiB),
        Describe(kMaxFileMiB),
        Describe(kMinRateBytes),
        Describe(kMinRateSeconds),
        Describe(kMaxRunMiB),
        Describe(kMaxRequestMinutes),
        Describe(kCheckSeconds),
        Describe(kArchiveMaxBytes),
        Describe(kArchiveDiskReserveBytes),
        Describe(kArchiveMaxRatio),
        Describe(kArchiveMaxMembers),
        Describe(kSaveLockWaitMs),
        Describe(kHistoryMaxEntries),
        Describe(kZoom),
        Describe(kWindowGeometry),
        Describe(kUpdateWindowGeometry),
        Describe(kHomePageAsked),
        Describe(kUpdateOffered),
        Describe(kBrowserHomePage),
    };
    // The families of keys, with their variable part named.
    QStringList family = {SplitterKey(QStringLiteral("SPLITTER")), FileStateKey(QStringLiteral("PATH")),
                          PartialStateKey(QStringLiteral("PATH"))};
    // One key per element of kFeedsWithState, which gives "UpdateState/Feed2" and
    // "UpdateState/Feed4".
    for (const int feed : kFeedsWithState)
        family.append(FeedStateKey(feed));
    // A family has no default or range, so it is described the way a Stored entry is.
    for (const QString& key : family)
        all.push_back({key, QStringLiteral("none"), QString()});
    return all;
}

} // namespace setting
