/*
 * Builds each new edition in a hidden stage folder under WWW/editions, renames it into place and
 * points WWW/current at it with one atomic rename. Publish writes every getupdate.php answer from
 * arch.db, hard-linking unchanged answers from the served edition, places the file folders' files,
 * optionally signs a manifest, and writes the nginx configuration. Refresh re-signs the served
 * edition by linking all of its files into a new edition. The article marks travel from edition to
 * edition in each one's marks.txt, which both entry points read from the served edition. Old
 * editions and leftovers of interrupted runs are pruned only after the swap.
 */
#include "Publisher.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "EditionSigning.h"
#include "Feeds.h"
#include "FileWriting.h"
#include "Gzip.h"
#include "NginxConfig.h"
#include "SiteFiles.h"

namespace publisher {
namespace {

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// Each edition keeps its own marks list; the served edition's copy is read by Publish and Refresh
// and WriteFeeds writes the new one.
QString MarksFile(const QString& edition) {
    return edition + QStringLiteral("/marks.txt");
}

// A missing or unreadable file gives no marks. Lines are trimmed, non-marks and repeats are
// dropped, and first-seen order is kept: "12\n12\nabc\n 7 \n" gives 12, 7.
QStringList ReadMarks(const QString& edition) {
    QFile file(MarksFile(edition));
    QStringList marks;
    if (!file.open(QIODevice::ReadOnly))
        return marks;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString mark = QString::fromLatin1(line.trimmed());
        if (IsMark(mark) && !marks.contains(mark))
            marks << mark;
    }
    return marks;
}

// Returns false on any failure of link(2), such as a target on another file system or a target
// that already exists, so callers can fall back to writing or copying.
bool HardLink(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The answers of getupdate.php, each beside its gzip form. An answer with the same bytes as in the
// edition served so far is that edition's file, linked: its ETag and Last-Modified stay, so clients
// that hold it keep getting 304.
class FeedFiles {
public:
    // source_ is held by reference, so the FeedSource must outlive this object, including the copy
    // that WriteFeeds returns.
    FeedFiles(const FeedSource& source, QString dir, QString previous)
        : source_(source), dir_(std::move(dir)), previous_(std::move(previous)) {}

    // name is the path under feeds/ without its extension, e.g. "3/42" gives feeds/3/42.xml and
    // feeds/3/42.xml.gz, matching the values of nginx's feed map.
    void Write(const QString& name, const FeedRequest& request) {
        const QByteArray body = source_.Body(request);
        const QString relative = QLatin1Char('/') + name + QStringLiteral(".xml");
        const QString path = dir_ + relative;
        // Counts every answer, whether it is linked or written.
        ++count_;
        // Reuse needs both links. If the .xml links but the .gz does not, WriteFile below replaces
        // the new link by rename, so the previous edition's file is left as it was.
        if (!previous_.isEmpty() && Same(previous_ + relative, body) &&
            HardLink(previous_ + relative, path) &&
            HardLink(previous_ + relative + QStringLiteral(".gz"), path + QStringLiteral(".gz"))) {
            ++kept_;
            return;
        }
        WriteFile(path, body);
        // The gzip form lies beside the plain one for gzip_static.
        WriteFile(path + QStringLiteral(".gz"), Gzip(body));
        // Moves the new files past the old ones' seconds so their ETag differs even at equal size.
        // A missing old file gives an invalid time, and DateAfter then does nothing.
        if (!previous_.isEmpty()) {
            DateAfter(ChangeTime(previous_ + relative), path);
            DateAfter(ChangeTime(previous_ + relative + QStringLiteral(".gz")), path + QStringLiteral(".gz"));
        }
    }
    int Count() const { return count_; }
    int Kept() const { return kept_; }

private:
    // Sizes are compared first so files of another size are never read. A missing file reports
    // size 0 and cannot be opened, so it never matches.
    static bool Same(const QString& path, const QByteArray& body) {
        QFile file(path);
        return file.size() == body.size() && file.open(QIODevice::ReadOnly) && file.readAll() == body;
    }

    const FeedSource& source_;
    QString dir_;
    QString previous_; // the feeds/ folder of the edition served so far, or empty
    int count_ = 0;
    int kept_ = 0;
};

// The files of baners/, prices/ and update/ that the development server would serve, as hard links to
// the publisher folder's files (copies across file systems).
class FolderFiles {
public:
    FolderFiles(QString root, QString edition) : root_(std::move(root)), edition_(std::move(edition)) {}

    // Walks every file, hidden ones and subfolders included. Names that ResolveSiteFile refuses
    // are skipped and not counted. mkpath makes the folder in the edition even when it is empty.
    void Place(const QString& folder) {
        const QString from = root_ + QLatin1Char('/') + folder;
        QDir().mkpath(edition_ + QLatin1Char('/') + folder);
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QDir(from).relativeFilePath(it.next());
            const auto real = ResolveSiteFile(root_, folder, name);
            if (!real)
                continue; // refused by the site too (a link out of the folder, no regular file)
            Put(*real, edition_ + QLatin1Char('/') + folder + QLatin1Char('/') + name);
        }
    }
    int Files() const { return files_; }
    int Linked() const { return linked_; }

private:
    // files_ counts every placed file and linked_ only the hard-linked ones. Copying is the
    // fallback when linking fails.
    void Put(const QString& real, const QString& target) {
        ++files_;
        if (HardLink(real, target)) {
            ++linked_;
            return;
        }
        if (!QFile::copy(real, target))
            Fail(QStringLiteral("cannot link or copy ") + real + QStringLiteral(" to ") + target + ": " +
                 QString::fromLocal8Bit(std::strerror(errno)));
    }

    QString root_;
    QString edition_;
    int files_ = 0;
    int linked_ = 0;
};

// Every answer of getupdate.php into the edition: the whole feeds, "nothing new" for the newest
// dateupd, and feed 3 for each article mark, those of the earlier editions and this one's newest
// (added to `marks`, which the edition keeps for the next one). `previous` is the edition served so far,
// or empty.
FeedFiles WriteFeeds(const FeedSource& source, const QString& edition, const QString& previous,
                     QStringList& marks) {
    FeedFiles feeds(source, edition + QStringLiteral("/feeds"),
                    previous.isEmpty() ? QString() : previous + QStringLiteral("/feeds"));
    // "-1" is no mark and no threshold, so each of these answers holds every row: all published
    // organisations, or all articles.
    feeds.Write(QStringLiteral("1/all"), {Feed::Organizations, QStringLiteral("-1")});
    // D equal to the newest dateupd makes Body return an empty update element: the "nothing new"
    // answer.
    if (const auto newest = source.NewestDateupd())
        feeds.Write(QStringLiteral("1/") + *newest, {Feed::Organizations, *newest});
    feeds.Write(QStringLiteral("2"), {Feed::RealEstate, {}});
    feeds.Write(QStringLiteral("4"), {Feed::NewBuildings, {}});
    feeds.Write(QStringLiteral("3/all"), {Feed::Articles, QStringLiteral("-1")});
    // The newest article number is added once, after the earlier editions' marks. Example: marks
    // 40 and newest 55 give 3/40 (articles above 40) and 3/55 (none yet).
    if (const auto newest = source.NewestArticle(); newest && IsMark(*newest) && !marks.contains(*newest))
        marks << *newest;
    for (const QString& mark : marks)
        feeds.Write(QStringLiteral("3/") + mark, {Feed::Articles, mark});
    // Marks are digits only, so Latin-1 holds them; the trailing newline ends the last line for
    // ReadMarks.
    WriteFile(MarksFile(edition), marks.join(QLatin1Char('\n')).toLatin1() + '\n');
    return feeds;
}

// A name that sorts by time and is new in `editions`.
QString NewEditionName(const QString& editions) {
    // A UTC stamp to the millisecond. When that name, or its hidden stage ".name", already exists,
    // the suffixes -2, -3 and so on are tried until one is free.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString name = stamp;
    for (int n = 2; QFileInfo::exists(editions + QLatin1Char('/') + name) ||
                    QFileInfo::exists(editions + QStringLiteral("/.") + name);
         ++n)
        name = stamp + QLatin1Char('-') + QString::number(n);
    return name;
}

// Points WWW/current at the edition with one rename of a new link over it.
void Swap(const QString& www, const QString& name) {
    const QByteArray next = QFile::encodeName(www + QStringLiteral("/.current-") + name);
    const QByteArray current = QFile::encodeName(www + QStringLiteral("/current"));
    const QByteArray target = QFile::encodeName(QStringLiteral("editions/") + name);
    ::unlink(next.constData());
    if (::symlink(target.constData(), next.constData()) != 0 ||
        ::rename(next.constData(), current.constData()) != 0) {
        // errno is taken before unlink, which could overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(next.constData());
        Fail(QStringLiteral("cannot point ") + www + QStringLiteral("/current at ") + name + ": " + why);
    }
}

// Every edition but the one served and the one it replaced, and what an interrupted run left.
void Prune(const QString& editions, const QString& served, const QString& replaced) {
    // Hidden stages are listed too, so half-built editions of failed runs are removed. When
    // nothing was replaced, only the served edition remains.
    for (const QString& name : QDir(editions).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name != served && name != replaced)
            QDir(editions + QLatin1Char('/') + name).removeRecursively();
    }
}

} // namespace

