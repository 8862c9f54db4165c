// The published edition on nginx (velomar-site publish, served by the nginx of the system on 127.0.0.1)
// against velomar-site over the same publisher folder: the same bytes for every feed answer and file.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include "PublishedEdition.h"
#include "SiteClient.h"
#include "support/NginxProcess.h"
#include "support/SiteProcess.h"

namespace {

// The bytes of a gzip body, or "<not gzip>".
std::string Gunzip(const std::string& packed) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return "<not gzip>";
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<not gzip>";
}

// The queries a catalogue sends (with the marks of the sample edition) and a few that only a person
// would type: nginx must answer each with the bytes velomar-site sends for it.
std::vector<std::string> FeedQueries(const std::string& newestDateupd, const std::string& newestArticle) {
    return {"dateupd=-1",
            "dateupd=1",
            "dateupd=",
            "dateupd=20250101",
            "dateupd=" + newestDateupd,
            "dateupd=" + newestDateupd + "0",
            "dateupd=abc",
            "dateupd=../../../nginx",
            "dateupd=" + newestDateupd + "&x=1",
            "x=1&dateupd=" + newestDateupd,
            "tablenedv=ok",
            "tablenedv=ok&dateupd=-1",
            "tablenov=ok",
            "x=1&tablenov=ok",
            "&tablestat=ok&updid=-1",
            "&tablestat=ok&updid=1",
            "&tablestat=ok&updid=",
            "&tablestat=ok&updid=0",
            "&tablestat=ok&updid=" + newestArticle,
            "updid=" + newestArticle + "&tablestat=ok",
            "&tablestat=ok"};
}

long long Number(const QString& db, const char* sql) {
    sqlite3* handle = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    return n;
}

void Exec(const QString& db, const char* sql) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &handle), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(handle);
}

// Every answer of the feed queries, from nginx and from velomar-site over the same folder, plain and,
// from nginx, compressed.
void ExpectSameFeeds(int nginxPort, int sitePort, const std::vector<std::string>& queries) {
    for (const std::string& query : queries) {
        const std::string target = "/getupdate.php?" + query;
        const RawAnswer site = RawGet(sitePort, target);
        const RawAnswer nginx = RawGet(nginxPort, target);
        ASSERT_EQ(site.Status(), 200) << target;
        EXPECT_EQ(nginx.Status(), 200) << target;
        EXPECT_EQ(nginx.Body(), site.Body()) << target;
        EXPECT_EQ(nginx.Header("content-type"), site.Header("content-type")) << target;
        const RawAnswer packed = RawGet(nginxPort, target, 3000, 15000, "Accept-Encoding: gzip\r\n");
        EXPECT_EQ(packed.Header("content-encoding"), "gzip") << target;
        EXPECT_EQ(Gunzip(packed.Body()), site.Body()) << target;
    }
}

class NginxEdition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        www_ = new QTemporaryDir();
        const int port = NginxProcess::FreePort();
        const std::string failure =
            PublishEdition(QString::fromStdString(SiteProcess::SampleRoot()), www_->path(), port);
        ASSERT_EQ(failure, "");
        nginx_ = new NginxProcess(port, Include(www_->path()));
        site_ = new SiteProcess();
    }
    static void TearDownTestSuite() {
        delete nginx_;
        delete site_;
        delete www_;
        nginx_ = nullptr;
        site_ = nullptr;
        www_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(nginx_ && nginx_->Ok()) << (nginx_ ? nginx_->Error() : "no edition");
        ASSERT_TRUE(site_->Ok()) << site_->Error();
    }
    static QString SiteDb() { return QString::fromStdString(SiteProcess::SampleRoot()) + "/arch.db"; }

    static QTemporaryDir* www_;
    static NginxProcess* nginx_;
    static SiteProcess* site_;
};
QTemporaryDir* NginxEdition::www_ = nullptr;
NginxProcess* NginxEdition::nginx_ = nullptr;
SiteProcess* NginxEdition::site_ = nullptr;

