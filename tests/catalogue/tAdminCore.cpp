// Administrator mode without widgets: the section links, the counters, and a tree save killed half way.
#include "CatalogueDb.h"

#include "catalogue/uAdminCounters.h"
#include "catalogue/uEditPrompts.h"
#include "catalogue/uOrgPages.h"
#include "catalogue/uReLinkRazd.h"
#include "catalogue/uTreeSave.h"
#include "database/uCodecs.h"
#include "pages/AppContext.h"
#include "util/uCodePage.h"
#include "util/uLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Answers every yes/no question with yes and records each message shown, so a test can check which
// outcome text appeared.
class RecordingPrompts : public EditPrompts {
public:
    bool InformationYesNo(const QString&) override { return true; }
    void ShowMessage(const QString& text) override { shown << text; }
    QStringList shown;
};

// dir is declared before db, so the temporary folder exists before the catalogue file is created
// inside it.
class AdminCoreTest : public ::testing::Test {
protected:
    AdminCoreTest() : db(dir.filePath(QStringLiteral("arch.db"))) {}
    // Each link reads "section:organisation", ordered by organisation and then section, so the
    // order in which links were inserted does not affect the comparison.
    QStringList Links() {
        auto q = DBCrate(db.Db());
        q->Add(QStringLiteral(
            "SELECT id_razd || ':' || id_org AS link FROM orginrazd ORDER BY id_org, id_razd;"));
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->Field(0);
        return out;
    }
    QTemporaryDir dir;
    CatalogueDb db;
    RecordingPrompts prompts;
};

// Only whole numbers count: "5a" and "7.5" add nothing, so "5a|6|7.5" gives just 6; a repeated
// number such as "3||3" is kept twice.
TEST(RazdelSections, WholeNumbersBetweenBarsMakeSections) {
    const std::pair<const char*, QList<qlonglong>> cases[] = {
        {"|5| 7 |", {5, 7}}, // blanks around a number do no harm; empty pieces add nothing
        {"12", {12}},        {"", {}},         {" | ", {}},
        {"5|x|7", {5, 7}}, // a piece that is no number adds no section, the rest still do
        {"5a|6|7.5", {6}},   {"3||3", {3, 3}},
    };
    for (const auto& [text, sections] : cases)
        EXPECT_EQ(RazdelSections(QString::fromUtf8(text)), sections) << text;
}

// Organisation 1's "|5| 7 |" gives 5 and 7. Hidden organisation 2 is still linked to 7 and 9, its
// "x" skipped. Organisation 3 has no sections, so its old 5:3 link is removed, as is the stale
// 99:1. The row inserted without an id gets no link.
TEST_F(AdminCoreTest, ReLinkRazdRebuildsEveryOrganisationsLinks) {
    db.Org(1, QStringLiteral("Альфа"), {{QStringLiteral("razdel_org"), QStringLiteral("|5| 7 |")}});
    db.Org(2, QStringLiteral("Бета"),
           {{QStringLiteral("razdel_org"), QStringLiteral("7|x|9")},
            {QStringLiteral("cd"), QStringLiteral("n")}});
    db.Org(3, QStringLiteral("Гамма"));
    db.Exec(QStringLiteral("INSERT INTO organizations (name_org, razdel_org) VALUES ('без номера', '5');"));
    db.Link(99, 1);
    db.Link(5, 3);
    ReLinkRazd(db.Db(), prompts, nullptr);
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("Good")});
    EXPECT_EQ(Links(), (QStringList{"5:1", "7:1", "7:2", "9:2"}));
}

// The trigger aborts only the insert for section 666, after the one for 5. The expected 4:1 shows
// that the rebuild is undone as a whole and the failure is written to the log.
TEST_F(AdminCoreTest, ReLinkRazdFailureKeepsTheOldLinksAndIsLogged) {
    const Log log(dir.path() + QLatin1Char('/'), true);
    db.Org(1, QStringLiteral("Альфа"), {{QStringLiteral("razdel_org"), QStringLiteral("5|666")}});
    db.Link(4, 1);
    db.Exec(QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON orginrazd WHEN NEW.id_razd = 666 "
                           "BEGIN SELECT RAISE(ABORT, 'no room'); END;"));
    ReLinkRazd(db.Db(), prompts, &log);
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("Noo")});
    EXPECT_EQ(Links(), QStringList{QStringLiteral("4:1")});
    QFile file(log.Folder() + Log::FileName(QDate::currentDate()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cp1251::Decode(file.readAll()).contains(QStringLiteral(" : /Proc_error no room\r\n")));

    // Nothing is left open: the next rebuild goes through.
    db.Exec(QStringLiteral("DROP TRIGGER fail;"));
    // With the trigger dropped, this second rebuild succeeds, which shows that the failed run left
    // no transaction open.
    ReLinkRazd(db.Db(), prompts, &log);
    EXPECT_EQ(Links(), (QStringList{"5:1", "666:1"}));
}

