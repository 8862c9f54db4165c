// The four imports against real SQLite files.

#include "UpdaterFixture.h"

#include "updater/uFeedRequest.h"
#include "updater/uUpdateTexts.h"

using namespace updtest;

namespace {

// Collects each queued download's local path in queue order, so a test can compare the whole
// download list with one expected list.
QStringList Paths(const ImportResult& r) {
    QStringList out;
    for (const Download& d : r.downloads)
        out << d.localPath;
    return out;
}

// Empty subclasses of DbTest that only group the tests under their own names; every test shares
// DbTest's connection_, sink_, Exec and Rows.
class OrganizationsImport : public DbTest {};
class WholeTableImport : public DbTest {};
class ArticlesImport : public DbTest {};
class FeedParameters : public DbTest {};

} // namespace

TEST_F(OrganizationsImport, LinksBannersLogosQuotesAndPublication) {
    // Row 99 and its link to section 1 are the old catalogue; the expected rows below show that
    // neither survives, so this import replaces both tables instead of merging into them.
    Exec("insert into organizations(id_org, name_org) values (99, 'old');"
         "insert into orginrazd(id_razd, id_org) values (1, 99);");
    // Item 1 sends cd "n", yet every stored row reads "y", so the import sets cd itself. Item 1
    // also gives id_org before razdel_org, while item 2 gives it after.
    const QByteArray body =
        Item({{"name_org", "ООО \"Дом' и сад\""},
              {"id_org", "1"},
              {"razdel_org", " 3 | 5|7 |"},
              {"baner_org", "y"},
              {"baner_name_org", "ban1"},
              {"logo_org_file_name", "logos\\l1.png"},
              {"cd", "n"}}) +
        Item({{"razdel_org", "4"}, {"id_org", "2"}, {"baner_org", "Y"}, {"baner_name_org", "ban2"}}) +
        Item(
            {{"id_org", "3"}, {"baner_name_org", "ban3"}, {"baner_org", "y"}, {"logo_org_file_name", "  "}}) +
        Item({{"id_org", "4"},
              {"baner_org", "y"},
              {"baner_name_org", "../evil"},
              {"logo_org_file_name", "/etc/passwd"}});
    // Section text " 3 | 5|7 |" is split on '|', trimmed, and its empty last piece dropped, which
    // gives integer links 3, 5 and 7 for organisation 1.
    const ImportResult r = ImportOrganizations(connection_, body, sink_);

    EXPECT_TRUE(r.committed) << r.error.toStdString();
    EXPECT_EQ(r.itemsRead, 4);
    EXPECT_EQ(r.itemsStored, 4);
    EXPECT_EQ(Rows("select id_org, name_org, cd from organizations order by id_org"),
              QStringList({"1|ООО \"Дом' и сад\"|y", "2||y", "3||y", "4||y"}));
    // id_org before razdel_org: three links; the other order: none.
    EXPECT_EQ(Rows("select id_razd, id_org, typeof(id_razd) from orginrazd order by id_razd"),
              QStringList({"3|1|integer", "5|1|integer", "7|1|integer"}));
    // Banner only for "y" given before the name; names leaving their folder are refused and logged.
    EXPECT_EQ(Paths(r), QStringList({"banners/ban1.gif", "prices/logos/l1.png"}));
    // The remote banner folder is spelled "baners" while the local one is "banners"; both
    // spellings are pinned here.
    EXPECT_EQ(r.downloads[0].remotePath, "/baners/ban1.gif");
    EXPECT_EQ(sink_.lines.first(), updtext::Processing(1));
    EXPECT_TRUE(sink_.lines.contains(updtext::FileNameRefused(1, "../evil")));
    EXPECT_TRUE(sink_.lines.contains(updtext::FileNameRefused(1, "/etc/passwd")));
    EXPECT_EQ(sink_.lines.mid(sink_.lines.size() - 2),
              QStringList({updtext::Loaded(1), updtext::Downloading(1)}));
    // The gauge reports exactly nine values, from 3 through 4 to 5, so adding or removing a
    // progress step fails this test.
    ASSERT_EQ(sink_.gauges.size(), 9u);
    EXPECT_EQ(sink_.gauges.front(), 3);
    EXPECT_EQ(sink_.gauges[1], 4);
    EXPECT_EQ(sink_.gauges.back(), 5);
}