TEST_F(NginxEdition, FeedAnswersAreTheSitesBytes) {
    const std::string dateupd =
        std::to_string(Number(SiteDb(), "select max(dateupd) from organizations where lower(cd) = 'y'"));
    const std::string article = std::to_string(Number(SiteDb(), "select max(id) from tUpdStat"));
    ExpectSameFeeds(nginx_->Port(), site_->Port(), FeedQueries(dateupd, article));
    // The answers the sample edition has of its own, beside the whole feeds.
    EXPECT_EQ(RawGet(nginx_->Port(), "/getupdate.php?dateupd=" + dateupd).Body().find("<item>"),
              std::string::npos);
    EXPECT_EQ(RawGet(nginx_->Port(), "/getupdate.php?&tablestat=ok&updid=" + article).Body().find("<item>"),
              std::string::npos);
}

TEST_F(NginxEdition, FilesAreTheSitesFilesLinkedNotCopied) {
    const QString root = QString::fromStdString(SiteProcess::SampleRoot());
    int files = 0;
    for (const char* folder : {"baners", "prices", "update"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const std::string target = "/" + std::string(folder) + "/" + it.fileName().toStdString();
            const RawAnswer nginx = RawGet(nginx_->Port(), target);
            const RawAnswer site = RawGet(site_->Port(), target);
            EXPECT_EQ(nginx.Status(), 200) << target;
            EXPECT_EQ(nginx.Body(), site.Body()) << target;
            EXPECT_EQ(nginx.Header("content-type"), site.Header("content-type")) << target;
            struct stat published {
            }, source{};
            ASSERT_EQ(
                ::stat((www_->path() + "/current" + QString::fromStdString(target)).toUtf8().constData(),
                       &published),
                0)
                << target;
            ASSERT_EQ(::stat(path.toUtf8().constData(), &source), 0);
            EXPECT_EQ(published.st_ino, source.st_ino) << "a hard link: " << target;
            ++files;
        }
    }
    EXPECT_GT(files, 50);
}

TEST_F(NginxEdition, OtherQueriesAndPagesAreRefused) {
    for (const std::string target :
         {"/getupdate.php", "/getupdate.php?table=ok", "/index.php", "/", "/feeds/2.xml", "/marks.txt",
          "/nginx.conf", "/velomar.conf", "/current/feeds/2.xml", "/arch.db", "/prices/../arch.db",
          "/update/%2e%2e/marks.txt", "/faults/dotdot.7z", "/prices/nosuch.png"}) {
        const RawAnswer a = RawGet(nginx_->Port(), target);
        EXPECT_GE(a.Status(), 400) << target;
        EXPECT_EQ(a.Body().find("<item>"), std::string::npos) << target;
    }
}

// What makes a second update cheap: validators on every answer, 304 for an unchanged one, and
// keep-alive for HTTP/1.1 clients.
TEST_F(NginxEdition, AnswersCarryValidatorsAndKeepTheConnection) {
    for (const std::string target : {"/getupdate.php?tablenedv=ok", "/prices/nov501.png"}) {
        const RawAnswer first = RawGet(nginx_->Port(), target);
        const std::string etag = first.Header("etag");
        ASSERT_FALSE(etag.empty()) << target;
        EXPECT_FALSE(first.Header("last-modified").empty()) << target;
        const RawAnswer again =
            RawGet(nginx_->Port(), target, 3000, 15000, "If-None-Match: " + etag + "\r\n");
        EXPECT_EQ(again.Status(), 304) << target;
        EXPECT_TRUE(again.Body().empty()) << target;
        const RawAnswer since = RawGet(nginx_->Port(), target, 3000, 15000,
                                       "If-Modified-Since: " + first.Header("last-modified") + "\r\n");
        EXPECT_EQ(since.Status(), 304) << target;
    }
    const std::string request = "GET /getupdate.php?tablenov=ok HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const RawAnswer two = RawExchange(nginx_->Port(), request + request, 1000, 10000);
    size_t answers = 0;
    for (size_t at = 0; (at = two.bytes.find("HTTP/1.1 200 OK", at)) != std::string::npos; ++at)
        ++answers;
    EXPECT_EQ(answers, 2u) << "two answers on one connection";
}

