// Feed bodies built straight from small publisher databases, and the site's option parsing.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Faults.h"
#include "Feeds.h"
#include "SiteClient.h"
#include "support/SiteProcess.h"

namespace {

using publisher::Feed;
using publisher::FeedRequest;
using publisher::FeedSource;

// Fixture that gives each test its own arch.db in a temporary folder; tests build the tables with
// Exec and read feed bodies back through FeedSource over the same path.
class FeedDb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Only the path is set here; sqlite3_open in the first Exec creates the file, so a test
        // that never calls Exec leaves arch.db absent.
        path_ = dir_.filePath(QStringLiteral("arch.db"));
    }
    // Opens and closes the database on every call, so the SQL is committed and on disk before any
    // FeedSource reads it; the ASSERT inside returns only from Exec, not from the test.
    void Exec(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        // sqlite3_free accepts a null pointer, so this runs whether or not sqlite3_exec set an
        // error message.
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Parses the whole body FeedSource builds for FEED with VALUE (empty by default) into one
    // FeedItem of name and value pairs per item.
    std::vector<FeedItem> Items(Feed feed, const QString& value = {}) {
        return ReadFeed(FeedSource(path_).Body(FeedRequest{feed, value}).toStdString());
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(FeedDb, OrganisationsLeadWithTheNumberAndTheBannerFlagAndLeaveNullsOut) {
    // Columns declared in an order where the import would miss the links and the banner.
    Exec("CREATE TABLE organizations (razdel_org TEXT, baner_name_org TEXT, name_org TEXT, baner_org TEXT, "
         "id_org INTEGER, dateupd INTEGER, cd TEXT);"
         "INSERT INTO organizations VALUES ('101|102', 'ban7', 'Первая', 'y', 7, 20260101, 'y');"
         "INSERT INTO organizations VALUES (NULL, NULL, 'Вторая', NULL, 8, NULL, 'Y');");
    // "-1" is the value an administrator's program sends for the whole feed.
    const auto items = Items(Feed::Organizations, QStringLiteral("-1"));
    ASSERT_EQ(items.size(), 2u);
    const FeedItem& first = items[0];
    // All seven columns of the first row are non-NULL; id_org and baner_org lead, and the rest
    // keep their declared order, so razdel_org comes third and baner_name_org fourth.
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0], std::make_pair(QStringLiteral("id_org"), QStringLiteral("7")));
    EXPECT_EQ(first[1], std::make_pair(QStringLiteral("baner_org"), QStringLiteral("y")));
    EXPECT_EQ(first[2].first, QStringLiteral("razdel_org"));
    EXPECT_EQ(first[3].first, QStringLiteral("baner_name_org"));
    const FeedItem& second = items[1];
    // Of the second row only name_org, id_org and cd are non-NULL, hence three fields.
    ASSERT_EQ(second.size(), 3u) << "NULL columns are left out";
    EXPECT_EQ(FieldOf(second, QStringLiteral("name_org")), QStringLiteral("Вторая"));
}

