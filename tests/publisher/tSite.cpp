// velomar-site over the sample publisher folder, through loopback HTTP: the four feeds, the files and
// the faults on demand.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "SiteClient.h"
#include "database/uCodecs.h"
#include "support/SiteProcess.h"

namespace {

// Reads a file below the sample publisher folder whole. A file that cannot be opened yields the
// text "<missing>" instead of an empty string, so a failed comparison against a served body names
// the missing file.
std::string SiteFile(const std::string& relative) {
    QFile file(QString::fromStdString(SiteProcess::SampleRoot() + "/" + relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

// One number from the sample publisher's database.
long long Count(const char* sql) {
    // The result stays -1 if the database will not open, the statement will not prepare, or the
    // statement gives no row. Checks such as ASSERT_GT(total, 100) then fail instead of passing on
    // a zero.
    sqlite3* db = nullptr;
    long long n = -1;
    if (sqlite3_open_v2((SiteProcess::SampleRoot() + "/arch.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        // sqlite3_finalize accepts a null statement, so this runs even when prepare failed.
        sqlite3_finalize(stmt);
    }
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed whatever
    // the open returned; closing a null handle does nothing.
    sqlite3_close(db);
    return n;
}

// Takes one named field from each item, in feed order. Tests can then compare ids as an ordered
// list or look one up with Contains.
std::vector<QString> Column(const std::vector<FeedItem>& items, const QString& name) {
    std::vector<QString> values;
    for (const FeedItem& item : items)
        values.push_back(FieldOf(item, name));
    return values;
}

bool Contains(const std::vector<QString>& values, const QString& v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// Starts one SiteProcess for the whole suite in SetUpTestSuite and shares it through the static
// site_. Every TEST_F here talks to that same server, so no test may rely on server state left by
// another.
class SampleSite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site_ = new SiteProcess();
        ASSERT_TRUE(site_->Ok()) << site_->Error();
    }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    // Sends a raw request for target to the shared server's port.
    static RawAnswer Get(const std::string& target) { return RawGet(site_->Port(), target); }
    // Asks /getupdate.php with the query, expects 200 and a non-empty body, and parses the items
    // with ReadFeed. These are EXPECTs, not ASSERTs, so a failing answer is still parsed, normally
    // into no items.
    static std::vector<FeedItem> Feed(const std::string& query) {
        const RawAnswer a = Get("/getupdate.php" + query);
        EXPECT_EQ(a.Status(), 200) << query;
        EXPECT_FALSE(a.Body().empty()) << "a feed answer is never empty: " << query;
        return ReadFeed(a.Body());
    }
    static SiteProcess* site_;
};
SiteProcess* SampleSite::site_ = nullptr;

TEST_F(SampleSite, OrganisationsFeedSendsThePublishedOnesUnlessTheClientHoldsTheNewest) {
    // Published organisations are those whose cd is 'y' in any letter case. newest is the largest
    // dateupd among them.
    const long long total = Count("select count(*) from organizations where lower(cd) = 'y'");
    const QString newest =
        QString::number(Count("select max(dateupd) from organizations where lower(cd) = 'y'"));
    ASSERT_GT(total, 100);
    // The sample must also hold unpublished rows, or the publish filter would go untested.
    ASSERT_LT(total, Count("select count(*) from organizations")) << "the sample hides some";
    // Every mark other than the exact newest gets the whole published set. That includes a mark
    // larger than the newest: a newest of 20250601 becomes 202506011.
    for (const std::string& value :
         std::vector<std::string>{"-1", "1", "20250101", "", (newest + QLatin1Char('1')).toStdString()}) {
        const auto items = Feed("?dateupd=" + value);
        ASSERT_EQ(static_cast<long long>(items.size()), total) << "dateupd=" << value;
        // Every item's first field must be id_org.
        for (const FeedItem& item : items)
            ASSERT_EQ(item.front().first, QStringLiteral("id_org"))
                << "the number leads, for the section links";
    }
    // Only a mark equal to the newest dateupd gives a non-empty answer with no item in it.
    const RawAnswer a = Get("/getupdate.php?dateupd=" + newest.toStdString());
    EXPECT_EQ(a.Status(), 200);
    EXPECT_FALSE(a.Body().empty()) << "nothing new is an answer, not an empty body";
    EXPECT_EQ(a.Body().find("<item>"), std::string::npos) << newest.toStdString();
}

// 2001 is only in the new edition and 5 only in the old one. So the presence of 2001 and the
// absence of 5 show the feed reads the new edition.
TEST_F(SampleSite, OrganisationsFeedCarriesTheNewEdition) {
    const auto items = Feed("?dateupd=-1");
    const auto ids = Column(items, QStringLiteral("id_org"));
    EXPECT_TRUE(Contains(ids, QStringLiteral("2001"))); // added
    EXPECT_FALSE(Contains(ids, QStringLiteral("5")));   // removed
    for (const FeedItem& item : items) {
        if (FieldOf(item, QStringLiteral("id_org")) == QLatin1String("2001")) {
            EXPECT_EQ(FieldOf(item, QStringLiteral("short_name_org")), QStringLiteral("Обь-Фасад"));
            EXPECT_EQ(FieldOf(item, QStringLiteral("razdel_org")), QStringLiteral("107 | 106 |"));
            EXPECT_EQ(FieldOf(item, QStringLiteral("baner_org")), QStringLiteral("y"));
            EXPECT_EQ(FieldOf(item, QStringLiteral("baner_name_org")), QStringLiteral("ban_obfasad"));
            EXPECT_EQ(FieldOf(item, QStringLiteral("logo_org_file_name")),
                      QStringLiteral("logo_obfasad.png"));
            // The banner flag comes before the banner's name: the import acts on the name only then.
            qsizetype flag = -1, name = -1;
            // Records where each of the two fields sits in the item's field order. An index stays
            // -1 when its field does not occur.
            for (qsizetype i = 0; i < static_cast<qsizetype>(item.size()); ++i) {
                if (item[i].first == QLatin1String("baner_org"))
                    flag = i;
                if (item[i].first == QLatin1String("baner_name_org"))
                    name = i;
            }
            EXPECT_LT(flag, name);
        }
        if (FieldOf(item, QStringLiteral("id_org")) == QLatin1String("2")) {
            EXPECT_EQ(FieldOf(item, QStringLiteral("baner_name_org")), QStringLiteral("ban_pelmorin2026"));
        }
    }
    // Every banner and logo the feed names is on the site.
    for (const FeedItem& item : items) {
        // A banner flagged 'y' must be served from /baners/ under its name plus ".gif".
        if (FieldOf(item, QStringLiteral("baner_org")) == QLatin1String("y")) {
            EXPECT_EQ(Get("/baners/" + FieldOf(item, QStringLiteral("baner_name_org")).toStdString() + ".gif")
                          .Status(),
                      200);
        }
        const QString logo = FieldOf(item, QStringLiteral("logo_org_file_name")).trimmed();
        // Logos are fetched from /prices/ by their file name. Blank names and the "<absent>"
        // placeholder are skipped.
        if (!logo.isEmpty() && logo != QLatin1String("<absent>")) {
            EXPECT_EQ(Get("/prices/" + logo.toStdString()).Status(), 200) << logo.toStdString();
        }
    }
}

// For Cyrillic text the Windows-1251 bytes and the UTF-8 bytes differ. Finding the first in the
// body and not the second shows the body really is in that encoding, and not only labelled so in
// content-type.
TEST_F(SampleSite, FeedBodiesAreWindows1251) {
    const RawAnswer a = Get("/getupdate.php?dateupd=-1");
    EXPECT_NE(a.Header("content-type").find("windows-1251"), std::string::npos);
    EXPECT_NE(a.Body().find(cp1251::Encode(QStringLiteral("Обь-Фасад")).toStdString()), std::string::npos);
    EXPECT_EQ(a.Body().find(QStringLiteral("Обь-Фасад").toUtf8().toStdString()), std::string::npos);
}

TEST_F(SampleSite, ArticlesFeedSendsTheArticlesAboveTheNumber) {
    struct Case {
        std::string updid;
        std::vector<QString> ids;
    };
    // updid sends the articles whose id is strictly above it. For example, 101 gives 102 and 103,
    // and 103 gives none. -1, 1 and an empty value give all three. Feed still expects a non-empty
    // body for 103.
    for (const Case& c : {Case{"-1", {"101", "102", "103"}}, Case{"1", {"101", "102", "103"}},
                          Case{"101", {"102", "103"}}, Case{"103", {}}, Case{"", {"101", "102", "103"}}}) {
        const auto items = Feed("?&tablestat=ok&updid=" + c.updid);
        EXPECT_EQ(Column(items, QStringLiteral("id")), c.ids) << "updid=" << c.updid;
    }
    const auto items = Feed("?&tablestat=ok&updid=-1");
    ASSERT_EQ(items.size(), 3u);
    const FeedItem& first = items.front();
    // sname and spath travel hex-encoded and are decoded with hextostr.
    EXPECT_EQ(hextostr(FieldOf(first, QStringLiteral("sname"))),
              QStringLiteral("Новые своды правил 2026 года для малоэтажного строительства"));
    // The first article's path uses backslashes and the last one's uses forward slashes. The feed
    // passes each form through as the database holds it.
    EXPECT_EQ(hextostr(FieldOf(first, QStringLiteral("spath"))),
              QStringLiteral("info\\stati\\normy2026.htm"));
    EXPECT_EQ(FieldOf(first, QStringLiteral("sfile")), QStringLiteral("stati2026.7z"));
    EXPECT_EQ(hextostr(FieldOf(items.back(), QStringLiteral("spath"))),
              QStringLiteral("info/stati/fibrocement.htm"));
    // sfile names an archive that /update/ serves byte for byte as the sample file.
    EXPECT_EQ(Get("/update/stati2026.7z").Body(), SiteFile("update/stati2026.7z"));
}

TEST_F(SampleSite, RealEstateAndNewBuildingFeedsSendEveryRow) {
    const auto offers = Feed("?tablenedv=ok");
    // These two feeds take no mark and no publish filter. Their item counts equal the row counts
    // of their tables.
    EXPECT_EQ(static_cast<long long>(offers.size()), Count("select count(*) from jos_db2_dom_list"));
    EXPECT_TRUE(Contains(Column(offers, QStringLiteral("id")), QStringLiteral("3001")));
    EXPECT_EQ(FieldOf(offers.front(), QStringLiteral("visibledom")), QStringLiteral("1"));

    const auto projects = Feed("?tablenov=ok");
    EXPECT_EQ(static_cast<long long>(projects.size()), Count("select count(*) from tNovdomlist"));
    EXPECT_TRUE(Contains(Column(projects, QStringLiteral("id")), QStringLiteral("501")));
    // The new-building project's image is served from /prices/.
    EXPECT_EQ(Get("/prices/nov501.png").Status(), 200);
}

TEST_F(SampleSite, OtherQueriesAndPagesAreRefused) {
    // A feed query with no known key, any other page, and the root all get a status of at least
    // 400 and no items.
    for (const std::string target : {"/getupdate.php", "/getupdate.php?table=ok", "/index.php", "/"}) {
        const RawAnswer a = Get(target);
        EXPECT_GE(a.Status(), 400) << target;
        EXPECT_EQ(a.Body().find("<item>"), std::string::npos) << target;
    }
    // The 400 page repeats the request as HTML-escaped text. The raw <b> must be absent and its
    // escaped form present.
    const RawAnswer echo = Get("/getupdate.php?x=%3Cscript%3E<b>");
    EXPECT_EQ(echo.Status(), 400);
    EXPECT_EQ(echo.Body().find("<b>"), std::string::npos) << "the request is shown as text: " << echo.Body();
    EXPECT_NE(echo.Body().find("&lt;b&gt;"), std::string::npos) << echo.Body();
}

TEST_F(SampleSite, ServesTheFileFoldersAndNothingOutside) {
    // Each of the three file folders serves its files byte-identical to the sample.
    for (const std::string file :
         {"baners/ban_obfasad.gif", "prices/logo_obfasad.png", "update/stati2026.7z"}) {
        const RawAnswer a = Get("/" + file);
        EXPECT_EQ(a.Status(), 200) << file;
        EXPECT_EQ(a.Body(), SiteFile(file)) << file;
    }
    // The database itself is refused. So are ".." steps, plain or percent-encoded (%2e, %2f, %5c),
    // a folder listing, an unknown file, the faults folder directly or by a detour, and a doubled
    // slash. Each answers 404. No body may contain the SQLite file header.
    for (const std::string target :
         {"/arch.db", "/prices/../arch.db", "/update/%2e%2e/arch.db", "/prices/..%2farch.db", "/prices/",
          "/prices/nosuch.png", "/faults/dotdot.7z", "/update/../faults/dotdot.7z", "/prices/.%2e/arch.db",
          "/prices/%5c..%5carch.db", "/prices//etc/passwd"}) {
        const RawAnswer a = Get(target);
        EXPECT_EQ(a.Status(), 404) << target;
        EXPECT_EQ(a.Body().find("SQLite format"), std::string::npos) << target;
    }
}

// Builds a bare site root whose prices folder holds a real file and four links. One is a relative
// link up to a secret outside the folder, one an absolute link to /etc/passwd, one a link to the
// parent directory, and one a link to a file inside the folder.
TEST(SiteFiles, LinksOutOfTheFolderAreNotFollowed) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("prices/sub"));
    QFile secret(root.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    QFile inside(root.filePath(QStringLiteral("prices/sub/price.txt")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("price");
    inside.close();
    ASSERT_TRUE(
        QFile::link(QStringLiteral("../secret.txt"), root.filePath(QStringLiteral("prices/out.txt"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), root.filePath(QStringLiteral("prices/passwd"))));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), root.filePath(QStringLiteral("prices/up"))));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("sub/price.txt"), root.filePath(QStringLiteral("prices/near.txt"))));

    // Empty arguments and a root of its own. The root has no arch.db.
    SiteProcess site({}, root.path().toStdString());
    ASSERT_TRUE(site.Ok()) << site.Error();
    EXPECT_EQ(RawGet(site.Port(), "/prices/sub/price.txt").Body(), "price");
    EXPECT_EQ(RawGet(site.Port(), "/prices/near.txt").Body(), "price")
        << "a link inside the folder is served";
    // The three links that lead out of prices answer 404, and so does the subfolder named as a
    // file.
    for (const std::string target :
         {"/prices/out.txt", "/prices/passwd", "/prices/up/secret.txt", "/prices/sub"})
        EXPECT_EQ(RawGet(site.Port(), target).Status(), 404) << target;
    // Without arch.db the feeds answer an error page, and the files are still served.
    const RawAnswer feed = RawGet(site.Port(), "/getupdate.php?dateupd=1");
    // The feed answers 500 with no items, while the files above were still served.
    EXPECT_EQ(feed.Status(), 500);
    EXPECT_EQ(feed.Body().find("<item>"), std::string::npos);
}

// --- Faults on demand ------------------------------------------------------------------------------

const std::string kFeed1 = "/getupdate.php?dateupd=-1";

TEST(SiteFaults, RefuseBindsAPortThatTakesNoConnection) {
    SiteProcess site({"--fault", "refuse"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    // Three attempts in a row; none of them connects.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(RawGet(site.Port(), kFeed1, 500, 2000).connected);
}

TEST(SiteFaults, CloseAfterSendsThatManyBytesOfTheBody) {
    SiteProcess site({"--fault", "close-after:100"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    // Status 200 with exactly 100 body bytes before the server closes. The content-length header
    // still states the full size.
    const RawAnswer a = RawGet(site.Port(), kFeed1);
    EXPECT_EQ(a.Status(), 200);
    EXPECT_TRUE(a.closedByServer);
    EXPECT_EQ(a.Body().size(), 100u);
    EXPECT_GT(std::stoul(a.Header("content-length")), 100u) << "the headers promise the whole body";
}

TEST(SiteFaults, StallBeforeSendsNothingAndEndsWithTheServer) {
    auto site = std::make_unique<SiteProcess>(std::vector<std::string>{"--fault", "stall-before"});
    ASSERT_TRUE(site->Ok()) << site->Error();
    // The client connects, receives nothing, and stops waiting on its own before the server ever
    // closes.
    const RawAnswer a = RawGet(site->Port(), kFeed1, 400, 400);
    EXPECT_TRUE(a.connected);
    EXPECT_TRUE(a.bytes.empty());
    EXPECT_FALSE(a.closedByServer);
    // Destroying the SiteProcess here ends the server while the stalled request is still open.
    site.reset(); // a stalled answer must not hold up the end of the server
}

TEST(SiteFaults, StallBeforeAnswersAfterTheStall) {
    // --stall-ms shortens the stall to 300 ms. After it, the whole articles feed of three items
    // arrives, so the request takes at least 300 ms.
    SiteProcess site({"--fault", "stall-before", "--stall-ms", "300"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    const RawAnswer a = RawGet(site.Port(), "/getupdate.php?&tablestat=ok&updid=-1");
    EXPECT_EQ(ReadFeed(a.Body()).size(), 3u);
    EXPECT_GE(a.elapsed.count(), 300);
}

TEST(SiteFaults, StallMiddleSendsHalfTheBodyThenNothing) {
    SiteProcess site({"--fault", "stall-middle"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    // The quiet spell that ends the read must outlast a busy machine's pauses, or half the body is not
    // all in yet; the stall itself is ten minutes.
    const RawAnswer a = RawGet(site.Port(), kFeed1, 2000, 8000);
    ASSERT_TRUE(a.HeadersComplete());
    EXPECT_FALSE(a.closedByServer);
    // The body is exactly half the announced length, rounded down: 1001 gives 500. The server
    // keeps the connection open.
    EXPECT_EQ(a.Body().size(), std::stoul(a.Header("content-length")) / 2);
}

TEST(SiteFaults, Status500AnswersAnHtmlErrorPage) {
    SiteProcess site({"--fault", "status-500"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    // The fault applies to feeds and files alike. Both get an HTML error page with no items.
    for (const std::string& target : {kFeed1, std::string("/baners/ban_obfasad.gif")}) {
        const RawAnswer a = RawGet(site.Port(), target);
        EXPECT_EQ(a.Status(), 500) << target;
        EXPECT_NE(a.Header("content-type").find("text/html"), std::string::npos);
        EXPECT_NE(a.Body().find("<html>"), std::string::npos);
        EXPECT_EQ(a.Body().find("<item>"), std::string::npos);
    }
}

TEST(SiteFaults, EmptyAnswers200WithoutABody) {
    SiteProcess site({"--fault", "empty"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    const RawAnswer a = RawGet(site.Port(), kFeed1);
    // A 200 whose content-length is 0 and whose body is empty.
    EXPECT_EQ(a.Status(), 200);
    EXPECT_EQ(a.Header("content-length"), "0");
    EXPECT_TRUE(a.Body().empty());
}

TEST(SiteFaults, TrickleSendsTheWholeBodySlowly) {
    // trickle:64 with --trickle-ms 20 sends the file in 64-byte pieces, 20 ms apart.
    SiteProcess site({"--fault", "trickle:64", "--trickle-ms", "20"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    const std::string file = SiteFile("update/stati2026.7z");
    const RawAnswer a = RawGet(site.Port(), "/update/stati2026.7z");
    EXPECT_EQ(a.Body(), file);
    // The lower bound allows one gap less than the number of whole pieces. A 6400-byte file gives
    // 100 pieces, so at least 99 × 20 = 1980 ms.
    EXPECT_GE(a.elapsed.count(), static_cast<long long>((file.size() / 64 - 1) * 20));
}

TEST(SiteFaults, FaultOnTouchesOnlyTheMatchingRequests) {
    // With --fault-on tablestat, only the articles feed gets the 500. The new-building feed and
    // the archive download still answer 200.
    SiteProcess site({"--fault", "status-500", "--fault-on", "tablestat"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    EXPECT_EQ(RawGet(site.Port(), "/getupdate.php?&tablestat=ok&updid=-1").Status(), 500);
    EXPECT_EQ(RawGet(site.Port(), "/getupdate.php?tablenov=ok").Status(), 200);
    EXPECT_EQ(RawGet(site.Port(), "/update/stati2026.7z").Status(), 200);
}

// The members of an archive as the archiver lists them ("Path = ..." and "Attributes = ..." lines).
QString ArchiveListing(const std::string& bytes) {
    // Writes the bytes to a.7z in a temporary folder and lists it with "7zz l -slt". It waits up
    // to 30 s and returns the standard output. The result is empty if the file cannot be written
    // or the tool gives no output, and the contains checks then fail.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.7z")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QByteArray::fromStdString(bytes));
    file.close();
    QProcess p;
    p.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), file.fileName()});
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

TEST(SiteFaults, HostileArchivesReplaceTheArticleArchive) {
    struct Case {
        const char* kind;
        const char* member; // a line of the listing that makes the archive hostile
    };
    // Each kind serves faults/<kind>.7z in place of the article archive. The listing must show the
    // hostile member and also the harmless stati/fault_ok.htm.
    for (const Case& c : {Case{"dotdot", "Path = ../escape_dotdot.htm"}, Case{"absolute", "Path = /"},
                          Case{"symlink", "Attributes = A lrwx"}}) {
        SiteProcess site({"--archive", c.kind});
        ASSERT_TRUE(site.Ok()) << site.Error();
        const RawAnswer a = RawGet(site.Port(), "/update/stati2026.7z");
        EXPECT_EQ(a.Status(), 200) << c.kind;
        EXPECT_EQ(a.Body(), SiteFile(std::string("faults/") + c.kind + ".7z")) << c.kind;
        const QString listing = ArchiveListing(a.Body());
        EXPECT_TRUE(listing.contains(QLatin1String(c.member))) << c.kind << "\n" << listing.toStdString();
        EXPECT_TRUE(listing.contains(QLatin1String("Path = stati/fault_ok.htm"))) << c.kind;
        // Other files are still served normally while a hostile archive is in place.
        EXPECT_EQ(RawGet(site.Port(), "/prices/logo_obfasad.png").Body(),
                  SiteFile("prices/logo_obfasad.png"));
    }
}

TEST(SiteFaults, BrokenArchiveIsTheFirstHalfOfTheArchive) {
    SiteProcess site({"--archive", "broken"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    const std::string whole = SiteFile("update/stati2026.7z");
    const RawAnswer a = RawGet(site.Port(), "/update/stati2026.7z");
    EXPECT_EQ(a.Status(), 200);
    // The body is the first size/2 bytes of the real archive. content-length matches it, so the
    // transfer itself ends complete.
    EXPECT_EQ(a.Body(), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(std::stoul(a.Header("content-length")), whole.size() / 2) << "complete as a download";
}

} // namespace
