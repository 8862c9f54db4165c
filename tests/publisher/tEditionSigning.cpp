// Signed editions: velomar-site publish --key writes the manifest edition.txt and its signature into the
// edition, which Debian's minisign accepts and whose every entry nginx serves with the size and SHA-256
// listed; the edition number grows from one publishing to the next; --refresh signs the edition served
// again with a new valid-until and nothing else changed.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <set>

#include "EditionSigning.h"
#include "SiteClient.h"
#include "SiteCommand.h"
#include "signing/uKeyList.h"
#include "support/NginxProcess.h"

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The manifest of the edition WWW serves.
std::optional<edition::Manifest> Served(const QString& www) {
    QString why;
    auto manifest = edition::Manifest::Parse(ReadFile(www + QStringLiteral("/current/edition.txt")), &why);
    EXPECT_TRUE(manifest) << why.toStdString();
    return manifest;
}

QStringList PublishArgs(const QString& www, int port) {
    return {QStringLiteral("publish"),
            QStringLiteral("--root"),
            QStringLiteral(VELOMAR_SITE_DIR),
            QStringLiteral("--out"),
            www,
            QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:%1").arg(port),
            QStringLiteral("--key"),
            SiteKey("sample-edition.key")};
}

// The sample key list into WWW, as `velomar-site keys` would have written it.
void PlaceSampleKeyList(const QString& www) {
    QDir().mkpath(www);
    for (const char* name : {"keys.txt", "keys.txt.minisig"})
        ASSERT_TRUE(QFile::copy(SiteKey(name), www + QLatin1Char('/') + QLatin1String(name))) << name;
}

std::string Hex(const QByteArray& raw) {
    return raw.toHex().toStdString();
}