// The newest dateupd that a client holds (of the published rows, the only ones it gets) means nothing
// new; any other value gets every published organisation, also one above the newest: the site lost
// rows the client still has.
TEST_F(FeedDb, OrganisationsAreSentUnlessTheClientHoldsTheNewest) {
    // Rows 1 to 3 are published (cd 'y' or 'Y'); row 4 is 'n' and row 5 has a NULL cd, so neither
    // counts, even though both carry the highest dateupd.
    Exec("CREATE TABLE organizations (id_org INTEGER, dateupd INTEGER, cd TEXT);"
         "INSERT INTO organizations VALUES (1, 20250101, 'y'), (2, 20260110, 'Y'), (3, NULL, 'y'), "
         "(4, 20270101, 'n'), (5, 20270102, NULL);");
    struct Case {
        const char* value;
        size_t items;
    };
    // Only the exact text "20260110" gets nothing: "020260110" and " 20260110" are numerically
    // equal but still get all three rows, and "20270101" is above the newest published value yet
    // gets all three too.
    for (const Case c :
         {Case{"-1", 3}, Case{"1", 3}, Case{"20260109", 3}, Case{"20260110", 0}, Case{"020260110", 3},
          Case{" 20260110", 3}, Case{"20270101", 3}, Case{"20991231", 3}, Case{"", 3}, Case{"abc", 3}})
        EXPECT_EQ(Items(Feed::Organizations, QLatin1String(c.value)).size(), c.items) << c.value;
    // The newest dateupd is taken over published rows only, so row 4's 20270101 is ignored.
    EXPECT_EQ(FeedSource(path_).NewestDateupd(), QStringLiteral("20260110"));
    const auto ids = Items(Feed::Organizations, QStringLiteral("-1"));
    for (const FeedItem& item : ids)
        EXPECT_NE(FieldOf(item, QStringLiteral("cd")), QStringLiteral("n"));
    Exec("DELETE FROM organizations;");
    // With no rows there is no newest dateupd at all, not an empty string.
    EXPECT_FALSE(FeedSource(path_).NewestDateupd());
    EXPECT_TRUE(Items(Feed::Organizations, QStringLiteral("1")).empty());
    // No items still yields a non-empty body, the feed's wrapper around zero items.
    EXPECT_FALSE(FeedSource(path_).Body({Feed::Organizations, QStringLiteral("1")}).isEmpty());
}

// A closing tag inside a value is written with a space after "</", so "</el>" becomes "</ el>";
// opening tags such as <b> and the CR LF pair pass through unchanged.
TEST_F(FeedDb, ClosingTagsInsideAValueDoNotBreakTheFeed) {
    Exec("CREATE TABLE tNovdomlist (id INTEGER, sinfo TEXT, stel TEXT);"
         "INSERT INTO tNovdomlist VALUES (1, 'до </el> и после </item> конец', '1-2-3');"
         "INSERT INTO tNovdomlist VALUES (2, 'строка' || char(13) || char(10) || 'вторая <b>жирно</b>', "
         "'4-5-6');");
    const auto items = Items(Feed::NewBuildings);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(FieldOf(items[0], QStringLiteral("sinfo")), QStringLiteral("до </ el> и после </ item> конец"));
    EXPECT_EQ(FieldOf(items[0], QStringLiteral("stel")), QStringLiteral("1-2-3"));
    EXPECT_EQ(FieldOf(items[1], QStringLiteral("sinfo")), QStringLiteral("строка\r\nвторая <b>жирно</b>"));
}

TEST_F(FeedDb, MissingTablesAndFilesAreErrors) {
    Exec("CREATE TABLE organizations (id_org INTEGER, dateupd INTEGER);");
    // organizations exists but tUpdStat does not, so the articles feed throws instead of answering
    // with no items.
    EXPECT_THROW(FeedSource(path_).Body({Feed::Articles, QStringLiteral("-1")}), publisher::FeedError);
    EXPECT_THROW(FeedSource(path_).Body({Feed::RealEstate, {}}), publisher::FeedError);
    // A database file that does not exist is also an error, so FeedSource does not create an empty
    // one.
    EXPECT_THROW(FeedSource(dir_.filePath(QStringLiteral("none.db"))).Body({Feed::Organizations, {}}),
                 publisher::FeedError);
}

TEST(FeedQuery, MarksAreDigitsOnly) {
    for (const char* mark : {"0", "1", "20260110", "123456789012345678"})
        EXPECT_TRUE(publisher::IsMark(QLatin1String(mark))) << mark;
    // Eighteen digits are accepted and nineteen refused; signs, spaces, exponents and path
    // characters are refused too.
    for (const char* other : {"", "-1", " 1", "1 ", "+1", "1e3", "1234567890123456789", "../1", "1/2"})
        EXPECT_FALSE(publisher::IsMark(QLatin1String(other))) << other;
}