// Four organisations: 3 are not hidden, 3 have a link (1, 2 and 4), and 2 are both linked and
// visible (1 and 4). Organisation 4 has two links but counts once, so organisations are counted,
// not links.
TEST_F(AdminCoreTest, CountersCountAndAHideShowsAtTheNextTick) {
    db.Org(1, QStringLiteral("Альфа"));
    db.Org(2, QStringLiteral("Бета"), {{QStringLiteral("cd"), QStringLiteral("n")}});
    db.Org(3, QStringLiteral("Гамма"));
    db.Org(4, QStringLiteral("Дельта"));
    for (int id : {1, 2, 4})
        db.Link(5, id);
    db.Link(7, 4);
    AdminCounters counters;
    // While bAdminINFOkeyt is false the tick returns an empty optional and queries nothing.
    EXPECT_FALSE(counters.TimerINOadminTimer(db.Db())); // outside administrator mode
    counters.bAdminINFOkeyt = true;
    const std::array<QString, 4> before = {
        QStringLiteral("Количество всего: 4"), QStringLiteral("Количество разрешонных на cd: 3"),
        QStringLiteral("Количество соответсвий с разделом: 3"),
        QStringLiteral("Количество соответсвий с разделом и раз. на cd: 2")};
    EXPECT_EQ(counters.TimerINOadminTimer(db.Db()), before);
    EXPECT_TRUE(counters.bAdminINFOkeyt);

    AppContext ctx;
    ctx.db = &db.Db();
    ctx.adminMode = true;
    OrgPages pages(ctx, {});
    // Hiding organisation 4 lowers the visible count from 3 to 2, and the linked-and-visible count
    // from 2 to 1.
    ASSERT_TRUE(pages.SetOrgVisible(QStringLiteral("4"), false));
    const auto after = counters.TimerINOadminTimer(db.Db());
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)[1], QStringLiteral("Количество разрешонных на cd: 2"));
    EXPECT_EQ((*after)[3], QStringLiteral("Количество соответсвий с разделом и раз. на cd: 1"));

    // A change made through another connection (the SQL console's) counts as well.
    Connection console;
    console.SetDatabase(dir.filePath(QStringLiteral("arch.db")));
    auto q = DBCrate(console);
    q->Add(QStringLiteral("DELETE FROM organizations WHERE id_org = 3;"));
    q->ExecSQL();
    EXPECT_EQ((*counters.TimerINOadminTimer(db.Db()))[0], QStringLiteral("Количество всего: 3"));
}

// With orginrazd dropped the count query throws DbError, yet bAdminINFOkeyt stays true, so the
// next tick tries again.
TEST_F(AdminCoreTest, FailingCountLeavesTheCountersRunning) {
    AdminCounters counters;
    counters.bAdminINFOkeyt = true;
    db.Exec(QStringLiteral("DROP TABLE orginrazd;"));
    EXPECT_THROW(counters.TimerINOadminTimer(db.Db()), DbError);
    EXPECT_TRUE(counters.bAdminINFOkeyt);
}

