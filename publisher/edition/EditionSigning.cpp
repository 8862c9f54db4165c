/*
 * Builds, signs and reads back edition manifests. Feed answer files under feeds/ are mapped to the
 * query the program sends, and every feed and folder file is sized and hashed, then sorted by
 * name. MakeManifest and Refreshed stamp the publish time, validity and key. WriteSignedManifest
 * signs the exact text it writes. ServedManifest reads what WWW/current serves. Read, parse and
 * listing failures throw std::runtime_error through Fail.
 */
#include "EditionSigning.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include "Feeds.h"
#include "FileWriting.h"
#include "PublisherKeys.h"
#include "updater/uFeedRequest.h"

namespace publisher {
namespace {

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// The request as the program sends it, less the '/' it puts after the site's base address.
QString Query(int feed, const QString& value = QString()) {
    return ::FeedRequest(feed, value).mid(1);
}

edition::Entry EntryOf(const QString& name, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    edition::Sha256Stream hash;
    edition::Entry entry{name, 0, {}};
    // Files are read in 1 MiB chunks, so a large file is hashed without being held whole. The size
    // is the count of bytes actually read.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        // A negative count is a read error and throws, while zero ends the loop at end of file.
        if (got < 0)
            Fail(QStringLiteral("cannot read ") + path);
        if (got == 0)
            break;
        hash.Add(QByteArrayView(chunk.constData(), got));
        entry.size += got;
    }
    entry.sha256 = hash.Finish();
    return entry;
}

// Sorting by name makes the manifest's order independent of the order of the directory walk.
void ByName(std::vector<edition::Entry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const edition::Entry& a, const edition::Entry& b) { return a.name < b.name; });
}

QDateTime ToTheSecond(const QDateTime& time) {
    // Drops sub-second precision and fixes UTC, so the published time and the validUntil derived
    // from it are whole seconds.
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

QString FeedQueryName(const QString& feedName) {
    // Feeds 2 and 4 take a bare name with no value, while feeds 1 and 3 take "N/" followed by a
    // mark or "all".
    if (feedName == QLatin1String("2"))
        return Query(2);
    if (feedName == QLatin1String("4"))
        return Query(4);
    for (const int feed : {1, 3}) {
        if (!feedName.startsWith(QString::number(feed) + QLatin1Char('/')))
            continue;
        // mid(2) skips the one-digit feed number and its slash, so "3/U" gives "U", which is used
        // only when IsMark accepts it.
        const QString mark = feedName.mid(2);
        if (mark == QLatin1String("all"))
            return Query(feed, QStringLiteral("*"));
        if (IsMark(mark))
            return Query(feed, mark);
    }
    // Anything else, such as "5", "1/" or "2/x", gives an empty name, which FeedAnswerFiles turns
    // into an error.
    return {};
}

std::vector<std::pair<QString, QString>> FeedAnswerFiles(const QString& editionDir) {
    const QString feeds = editionDir + QStringLiteral("/feeds");
    std::vector<std::pair<QString, QString>> answers;
    QDirIterator it(feeds, {QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path relative to feeds/, less its ".xml", is the feed name: feeds/1/all.xml becomes
        // "1/all".
        const QString query = FeedQueryName(QDir(feeds).relativeFilePath(path).chopped(4));
        // An unrecognised .xml file throws rather than being skipped.
        if (query.isEmpty())
            Fail(QStringLiteral("no query is answered with ") + path);
        answers.emplace_back(query, path);
    }
    return answers;
}

std::vector<edition::Entry> FeedEntries(const QString& editionDir) {
    std::vector<edition::Entry> entries;
    for (const auto& [query, path] : FeedAnswerFiles(editionDir))
        entries.push_back(EntryOf(query, path));
    ByName(entries);
    return entries;
}

std::vector<edition::Entry> FolderEntries(const QString& editionDir) {
    std::vector<edition::Entry> entries;
    for (const char* folder : {"baners", "prices", "update"}) {
        QDirIterator it(editionDir + QLatin1Char('/') + QLatin1String(folder), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Names are taken relative to the edition folder, so they keep their folder, as in
            // prices/list.txt.
            entries.push_back(EntryOf(QDir(editionDir).relativeFilePath(path), path));
        }
    }
    ByName(entries);
    return entries;
}

edition::Manifest MakeManifest(const QString& editionDir, const EditionSigning& signing, quint64 number,
                               const QDateTime& now) {
    edition::Manifest manifest;
    manifest.catalogue = signing.catalogue;
    manifest.edition = number;
    manifest.feeds = FeedEntries(editionDir);
    manifest.files = FolderEntries(editionDir);
    // MakeManifest reuses Refreshed, so a new manifest and a refreshed one get their time,
    // validity and key in the same way.
    return Refreshed(manifest, signing, now);
}

edition::Manifest Refreshed(const edition::Manifest& served, const EditionSigning& signing,
                            const QDateTime& now) {
    edition::Manifest manifest = served;
    manifest.published = ToTheSecond(now);
    // The validity counts from the rounded publish time, so with 14 days it ends exactly 14 days
    // after that second.
    manifest.validUntil = manifest.published.addDays(signing.validDays);
    manifest.key = signing.key.id;
    return manifest;
}

void WriteSignedManifest(const QString& editionDir, const edition::Manifest& manifest,
                         const minisign::SecretKey& key, const QString& servedDir) {
    QByteArray text;
    try {
        // Text() reports a manifest it cannot write as std::invalid_argument, which is rethrown
        // here as the runtime_error the rest of the code uses.
        text = manifest.Text();
    } catch (const std::invalid_argument& e) {
        Fail(QStringLiteral("the edition cannot be listed in its manifest: ") + QString::fromUtf8(e.what()));
    }
    // The signature covers exactly these bytes, so the written text must be this same array and
    // not a second call to Text().
    const QByteArray signature =
        minisign::Sign(key, text, SignatureComment(QLatin1String(ManifestName()), manifest.published));
    for (const auto& [name, bytes] :
         {std::pair{ManifestName(), text}, std::pair{ManifestSignatureName(), signature}}) {
        const QString path = editionDir + QLatin1Char('/') + QLatin1String(name);
        WriteFile(path, bytes);
        // Each file is dated after the served file of the same name: the manifest after the served
        // manifest, the signature after the served signature.
        if (!servedDir.isEmpty())
            DateAfter(ChangeTime(servedDir + QLatin1Char('/') + QLatin1String(name)), path);
    }
}

std::optional<edition::Manifest> ServedManifest(const QString& www) {
    const QString path = www + QStringLiteral("/current/") + QLatin1String(ManifestName());
    QFile file(path);
    // Only a missing file gives nothing. A file that exists but cannot be opened or parsed throws.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    QString why;
    auto manifest = edition::Manifest::Parse(file.readAll(), &why);
    if (!manifest)
        Fail(QStringLiteral("the served edition's manifest ") + path + QStringLiteral(" is not one: ") + why);
    return manifest;
}

} // namespace publisher