// Each published answer and file has the query the program sends for it as its name in the manifest.
TEST(EditionSigning, AFeedFileIsNamedByTheQueryTheProgramSends) {
    struct Case {
        const char* file;
        const char* query;
    };
    const Case cases[] = {
        {"1/all", "getupdate.php?dateupd=*"},
        {"1/1702454400", "getupdate.php?dateupd=1702454400"},
        {"2", "getupdate.php?tablenedv=ok"},
        {"3/all", "getupdate.php?&tablestat=ok&updid=*"},
        {"3/103", "getupdate.php?&tablestat=ok&updid=103"},
        {"4", "getupdate.php?tablenov=ok"},
        {"1/abc", ""},
        {"1/12/3", ""},
        {"3/", ""},
        {"5", ""},
        {"2/all", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publisher::FeedQueryName(QLatin1String(c.file)), QLatin1String(c.query)) << c.file;
}

// minisign accepts the manifest with the sample edition key; nginx serves every feed and file it lists
// with the size and SHA-256 listed, nothing under the three folders that it does not list, and the
// signed texts as plain text with an ETag that a conditional request gets 304 for.
TEST(EditionSigning, MinisignAcceptsTheManifestAndNginxServesEveryEntryAsListed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString www = dir.path() + QStringLiteral("/www");
    PlaceSampleKeyList(www);
    const int port = NginxProcess::FreePort();
    const CommandRun published = RunSite(PublishArgs(www, port));
    ASSERT_TRUE(published.Ok()) << published.What();

    const QString current = www + QStringLiteral("/current");
    const CommandRun verified =
        MinisignVerifies(SampleKey("sample-edition.pub"), current + QStringLiteral("/edition.txt"));
    EXPECT_TRUE(verified.Ok()) << verified.What();
    const auto manifest = Served(www);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->catalogue, QStringLiteral("velomar"));
    EXPECT_EQ(manifest->edition, 1u);
    EXPECT_EQ(manifest->published.secsTo(manifest->validUntil), 14 * 86400);

    NginxProcess nginx(port, NginxProcess::Published{www.toStdString()});
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();

    // Every answer of getupdate.php the manifest lists, "*" asked for as an administrator's program does.
    std::set<std::string> queries;
    for (const edition::Entry& feed : manifest->feeds) {
        const std::string target =
            "/" + QString(feed.name).replace(QLatin1Char('*'), QStringLiteral("-1")).toStdString();
        queries.insert(feed.name.toStdString());
        const RawAnswer answer = RawGet(port, target);
        ASSERT_EQ(answer.Status(), 200) << target;
        EXPECT_EQ(static_cast<qint64>(answer.Body().size()), feed.size) << target;
        EXPECT_EQ(Hex(edition::Sha256(QByteArray::fromStdString(answer.Body()))), Hex(feed.sha256)) << target;
    }
    for (const char* query : {"getupdate.php?dateupd=*", "getupdate.php?tablenedv=ok",
                              "getupdate.php?&tablestat=ok&updid=*", "getupdate.php?tablenov=ok"})
        EXPECT_TRUE(queries.count(query)) << query;

    // Every file it lists, and every file the edition holds under the three folders is listed.
    int held = 0;
    for (const char* folder : {"baners", "prices", "update"}) {
        QDirIterator it(current + QLatin1Char('/') + QLatin1String(folder), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(current).relativeFilePath(it.next());
            EXPECT_TRUE(manifest->File(relative)) << relative.toStdString();
            ++held;
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_EQ(static_cast<int>(manifest->files.size()), held);
    for (const edition::Entry& file : manifest->files) {
        const std::string target = "/" + QUrl::toPercentEncoding(file.name, "/").toStdString();
        const RawAnswer answer = RawGet(port, target);
        ASSERT_EQ(answer.Status(), 200) << target;
        EXPECT_EQ(static_cast<qint64>(answer.Body().size()), file.size) << target;
        EXPECT_EQ(Hex(edition::Sha256(QByteArray::fromStdString(answer.Body()))), Hex(file.sha256)) << target;
    }

    // The signed texts, the manifest's from the edition and the key list's from WWW; the publishing
    // machine's own files are not served.
    struct Signed {
        const char* target;
        QString file;
    };
    const Signed texts[] = {{"/edition.txt", current + QStringLiteral("/edition.txt")},
                            {"/edition.txt.minisig", current + QStringLiteral("/edition.txt.minisig")},
                            {"/keys.txt", www + QStringLiteral("/keys.txt")},
                            {"/keys.txt.minisig", www + QStringLiteral("/keys.txt.minisig")}};
    for (const Signed& text : texts) {
        const RawAnswer answer = RawGet(port, text.target);
        ASSERT_EQ(answer.Status(), 200) << text.target;
        EXPECT_EQ(QByteArray::fromStdString(answer.Body()), ReadFile(text.file)) << text.target;
        EXPECT_EQ(answer.Header("content-type"), "text/plain") << text.target;
        const std::string etag = answer.Header("etag");
        ASSERT_FALSE(etag.empty()) << text.target;
        EXPECT_EQ(RawGet(port, text.target, 3000, 15000, "If-None-Match: " + etag + "\r\n").Status(), 304)
            << text.target;
    }
    // The program's own decision on what nginx served: the sample key list, taken with the sample root,
    // names the key that signed the manifest.
    const auto body = [port](const char* target) {
        return QByteArray::fromStdString(RawGet(port, target).Body());
    };
    const auto root = minisign::ParsePublicKey(ReadFile(SampleKey("sample-root.pub")));
    ASSERT_TRUE(root);
    edition::KeyChain chain({*root});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const edition::Verdict list =
        chain.TakeKeyList(body("/keys.txt"), body("/keys.txt.minisig"), QStringLiteral("velomar"), now);
    EXPECT_TRUE(list) << list.detail.toStdString();
    edition::Manifest checked;
    const edition::Verdict manifestVerdict = chain.CheckManifest(
        body("/edition.txt"), body("/edition.txt.minisig"), QStringLiteral("velomar"), 1, now, checked);
    EXPECT_TRUE(manifestVerdict) << manifestVerdict.detail.toStdString();
    EXPECT_EQ(checked.edition, 1u);

    for (const char* target :
         {"/keys/sample-edition.key", "/marks.txt", "/current/edition.txt", "/feeds/2.xml"})
        EXPECT_EQ(RawGet(port, target).Status(), 404) << target;
}

// A publishing numbers its edition one above the one served; --refresh keeps the number, the entries and
// the files, signs again with a new valid-until, and is refused where nothing signed is served.
TEST(EditionSigning, TheNumberGrowsAndARefreshKeepsEverythingButTheTimes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString www = dir.path() + QStringLiteral("/www");
    const QString unsigned_ = dir.path() + QStringLiteral("/unsigned");
    const CommandRun plain = RunSite({QStringLiteral("publish"), QStringLiteral("--root"),
                                      QStringLiteral(VELOMAR_SITE_DIR), QStringLiteral("--out"), unsigned_});
    ASSERT_TRUE(plain.Ok()) << plain.What();
    EXPECT_FALSE(QFile::exists(unsigned_ + QStringLiteral("/current/edition.txt")));
    const QStringList refresh{QStringLiteral("publish"), QStringLiteral("--refresh"),
                              QStringLiteral("--out"),   unsigned_,
                              QStringLiteral("--key"),   SiteKey("sample-edition.key")};
    const QString servedBefore = QFileInfo(unsigned_ + QStringLiteral("/current")).symLinkTarget();
    const CommandRun refused = RunSite(refresh);
    EXPECT_EQ(refused.exitCode, 1) << refused.What();
    EXPECT_EQ(QFileInfo(unsigned_ + QStringLiteral("/current")).symLinkTarget(), servedBefore);

    for (quint64 number : {1u, 2u}) {
        const CommandRun run = RunSite(PublishArgs(www, 8080));
        ASSERT_TRUE(run.Ok()) << run.What();
        const auto manifest = Served(www);
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->edition, number);
    }
    const auto before = Served(www);
    ASSERT_TRUE(before);
    const QStringList files = QDir(www + QStringLiteral("/current/feeds/1")).entryList(QDir::Files);

    QStringList refreshWww = refresh;
    refreshWww[3] = www;
    const CommandRun refreshed =
        RunSite(refreshWww + QStringList{QStringLiteral("--valid-days"), QStringLiteral("30")});
    ASSERT_TRUE(refreshed.Ok()) << refreshed.What();
    const CommandRun verified =
        MinisignVerifies(SampleKey("sample-edition.pub"), www + QStringLiteral("/current/edition.txt"));
    EXPECT_TRUE(verified.Ok()) << verified.What();
    const auto after = Served(www);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->edition, before->edition);
    EXPECT_EQ(after->catalogue, before->catalogue);
    EXPECT_EQ(after->key, before->key);
    EXPECT_GE(after->published, before->published);
    EXPECT_EQ(after->published.secsTo(after->validUntil), 30 * 86400);
    EXPECT_GT(after->validUntil, before->validUntil);
    const auto names = [](const std::vector<edition::Entry>& entries) {
        std::vector<std::tuple<QString, qint64, QByteArray>> out;
        for (const edition::Entry& e : entries)
            out.emplace_back(e.name, e.size, e.sha256);
        return out;
    };
    EXPECT_EQ(names(after->feeds), names(before->feeds));
    EXPECT_EQ(names(after->files), names(before->files));
    EXPECT_EQ(QDir(www + QStringLiteral("/current/feeds/1")).entryList(QDir::Files), files);
}

} // namespace