// A copy of the sample publisher folder that a test may change.
void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QFile::copy(from + "/arch.db", to + "/arch.db");
    QFile::setPermissions(to + "/arch.db", QFile::ReadOwner | QFile::WriteOwner);
    for (const char* folder : {"baners", "prices", "update"}) {
        QDirIterator it(from + QLatin1Char('/') + QLatin1String(folder), QDir::Files);
        QDir().mkpath(to + QLatin1Char('/') + QLatin1String(folder));
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), to + QLatin1Char('/') + QLatin1String(folder) + "/" + it.fileName());
        }
    }
}

QStringList Editions(const QString& www) {
    return QDir(www + "/editions").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A new edition replaces the served one while nginx runs, without a reload: the answers follow the
// publisher folder, an unchanged answer keeps its validators, the article mark of the earlier edition
// gets only the newer articles, and the edition before the previous one is removed.
TEST(Publishing, ANewEditionIsServedAfterOneSwap) {
    QTemporaryDir dir;
    const QString root = dir.filePath("publisher"), www = dir.filePath("www"), db = root + "/arch.db";
    CopyFolder(QString::fromStdString(SiteProcess::SampleRoot()), root);
    const int port = NginxProcess::FreePort();
    ASSERT_EQ(PublishEdition(root, www, port), "");
    NginxProcess nginx(port, Include(www));
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    const std::string oldDateupd =
        std::to_string(Number(db, "select max(dateupd) from organizations where lower(cd) = 'y'"));
    EXPECT_EQ(RawGet(port, "/getupdate.php?dateupd=" + oldDateupd).Body().find("<item>"), std::string::npos);
    const std::string offersTag = RawGet(port, "/getupdate.php?tablenedv=ok").Header("etag");
    const std::string organisationsTag = RawGet(port, "/getupdate.php?dateupd=-1").Header("etag");

    Exec(db,
         "INSERT INTO tUpdStat (id, sname, spath, sfile) VALUES (104, 'C0', '61', 'stati2026.7z');"
         "UPDATE organizations SET dateupd = 20991231 WHERE id_org = (SELECT min(id_org) FROM organizations "
         "WHERE cd = 'y');");
    ASSERT_EQ(PublishEdition(root, www, port), "");
    SiteProcess site({}, root.toStdString());
    ASSERT_TRUE(site.Ok()) << site.Error();
    ExpectSameFeeds(port, site.Port(), FeedQueries("20991231", "104"));
    ExpectSameFeeds(port, site.Port(), {"dateupd=" + oldDateupd, "&tablestat=ok&updid=103"});
    const auto newer = ReadFeed(RawGet(port, "/getupdate.php?&tablestat=ok&updid=103").Body());
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_EQ(FieldOf(newer[0], "id"), QStringLiteral("104"));
    EXPECT_EQ(Editions(www).size(), 2u);
    // The offers did not change: the same file, the same validators. The organisations did, at the same
    // size and maybe within the same second: their ETag (second and size, for nginx) changes all the same.
    EXPECT_EQ(RawGet(port, "/getupdate.php?tablenedv=ok", 3000, 15000, "If-None-Match: " + offersTag + "\r\n")
                  .Status(),
              304);
    EXPECT_NE(RawGet(port, "/getupdate.php?dateupd=-1").Header("etag"), organisationsTag);

    ASSERT_EQ(PublishEdition(root, www, port), "");
    const QStringList kept = Editions(www);
    ASSERT_EQ(kept.size(), 2u) << kept.join(' ').toStdString();
    EXPECT_EQ(QFileInfo(www + "/current").symLinkTarget(),
              QFileInfo(www + "/editions/" + kept.last()).absoluteFilePath());
    QFile marks(www + "/current/marks.txt");
    ASSERT_TRUE(marks.open(QIODevice::ReadOnly));
    EXPECT_EQ(marks.readAll(), QByteArray("103\n104\n"));
    EXPECT_EQ(nginx.Log().find("[emerg]"), std::string::npos) << nginx.Log();
}

// A publishing that fails (no database, a table missing, a path nginx would misread) leaves the
// served edition as it was.
TEST(Publishing, AFailedPublishingLeavesTheServedEditionAlone) {
    QTemporaryDir dir;
    const QString root = dir.filePath("publisher"), www = dir.filePath("www");
    EXPECT_NE(PublishEdition(dir.filePath("nothing"), www, 8080), "");
    EXPECT_FALSE(QFileInfo::exists(www + "/current"));
    CopyFolder(QString::fromStdString(SiteProcess::SampleRoot()), root);
    ASSERT_EQ(PublishEdition(root, www, 8080), "");
    EXPECT_NE(PublishEdition(root, dir.filePath("w$w"), 8080), "") << "nginx would read $w as a variable";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("w$w")));
    const QString served = QFileInfo(www + "/current").symLinkTarget();
    Exec(root + "/arch.db", "DROP TABLE tUpdStat;");
    EXPECT_NE(PublishEdition(root, www, 8080), "");
    EXPECT_EQ(QFileInfo(www + "/current").symLinkTarget(), served);
    EXPECT_TRUE(QFileInfo::exists(www + "/current/feeds/3/all.xml"));
}