TEST(FeedQuery, RecognisesTheFourRequests) {
    const auto feedOf = [](QMap<QString, QString> params) { return publisher::RecogniseFeed(params); };
    EXPECT_EQ(feedOf({{"dateupd", "20250101"}})->value, QStringLiteral("20250101"));
    EXPECT_EQ(feedOf({{"tablenedv", "ok"}})->feed, Feed::RealEstate);
    const auto articles = feedOf({{"tablestat", "ok"}, {"updid", "5"}});
    ASSERT_TRUE(articles);
    EXPECT_EQ(articles->feed, Feed::Articles);
    EXPECT_EQ(articles->value, QStringLiteral("5"));
    EXPECT_EQ(feedOf({{"tablenov", "ok"}})->feed, Feed::NewBuildings);
    EXPECT_FALSE(feedOf({}));
    // updid alone does not mean the articles feed; tablestat=ok must be present with it.
    EXPECT_FALSE(feedOf({{"updid", "5"}}));
}

TEST(SiteOptions, FaultValues) {
    struct Case {
        const char* text;
        bool ok;
        publisher::FaultMode mode;
        size_t bytes;
    };
    using M = publisher::FaultMode;
    // A bare "trickle" defaults to 16 bytes; "close-after" needs a count, of which 0 is allowed,
    // while "trickle:0" is refused, and "redirect" is accepted only as "redirect:host".
    for (const Case& c : {Case{"refuse", true, M::Refuse, 0},
                          Case{"close-after:0", true, M::CloseAfter, 0},
                          Case{"close-after:1500", true, M::CloseAfter, 1500},
                          Case{"trickle", true, M::Trickle, 16},
                          Case{"trickle:3", true, M::Trickle, 3},
                          Case{"stall-middle", true, M::StallMiddle, 0},
                          Case{"close-after", false, M::None, 0},
                          Case{"close-after:-1", false, M::None, 0},
                          Case{"trickle:0", false, M::None, 0},
                          Case{"refuse:1", false, M::None, 0},
                          Case{"explode", false, M::None, 0},
                          Case{"gzip-cut", true, M::GzipCut, 0},
                          Case{"gzip-cut:70", true, M::GzipCut, 70},
                          Case{"gzip-short", true, M::GzipShort, 0},
                          Case{"items-cut", true, M::ItemsCut, 0},
                          Case{"unknown-column", true, M::UnknownColumn, 0},
                          Case{"lone-item", true, M::LoneItem, 0},
                          Case{"error-items", true, M::ErrorItems, 0},
                          Case{"endless", true, M::Endless, 0},
                          Case{"brotli", true, M::Brotli, 0},
                          Case{"redirect:host", true, M::Redirect, 0},
                          Case{"redirect", false, M::None, 0},
                          Case{"redirect:elsewhere", false, M::None, 0},
                          Case{"endless:1", false, M::None, 0}}) {
        publisher::Faults f;
        EXPECT_EQ(publisher::ParseFault(c.text, f), c.ok) << c.text;
        // On a refused text the Faults are left unchecked; only accepted texts are compared.
        if (c.ok) {
            EXPECT_EQ(f.mode, c.mode) << c.text;
            EXPECT_EQ(f.bytes, c.bytes) << c.text;
        }
    }
}

TEST(SiteOptions, WrongCommandLinesEndTheSiteWithoutAnAddress) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--fault", "explode"}, {"--archive", "zip"}, {"--port", "70000"}, {"--unknown"}}) {
        // Each of these command lines must make the site end without reporting an address.
        SiteProcess site(args);
        EXPECT_FALSE(site.Ok()) << args.front();
    }
    // A publisher folder that does not exist is refused as well.
    SiteProcess missing({}, "/nonexistent/publisher");
    EXPECT_FALSE(missing.Ok());
}

} // namespace