PublishResult Publish(const PublishOptions& options) {
    // Absolute paths are needed because www goes into nginx's configuration.
    const QString root = QFileInfo(options.root).absoluteFilePath();
    const QString www = QFileInfo(options.out).absoluteFilePath();
    const QString editions = www + QStringLiteral("/editions");
    if (!QFileInfo::exists(root + QStringLiteral("/arch.db")))
        Fail(QStringLiteral("no arch.db in ") + root);
    // The path goes into nginx's configuration, where these would be read as syntax or variables.
    for (const QChar c : www) {
        if (QStringLiteral("\"'$;{}\\#").contains(c) || c.isSpace())
            Fail(QStringLiteral(
                     "the published folder's path may hold no blank nor any of \" ' $ ; { } \\ #: ") +
                 www);
    }
    for (const char* sub : {"editions", "logs", "temp"}) {
        if (!QDir().mkpath(www + QLatin1Char('/') + QLatin1String(sub)))
            Fail(QStringLiteral("cannot make ") + www + QLatin1Char('/') + QLatin1String(sub));
    }
    const QFileInfo current(www + QStringLiteral("/current"));
    // The edition name that current points at; empty when current is no symlink. Prune keeps it.
    const QString replaced = current.isSymLink() ? QFileInfo(current.symLinkTarget()).fileName() : QString();
    // Read before anything is written: a manifest that cannot be read stops the publishing.
    const std::optional<edition::Manifest> served = options.signing ? ServedManifest(www) : std::nullopt;

    const QString name = NewEditionName(editions);
    // The edition is built under ".name" so that an unfinished one never carries an edition's
    // name.
    const QString stage = editions + QStringLiteral("/.") + name;
    PublishResult result;
    result.edition = editions + QLatin1Char('/') + name;

    const FeedSource source(root + QStringLiteral("/arch.db"));
    // QFileInfo::exists follows the link, so a dangling current counts as no served edition: no
    // marks and no files to reuse.
    result.articleMarks = current.exists() ? ReadMarks(current.absoluteFilePath()) : QStringList();
    const FeedFiles feeds = WriteFeeds(
        source, stage, current.exists() ? current.absoluteFilePath() : QString(), result.articleMarks);
    result.feedFiles = feeds.Count();
    result.feedFilesKept = feeds.Kept();

    FolderFiles files(root, stage);
    for (const char* folder : {"baners", "prices", "update"})
        files.Place(QLatin1String(folder));
    result.files = files.Files();
    result.linked = files.Linked();

    if (options.signing) {
        // The number is one above the served edition's, or 1 when none is served.
        const edition::Manifest manifest = MakeManifest(
            stage, *options.signing, served ? served->edition + 1 : 1, QDateTime::currentDateTimeUtc());
        WriteSignedManifest(stage, manifest, options.signing->key,
                            current.exists() ? current.absoluteFilePath() : QString());
        result.number = manifest.edition;
        result.validUntil = manifest.validUntil;
    }

    // The edition must be in its final place before Swap, because the link names editions/name.
    if (!QDir().rename(stage, result.edition))
        Fail(QStringLiteral("cannot rename ") + stage + QStringLiteral(" to ") + result.edition);
    WriteFile(www + QLatin1Char('/') + QLatin1String(SiteConfigName()), SiteConfig({www, options.listen}));
    WriteFile(www + QStringLiteral("/nginx.conf"), MainConfig());
    // Swap comes before Prune so the edition being served is never removed.
    Swap(www, name);
    Prune(editions, name, replaced);
    return result;
}