// Five items, three lost: stored 2 + skipped 3 = 5.
TEST_F(OrganizationsImport, AFailingItemIsLostAndTheOthersGoOn) {
    // A unique id makes the second item with id 1 fail; an unknown column and a section that is no
    // number lose their items too; every loss is logged.
    Exec("create unique index org_unique on organizations(id_org);");
    const QByteArray body = Item({{"id_org", "1"}, {"razdel_org", "10"}, {"name_org", "first"}}) +
                            Item({{"id_org", "1"}, {"razdel_org", "11"}, {"name_org", "dup"}}) +
                            Item({{"id_org", "2"}, {"no_such_column", "x"}}) +
                            Item({{"id_org", "3"}, {"razdel_org", "1; drop table organizations"}}) +
                            Item({{"id_org", "4"}, {"name_org", "last"}});
    // The organisations table still holds rows afterwards, so item 4's section text was refused as
    // a number and never ran as a statement.
    const ImportResult r = ImportOrganizations(connection_, body, sink_);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.itemsStored, 2);
    EXPECT_EQ(r.itemsSkipped, 3);
    EXPECT_EQ(Rows("select id_org, name_org from organizations order by id_org"),
              QStringList({"1|first", "4|last"}));
    // The failed item's section link went with it.
    EXPECT_EQ(Rows("select id_razd, id_org from orginrazd"), QStringList({"10|1"}));
    // Each of the three losses writes its own skipped-item line for feed 1, and the unknown
    // column's name appears in exactly one of them.
    EXPECT_EQ(sink_.lines.filter("Запись пропущена. [1]").size(), 3);
    EXPECT_EQ(sink_.lines.filter("no_such_column").size(), 1);
}

// Without a unique index, the import does not merge items that share an id, so both rows for id 5
// are stored.
TEST_F(OrganizationsImport, DuplicateIdsWithoutAConstraintGiveTwoRows) {
    const ImportResult r = ImportOrganizations(
        connection_, Item({{"id_org", "5"}, {"name_org", "a"}}) + Item({{"id_org", "5"}, {"name_org", "b"}}),
        sink_);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(Rows("select count(*) from organizations where id_org = \"5\""), QStringList({"2"}));
}

TEST_F(OrganizationsImport, AFailedImportKeepsTheOldCatalogueWhole) {
    Exec("insert into organizations(id_org, name_org) values (99, 'old');"
         "insert into orginrazd(id_razd, id_org) values (1, 99);");
    // Dropping orginrazd makes writing the links fail, which forces the whole import to roll back.
    Exec("drop table orginrazd;");
    const ImportResult r = ImportOrganizations(connection_, Item({{"id_org", "1"}}), sink_);
    EXPECT_FALSE(r.committed);
    // A rolled-back import queues no downloads and never logs Loaded; its last line is the error
    // text for feed 1.
    EXPECT_TRUE(r.downloads.empty());
    EXPECT_EQ(Rows("select id_org, name_org from organizations"), QStringList({"99|old"}));
    EXPECT_TRUE(sink_.lines.last().startsWith("Ошибка загрузки в базу, данные не изменены. [1]"));
    EXPECT_FALSE(sink_.lines.contains(updtext::Loaded(1)));
    // No transaction stays open: the next statement commits on its own.
    Exec("insert into organizations(id_org) values (100);");
    EXPECT_EQ(Rows("select count(*) from organizations"), QStringList({"2"}));
}

