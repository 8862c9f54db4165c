// The import worker: one import at a time on a thread of its own, reports as signals on the owner's
// thread, a cancelled import rolled back.

#include "UpdaterFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "updater/uImportWorker.h"
#include "updater/uUpdateTexts.h"

using namespace updtest;

namespace {

// Builds n realty items with ids 1..n and prices i % 900, so prices run from 0 to 899 and repeat.
QByteArray Offers(int n) {
    QByteArray body;
    for (int i = 1; i <= n; ++i)
        body += Item({{"id", QString::number(i)}, {"price", QString::number(i % 900)}, {"sulica", "Ленина"}});
    return body;
}

class ImportWorkerTest : public DbTest {
protected:
    // Row -1 marks the old table, so any result that still holds it was rolled back. The fixture
    // connection is closed because the worker opens the file from path_ itself.
    void SetUp() override {
        DbTest::SetUp();
        Exec("insert into jos_db2_dom_list(id) values (-1);");
        connection_.Disconnect();
    }
    // Runs the event loop until the worker reports finished (at most 20 s).
    ImportResult Wait(ImportWorker& worker) {
        // If the 20-second timer fires first, the loop quits and the default-constructed result is
        // returned.
        ImportResult result;
        QEventLoop loop;
        QObject::connect(&worker, &ImportWorker::finished, &loop, [&](const ImportResult& r) {
            result = r;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }

    // QCoreApplication takes argc by reference, so these members are declared before app_: they
    // are built first and outlive it.
    int argc_ = 1;
    char name_[16] = "updater_tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

} // namespace

TEST_F(ImportWorkerTest, RunsOnItsOwnThreadAndRefusesASecondStart) {
    ImportWorker worker;
    QStringList lines;
    std::vector<int> gauges;
    // The check inside the handler shows that logLine arrives on the application's thread, not on
    // the worker's.
    QObject::connect(&worker, &ImportWorker::logLine, [&](const QString& l) {
        EXPECT_EQ(QThread::currentThread(), app_.thread());
        lines << l;
    });
    QObject::connect(&worker, &ImportWorker::gaugeChanged, [&](int g) { gauges.push_back(g); });
    ASSERT_TRUE(worker.Start(2, path_, Offers(20000)));
    EXPECT_TRUE(worker.Running());
    // A second Start while the first import runs returns false.
    EXPECT_FALSE(worker.Start(2, path_, Offers(1)));
    const ImportResult r = Wait(worker);
    EXPECT_FALSE(worker.Running());
    EXPECT_TRUE(r.committed) << r.error.toStdString();
    EXPECT_EQ(r.itemsStored, 20000);
    EXPECT_EQ(lines, QStringList({updtext::Processing(2), updtext::Loaded(2)}));
    ASSERT_FALSE(gauges.empty());
    EXPECT_EQ(gauges.back(), 10);
    // min(id) = 1 shows that the marker row -1 was replaced.
    EXPECT_EQ(Rows("select count(*), min(id) from jos_db2_dom_list"), QStringList({"20000|1"}));
    // A finished worker takes the next import.
    ASSERT_TRUE(worker.Start(2, path_, Offers(3)));
    EXPECT_TRUE(Wait(worker).committed);
    EXPECT_EQ(Rows("select count(*) from jos_db2_dom_list"), QStringList({"3"}));
}

TEST_F(ImportWorkerTest, ACancelledImportKeepsTheOldRows) {
    ImportWorker worker;
    ASSERT_TRUE(worker.Start(2, path_, Offers(50000)));
    // Cancel right after Start: the import does not commit, and only the marker row remains.
    worker.Cancel();
    const ImportResult r = Wait(worker);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(Rows("select id from jos_db2_dom_list"), QStringList({"-1"}));
}

TEST_F(ImportWorkerTest, AMissingDatabaseIsReportedNotThrown) {
    ImportWorker worker;
    QStringList lines;
    QObject::connect(&worker, &ImportWorker::logLine, [&](const QString& l) { lines << l; });
    // An import against a missing file ends in a result and an error log line, not in an
    // exception.
    ASSERT_TRUE(worker.Start(1, dir_.filePath("missing.db"), Item({{"id_org", "1"}})));
    const ImportResult r = Wait(worker);
    EXPECT_FALSE(r.committed);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("Ошибка загрузки в базу, данные не изменены. [1]"));
}

TEST_F(ImportWorkerTest, DestroyingARunningWorkerStopsItsImport) {
    {
        // The worker goes out of scope while running. Afterwards only the marker row remains, so
        // its import was stopped and rolled back.
        ImportWorker worker;
        ASSERT_TRUE(worker.Start(2, path_, Offers(50000)));
    }
    EXPECT_EQ(Rows("select id from jos_db2_dom_list"), QStringList({"-1"}));
}