// Gives the served edition a fresh signed manifest without reading arch.db again: every other file
// is linked or copied as it is.
PublishResult Refresh(const QString& out, const EditionSigning& signing) {
    const QString www = QFileInfo(out).absoluteFilePath();
    const QString editions = www + QStringLiteral("/editions");
    const QFileInfo current(www + QStringLiteral("/current"));
    // Fails when current is no symlink or when no manifest comes back for it.
    const std::optional<edition::Manifest> served = current.isSymLink() ? ServedManifest(www) : std::nullopt;
    if (!served)
        Fail(www + QStringLiteral(" serves no signed edition"));
    const QString from = current.absoluteFilePath();
    const QString replaced = QFileInfo(current.symLinkTarget()).fileName();

    const QString name = NewEditionName(editions);
    const QString stage = editions + QStringLiteral("/.") + name;
    PublishResult result;
    result.edition = editions + QLatin1Char('/') + name;
    result.articleMarks = ReadMarks(from);
    const QStringList signatureFiles{QLatin1String(ManifestName()), QLatin1String(ManifestSignatureName())};
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(from).relativeFilePath(path);
        // The manifest and its signature are written anew below.
        if (signatureFiles.contains(relative))
            continue;
        const QString target = stage + QLatin1Char('/') + relative;
        const bool linked = HardLink(path, target);
        if (!linked && !QFile::copy(path, target))
            Fail(QStringLiteral("cannot link or copy ") + path + QStringLiteral(" to ") + target);
        // Only .xml answers count as feed files, and all of them count as kept since none is
        // rewritten. Files count when their first path part is a file folder; marks.txt and .gz
        // files are not counted.
        if (relative.startsWith(QLatin1String("feeds/")) && relative.endsWith(QLatin1String(".xml"))) {
            ++result.feedFiles;
        } else if (IsFileFolder(relative.section(QLatin1Char('/'), 0, 0))) {
            ++result.files;
            result.linked += linked ? 1 : 0;
        }
    }
    result.feedFilesKept = result.feedFiles;

    // Refreshed derives the new manifest from the served one.
    const edition::Manifest manifest = Refreshed(*served, signing, QDateTime::currentDateTimeUtc());
    WriteSignedManifest(stage, manifest, signing.key, from);
    result.number = manifest.edition;
    result.validUntil = manifest.validUntil;

    if (!QDir().rename(stage, result.edition))
        Fail(QStringLiteral("cannot rename ") + stage + QStringLiteral(" to ") + result.edition);
    Swap(www, name);
    Prune(editions, name, replaced);
    return result;
}

} // namespace publisher