// The connection's read-only flag does not stop the import from writing.
TEST_F(OrganizationsImport, ReadOnlyFlagOfTheConnectionDoesNotBlockIt) {
    connection_.SetReadOnly(true);
    EXPECT_TRUE(ImportOrganizations(connection_, Item({{"id_org", "1"}}), sink_).committed);
    EXPECT_EQ(Rows("select id_org, cd from organizations"), QStringList({"1|y"}));
}

// Feed 2 replaces jos_db2_dom_list wholesale, so the old row with id 1 and price 5 is gone
// afterwards.
TEST_F(WholeTableImport, RealtyReplacesTheTableAndKeepsQuotesAndNumbers) {
    Exec("insert into jos_db2_dom_list(id, price) values (1, 5);");
    const QByteArray body = Item({{"coment", "it's"}, {"id", "10"}, {"price", "150"}}) +
                            Item({{"id", "11"}, {"price", "90"}, {"sulica", "Красный проспект"}});
    const ImportResult r = ImportRealty(connection_, body, sink_);
    EXPECT_TRUE(r.committed);
    EXPECT_TRUE(r.downloads.empty());
    // Ordering by price puts 90 before 150; text comparison would put "150" first, so prices are
    // stored as numbers. The apostrophe in "it's" is stored unchanged.
    EXPECT_EQ(Rows("select id, price, coment, sulica from jos_db2_dom_list order by price"),
              QStringList({"11|90||Красный проспект", "10|150|it's|"}));
    EXPECT_EQ(Rows("select id from jos_db2_dom_list where price >= 100"), QStringList({"10"}));
    // No downloads means no Downloading line; the log is only Processing and Loaded, and the gauge
    // ends at 10.
    EXPECT_EQ(sink_.lines, QStringList({updtext::Processing(2), updtext::Loaded(2)}));
    EXPECT_EQ(sink_.gauges.back(), 10);
}

// Unlike organisations, a whole-table feed does not skip items: item 2 of three has an unknown
// column, the import does not commit, and its error names that column.
TEST_F(WholeTableImport, TheFirstFailingItemEndsTheImportAndTheOldTableStays) {
    Exec("insert into jos_db2_dom_list(id) values (1);"
         "insert into tNovdomlist(id, sname) values (7, 'old');");
    const QByteArray bad = Item({{"id", "2"}}) + Item({{"id", "3"}, {"bogus", "x"}}) + Item({{"id", "4"}});
    const ImportResult realty = ImportRealty(connection_, bad, sink_);
    EXPECT_FALSE(realty.committed);
    EXPECT_TRUE(realty.error.contains("bogus"));
    EXPECT_EQ(Rows("select id from jos_db2_dom_list"), QStringList({"1"}));
    // The same body sent to feed 4 keeps the old tNovdomlist row (7, 'old').
    const ImportResult nov = ImportNewBuildings(connection_, bad, sink_);
    EXPECT_FALSE(nov.committed);
    EXPECT_EQ(Rows("select id, sname from tNovdomlist"), QStringList({"7|old"}));
}

// Index definitions are read from sqlite_master before the import, after a committed import, and
// after a failed one, and must be identical each time.
TEST_F(WholeTableImport, TheTablesIndexesAreTheSameAfterAnImportAndAfterAFailedOne) {
    const QString indexes = "select name, sql from sqlite_master where type = 'index' and "
                            "tbl_name = 'jos_db2_dom_list' order by name";
    const QStringList before = Rows(indexes);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(ImportRealty(connection_, Item({{"id", "2"}, {"price", "7"}}), sink_).committed);
    EXPECT_EQ(Rows(indexes), before);
    EXPECT_EQ(Rows("pragma integrity_check"), QStringList({"ok"}));
    ASSERT_FALSE(ImportRealty(connection_, Item({{"id", "3"}}) + Item({{"bogus", "x"}}), sink_).committed);
    EXPECT_EQ(Rows(indexes), before);
    // The failed second import leaves the row from the committed first one, id 2.
    EXPECT_EQ(Rows("select id from jos_db2_dom_list"), QStringList({"2"}));
}