TEST_F(AdminCoreTest, TickDoesNotWaitForADatabaseLockedByAnotherConnection) {
    db.Org(1, QStringLiteral("Альфа"));
    AdminCounters counters;
    counters.bAdminINFOkeyt = true;
    // The SQL console's connection writes with the database locked; the window's timer ticks meanwhile.
    Connection console;
    console.SetDatabase(dir.filePath(QStringLiteral("arch.db")));
    console.Connect();
    ASSERT_EQ(sqlite3_exec(console.Handle(), "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(counters.TimerINOadminTimer(db.Db()), DbError);
    // The tick must fail quickly, not sit through the ordinary busy wait that other queries use.
    EXPECT_LT(waited.elapsed(), 4000) << "well before the 5 s a query waits for a locked database";
    EXPECT_TRUE(counters.bAdminINFOkeyt);
    ASSERT_EQ(sqlite3_exec(console.Handle(), "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ((*counters.TimerINOadminTimer(db.Db()))[0], QStringLiteral("Количество всего: 1"));

    // The window's other queries still wait for a lock of the moment.
    ASSERT_EQ(sqlite3_exec(console.Handle(), "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The helper thread releases the exclusive lock after 300 ms. Open succeeding then shows that
    // an ordinary query still waits out a short lock.
    std::unique_ptr<QThread> release(QThread::create([&console] {
        QThread::msleep(300);
        sqlite3_exec(console.Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
    }));
    release->start();
    auto q = DBCrate(db.Db());
    q->Add(QStringLiteral("select count(*) as n from organizations;"));
    EXPECT_NO_THROW(q->Open());
    EXPECT_EQ(q->Field(0), QStringLiteral("1"));
    release->wait();
}

// ---- A save killed half way ---------------------------------------------------------------------

const char kChildVariable[] = "VELOMAR_SAVE_KILL_CHILD";

// Tree `variant` of the kill test: 40 localities of 60 sections each, captions marked with the variant.
std::vector<SavedNode> KillTree(int variant) {
    std::vector<SavedNode> nodes;
    for (int city = 0; city < 40; ++city) {
        nodes.push_back({QStringLiteral("Город %1-%2").arg(variant).arg(city), 0, city, QString(), 0, 60});
        for (int s = 0; s < 60; ++s)
            nodes.push_back(
                {QStringLiteral("Раздел %1-%2").arg(variant).arg(s), 1, 100 + s, QString(), 1, 0});
    }
    return nodes;
}

class KillTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

// The parent starts this same test program as a child, which rewrites the tree table over and
// over. The parent kills it at a random moment, then checks that the table holds exactly one of
// the two whole trees.
TEST_F(KillTest, SaveKilledAtAnyMomentLeavesOneWholeTree) {
    const QString path = dir.filePath(QStringLiteral("arch.db"));
    {
        CatalogueDb db(path);
        WriteTreeTable(db.Db(), QStringLiteral("tvCatalogORG"), SaveTreeLevel(KillTree(0)));
    }
    // The rows each variant's save should leave behind, built the same way the child builds them.
    const std::vector<TreeTableRow> trees[2] = {SaveTreeLevel(KillTree(0)), SaveTreeLevel(KillTree(1))};

    int killedMidSave = 0;
    QElapsedTimer clock;
    clock.start();
    // At most 12 rounds and 6 s in all. At least 3 rounds run unless time runs out, and after
    // those the loop stops once 2 kills have landed mid-save.
    for (int round = 0; round < 12 && (round < 3 || killedMidSave < 2) && clock.elapsed() < 6000; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted(5000));
        // The child says "saving" once its first save has begun; then it saves without a pause.
        ASSERT_TRUE(child.waitForReadyRead(5000)) << child.readAllStandardError().toStdString();
        // bounded(5, 120) excludes its upper end, so the child is killed 5 to 119 ms after it
        // reports it is saving.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(5000));
        // A "-journal" file left beside the database shows that the kill came in the middle of a
        // write transaction.
        if (QFile::exists(path + QStringLiteral("-journal")))
            ++killedMidSave;

        // The next connection rolls an interrupted transaction back.
        Connection connection;
        connection.SetDatabase(path);
        auto q = DBCrate(connection);
        q->Add(QStringLiteral("SELECT Name, Imag, Kode, stat, v, tag FROM tvCatalogORG;"));
        q->Open();
        std::vector<TreeTableRow> rows;
        for (; !q->Eof(); q->Next()) {
            ASSERT_EQ(q->FieldByName(QStringLiteral("v")), QStringLiteral("1"));
            const QString tag = q->FieldByName(QStringLiteral("tag"));
            // The last field is computed from the code rather than read from the table, in the
            // same form that SaveTreeLevel gives.
            rows.push_back({q->Field(0), q->Field(1).toInt(), q->Field(2).toInt(), q->Field(3).toInt(), tag,
                            q->Field(2).toInt() < 0});
        }
        // A mix of rows from both trees, or a partial tree, fails here.
        EXPECT_TRUE(rows == trees[0] || rows == trees[1])
            << "round " << round << ": " << rows.size() << " rows";
    }
    EXPECT_GE(killedMidSave, 1);
    RecordProperty("killed_mid_save", killedMidSave);
}

} // namespace

// The child of the kill test: saves the two trees in turn into the database at path until it is killed.
int RunSaveKillChild() {
    // Without the variable this is an ordinary test run, and -1 tells main to run the tests.
    const QString path = qEnvironmentVariable(kChildVariable);
    if (path.isEmpty())
        return -1;
    Connection connection;
    connection.SetDatabase(path);
    const std::vector<TreeTableRow> trees[2] = {SaveTreeLevel(KillTree(0)), SaveTreeLevel(KillTree(1))};
    // The line is flushed at once so that the parent's waitForReadyRead returns before the saving
    // loop starts.
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    // i starts at 1, so the first save writes tree 1 over the parent's tree 0, and each later save
    // changes the whole table. The loop never returns; only the kill ends it.
    for (int i = 1;; ++i)
        WriteTreeTable(connection, QStringLiteral("tvCatalogORG"), trees[i % 2]);
}