// A file of the folders that is a link out of its folder is left out, as the development server
// refuses it.
TEST(Publishing, LinksOutOfTheFoldersAreNotPublished) {
    QTemporaryDir dir;
    const QString root = dir.filePath("publisher"), www = dir.filePath("www");
    CopyFolder(QString::fromStdString(SiteProcess::SampleRoot()), root);
    ASSERT_TRUE(QFile::link("../arch.db", root + "/prices/escape.png"));
    ASSERT_TRUE(QFile::link("logo1003.png", root + "/prices/inside.png"));
    ASSERT_EQ(PublishEdition(root, www, 8080), "");
    EXPECT_FALSE(QFileInfo::exists(www + "/current/prices/escape.png"));
    EXPECT_TRUE(QFileInfo(www + "/current/prices/inside.png").isFile());
    EXPECT_FALSE(QFileInfo(www + "/current/prices/inside.png").isSymLink());
}

// The configuration written beside the edition is complete: nginx accepts it and serves the edition
// with it as it is, its pid, logs and temporary files inside the published folder.
TEST(Publishing, TheMainConfigurationServesAsItIs) {
    QTemporaryDir dir;
    const QString www = dir.filePath("www");
    const int port = NginxProcess::FreePort();
    ASSERT_EQ(PublishEdition(QString::fromStdString(SiteProcess::SampleRoot()), www, port), "");
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QString::fromStdString(NginxProcess::Executable()),
                {"-t", "-p", www, "-c", "nginx.conf", "-e", www + "/logs/error.log"});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();

    NginxProcess nginx(port, NginxProcess::Published{www.toStdString()});
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    const RawAnswer feed = RawGet(port, "/getupdate.php?tablenov=ok");
    EXPECT_EQ(feed.Status(), 200);
    EXPECT_NE(feed.Body().find("<update feed=\"4\">"), std::string::npos);
    EXPECT_EQ(RawGet(port, "/prices/nov501.png").Status(), 200);
    EXPECT_TRUE(QFileInfo::exists(www + "/nginx.pid"));
    nginx.End();
    EXPECT_EQ(nginx.Log().find("[emerg]"), std::string::npos) << nginx.Log();
}

} // namespace