// "SImage" and "simage" both fill the same column, so field names match it whatever their case.
TEST_F(WholeTableImport, NewBuildingValuesAreCleanedAndPicturesListed) {
    const QByteArray body = Item({{"id", "1"},
                                  {"semail", " mailto:info@dom.ru\r\n"},
                                  {"sname", "ЖК \"Берег'\""},
                                  {"SImage", " pic\\1.jpg "}}) +
                            Item({{"id", "2"}, {"simage", "  "}}) +
                            Item({{"id", "3"}, {"simage", "C:\\x.jpg"}});
    const ImportResult r = ImportNewBuildings(connection_, body, sink_);
    EXPECT_TRUE(r.committed);
    // The e-mail loses its spaces, line break and "mailto:" prefix. The picture name is trimmed
    // but keeps its backslash, and a blank picture is stored empty.
    EXPECT_EQ(Rows("select id, semail, sname, simage from tNovdomlist order by id"),
              QStringList({"1|info@dom.ru|ЖК \"Берег'\"|pic\\1.jpg", "2|||", "3|||C:\\x.jpg"}));
    // Only "pic\1.jpg" becomes a download, with its backslash turned into '/' under "prices/". The
    // "C:\x.jpg" name is stored but refused and logged for feed 4.
    EXPECT_EQ(Paths(r), QStringList({"prices/pic/1.jpg"}));
    EXPECT_TRUE(sink_.lines.contains(updtext::FileNameRefused(4, "C:\\x.jpg")));
    // The diagnostic statement keeps the field name as the item spelled it ("SImage") and quotes
    // every value, including the id.
    EXPECT_TRUE(
        sink_.diag.contains("insert into tNovdomlist(id, semail, sname, SImage) values ('1', 'info@dom.ru'"));
    EXPECT_EQ(sink_.gauges.back(), 7);
    EXPECT_EQ(sink_.lines.last(), updtext::Downloading(4));
}

// Rows named AA and BB already exist. Incoming items replace rows by Name: the old AA row (v=1)
// goes, and BB stays.
TEST_F(ArticlesImport, ReplacesByNameAppendsAndListsArchives) {
    Exec("insert into tvINFO(Name, Imag, Kode, stat, v, tag) values ('AA', 0, 0, 0, 1, 'x');"
         "insert into tvINFO(Name, Imag, Kode, stat, v, tag) values ('BB', 0, 0, 0, 2, 'y');");
    const QByteArray body =
        Item({{"id", "30"}, {"sname", "AA"}, {"spath", "info/st/a.htm"}, {"sfile", "a.7z"}}) +
        Item({{"id", "31"}, {"sname", "AA"}, {"spath", "info/st/b.htm"}, {"sfile", " "}}) +
        Item({{"id", "32"}, {"sname", "it's"}, {"spath", "c"}, {"sfile", "sub\\c.7z"}}) +
        Item({{"id", "33"}, {"sname", "CC"}, {"sfile", "skipped.7z"}});
    // Item 4 has no spath, so it is skipped with a logged reason and is left out of the delete
    // list.
    const ImportResult r = ImportArticles(connection_, body, sink_);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.itemsSkipped, 1);
    // New rows get Imag 0, Kode 0 and stat -1, and v holds the item's id as an integer. tag is
    // spath with '/' turned into '\'.
    EXPECT_EQ(Rows("select Name, Imag, Kode, stat, v, typeof(v), tag from tvINFO order by rowid"),
              QStringList({"BB|0|0|0|2|integer|y", "AA|0|0|-1|30|integer|info\\st\\a.htm",
                           "AA|0|0|-1|31|integer|info\\st\\b.htm", "it's|0|0|-1|32|integer|c"}));
    // A blank sfile queues nothing. "sub\c.7z" becomes "info/sub/c.7z" locally, and remote
    // archives are fetched from "/update/".
    EXPECT_EQ(Paths(r), QStringList({"info/a.7z", "info/sub/c.7z"}));
    EXPECT_EQ(r.ArchiveCount(), 2);
    EXPECT_EQ(r.downloads[0].remotePath, "/update/a.7z");
    EXPECT_TRUE(sink_.lines.contains(updtext::ItemSkipped(3, "нет поля spath")));
    // The delete statement lists names as sent: the repeated 'AA' stays, and the apostrophe is
    // doubled for SQL.
    EXPECT_TRUE(sink_.diag.contains("delete from tvINFO where name in ('AA', 'AA', 'it''s');"));
    EXPECT_EQ(sink_.gauges.back(), 5);
}

// With true both values are always "-1", even after rows exist. With false they are the largest
// dateupd and v.
TEST_F(FeedParameters, DateUpdAndUpdId) {
    EXPECT_EQ(GetDateUpd(connection_, true), "-1");
    EXPECT_EQ(GetUpdId(connection_, true), "-1");
    // Empty tables give "1", but a table whose only dateupd is NULL gives "", so these two cases
    // differ.
    EXPECT_EQ(GetDateUpd(connection_, false), "1"); // empty tables
    EXPECT_EQ(GetUpdId(connection_, false), "1");
    Exec("insert into organizations(id_org, dateupd) values (1, 20240105), (2, 20250101), (3, NULL);"
         "insert into tvINFO(Name, v) values ('a', 7), ('b', 12);");
    // The NULL dateupd is passed over, and 20250101 is the largest of the rest.
    EXPECT_EQ(GetDateUpd(connection_, false), "20250101");
    EXPECT_EQ(GetUpdId(connection_, false), "12");
    EXPECT_EQ(GetDateUpd(connection_, true), "-1");
    Exec("delete from organizations; insert into organizations(id_org, dateupd) values (1, NULL);");
    EXPECT_EQ(GetDateUpd(connection_, false), ""); // the largest is NULL
    Exec("drop table tvINFO;");
    // A failing query falls back to "1", like empty tables.
    EXPECT_EQ(GetUpdId(connection_, false), "1"); // a failing query
}

TEST(FeedRequests, TextsAndOutcomes) {
    // Each feed number has its own query text; only feeds 1 and 3 carry the passed value.
    EXPECT_EQ(FeedRequest(1, "20250101"), "/getupdate.php?dateupd=20250101");
    EXPECT_EQ(FeedRequest(2), "/getupdate.php?tablenedv=ok");
    EXPECT_EQ(FeedRequest(3, "-1"), "/getupdate.php?&tablestat=ok&updid=-1");
    EXPECT_EQ(FeedRequest(4), "/getupdate.php?tablenov=ok");
    // Feed 1's text has no space before the bracket and feed 3's has one; both are pinned as they
    // are.
    EXPECT_EQ(updtext::Requested(1), "Загрузка...[1]");
    EXPECT_EQ(updtext::Requested(3), "Загрузка... [3]");
    // Cases: no answer fails even with items, and an empty answer fails. The "<item>" match is
    // case-sensitive and needs no closing tag.
    struct Case {
        bool answered;
        QByteArray body;
        FeedOutcome want;
    } cases[] = {
        {false, "<item></item>", FeedOutcome::Failed},
        {true, "", FeedOutcome::Failed},
        {true, "<html>error</html>", FeedOutcome::NoItems},
        {true, "<ITEM></ITEM>", FeedOutcome::NoItems},
        {true, "x<item>", FeedOutcome::Import},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFeedAnswer(c.answered, c.body), c.want) << c.body.constData();
}

// Banner names may use either slash and may hold ".." inside a name. Blank names, absolute paths,
// drive letters, ".." path steps and line breaks are refused.
TEST(FeedFileNames, OnlyNamesInsideTheirFolder) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.gif", true},       {"sub\\b.png", true}, {"sub/b.png", true}, {"a..b.png", true},
        {"", false},           {"   ", false},       {"/abs.gif", false}, {"\\abs.gif", false},
        {"..\\up.gif", false}, {"a/../b", false},    {"C:x.gif", false},  {"c:\\w\\x.gif", false},
        {"a\nb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedFileAccepted(DownloadKind::Banner, QString::fromUtf8(c.name)), c.safe) << c.name;
    // A backslash becomes a folder separator, and ".gif" is added to banner names.
    EXPECT_EQ(MakeDownload(DownloadKind::Banner, "a\\b").localPath, "banners/a/b.gif");
}

// Logos and pictures are shown in the panes: only names of pictures are downloaded, so a feed cannot
// plant a page as a "logo". Banners always get ".gif"; archives are pages.
TEST(FeedFileNames, LogosAndPicturesMustBeNamedAsPictures) {
    // The picture check ignores case ("logo.GIF"). It looks at the last extension only, so
    // "evil.gif.html" is refused, and the path rules still apply.
    for (const DownloadKind kind : {DownloadKind::Logo, DownloadKind::Picture}) {
        EXPECT_TRUE(FeedFileAccepted(kind, "logo.GIF"));
        EXPECT_TRUE(FeedFileAccepted(kind, "sub/photo.jpeg"));
        EXPECT_FALSE(FeedFileAccepted(kind, "evil.htm"));
        EXPECT_FALSE(FeedFileAccepted(kind, "evil.svg"));
        EXPECT_FALSE(FeedFileAccepted(kind, "evil.gif.html"));
        EXPECT_FALSE(FeedFileAccepted(kind, "../evil.gif"));
    }
    // A banner name needs no extension, and an archive name is accepted as a ".7z".
    EXPECT_TRUE(FeedFileAccepted(DownloadKind::Banner, "top"));
    EXPECT_TRUE(FeedFileAccepted(DownloadKind::Archive, "stati.7z"));
}

// The explicit length 39 keeps the zero byte and the text after it; a plain C string would end at
// "id".
TEST_F(WholeTableImport, ANameHoldingAZeroByteIsNoPairOfColumns) {
    const QByteArray body =
        Item({{"id", "1"}, {"price", "2"}}) + QByteArray("<item><el name=\"id\0price\">3</el></item>", 39);
    // The zero-byte name matches no column, so this whole-table import fails at that item and
    // names the missing column.
    const ImportResult r = ImportRealty(connection_, body, sink_);
    EXPECT_FALSE(r.committed);
    EXPECT_TRUE(r.error.contains("нет столбца"));
}

// Every item lost: the lost ones are named and summed up, and the import, which stored nothing, fails
// and keeps the old catalogue.
TEST_F(OrganizationsImport, ManyLostItemsAreNamedUpToAHundredAndSummedUp) {
    Exec("insert into organizations(id_org, name_org) values (99, 'old');");
    QByteArray body;
    // All 150 items carry the unknown column "nope", so every one is lost.
    for (int i = 0; i < 150; ++i)
        body += Item({{"id_org", QString::number(i)}, {"nope", "x"}});
    const ImportResult r = ImportOrganizations(connection_, body, sink_);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(r.itemsSkipped, 150);
    // Only the first 100 losses get their own line; the other 150 - 100 = 50 are summed in one
    // SkippedMore line.
    EXPECT_EQ(sink_.lines.filter("Запись пропущена. [1]").size(), 100);
    EXPECT_TRUE(sink_.lines.contains(updtext::SkippedMore(1, 50)));
    EXPECT_EQ(
        sink_.lines.last(),
        updtext::ImportFailed(1, QStringLiteral("ни одна запись не сохранена (прочитано записей: 150)")));
    EXPECT_EQ(Rows("select id_org, name_org from organizations"), QStringList({"99|old"}));
}

// A body with "<item>" whose items are all unusable changes no table, in any feed.
TEST_F(DbTest, AnImportThatStoresNothingChangesNothing) {
    Exec("insert into organizations(id_org, name_org) values (99, 'old');"
         "insert into orginrazd(id_razd, id_org) values (1, 99);"
         "insert into jos_db2_dom_list(id) values (5);"
         "insert into tNovdomlist(id) values (6);"
         "insert into tvINFO(Name, Imag, Kode, stat, v, tag) values ('AA', 0, 0, 0, 1, 'x');");
    // One row of five values covers all five tables, so a single comparison shows whether any feed
    // changed anything.
    const QString all = QStringLiteral("select (select group_concat(id_org) from organizations), "
                                       "(select count(*) from orginrazd), (select group_concat(id) from "
                                       "jos_db2_dom_list), (select group_concat(id) from tNovdomlist), "
                                       "(select group_concat(Name) from tvINFO)");
    const QStringList before = Rows(all);
    const struct {
        const char* what;
        QByteArray body;
    } bodies[] = {
        {"the only item cut short", "<item><el name=\"id\">1</el><el name=\"id_org\">1</el>"},
        {"a lone <item> in garbage", "<html>Site maintenance <item> back soon</html>"},
        {"items without fields", "<item></item><item></item>"},
    };
    // Three bodies times four feeds make twelve runs. The log is cleared before each run, so the
    // Loaded check looks only at that run.
    for (const auto& b : bodies) {
        for (int feed = 1; feed <= 4; ++feed) {
            sink_.lines.clear();
            const ImportResult r = RunImport(feed, connection_, b.body, sink_);
            EXPECT_FALSE(r.committed) << b.what << " " << feed;
            EXPECT_TRUE(r.downloads.empty());
            EXPECT_FALSE(sink_.lines.contains(updtext::Loaded(feed))) << b.what << " " << feed;
            EXPECT_EQ(Rows(all), before) << b.what << " " << feed;
        }
    }
}

// The third item has no closing tag. It is neither counted in itemsRead nor stored.
TEST_F(OrganizationsImport, ATruncatedLastItemIsDropped) {
    const QByteArray body =
        Item({{"id_org", "1"}}) + Item({{"id_org", "2"}}) + "<item><el name=\"id_org\">3</el>";
    const ImportResult r = ImportOrganizations(connection_, body, sink_);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.itemsRead, 2);
    EXPECT_EQ(Rows("select id_org from organizations order by id_org"), QStringList({"1", "2"}));
}

TEST_F(OrganizationsImport, FailuresInLargeFeedsLoseOnlyTheirOwnItems) {
    // Items are written in groups; a group with a failing item is written again item by item.
    Exec("create unique index org_unique on organizations(id_org);");
    QByteArray body;
    for (int i = 1; i <= 600; ++i) {
        // Items at i = 300 and 550 reuse id 7. Item 7 comes first and is stored, so only these two
        // clash with the unique index.
        const int id = (i == 300 || i == 550) ? 7 : i; // two more organisations with the number 7
        body += Item(
            {{"id_org", QString::number(id)}, {"razdel_org", QStringLiteral("%1|%2").arg(i).arg(i + 1000)}});
    }
    const ImportResult r = ImportOrganizations(connection_, body, sink_);
    EXPECT_TRUE(r.committed);
    // 600 - 2 = 598 stored. Each stored item has two links, 598 * 2 = 1196. The lost items'
    // sections (300/1300 and 550/1550) are absent.
    EXPECT_EQ(r.itemsStored, 598);
    EXPECT_EQ(r.itemsSkipped, 2);
    EXPECT_EQ(Rows("select count(*), count(distinct id_org) from organizations"), QStringList({"598|598"}));
    EXPECT_EQ(Rows("select count(*) from orginrazd where id_razd in (300, 550, 1300, 1550)"),
              QStringList({"0"}));
    EXPECT_EQ(Rows("select count(*) from orginrazd"), QStringList({"1196"}));
    // Each lost item is logged once and names "id_org 7".
    EXPECT_EQ(sink_.lines.filter("id_org 7:").size(), 2);
}
