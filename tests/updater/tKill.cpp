// A child process imports a large organisation feed and is killed with SIGKILL at twenty moments
// spread over its run; after each kill the database is intact and holds exactly the old or exactly
// the new catalogue.

#include "UpdaterFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Gives posix_spawn the test's own environment for the child.
extern char** environ;

using namespace updtest;

namespace {

constexpr int kKills = 20;

// Counts and sums that tell the old catalogue from the new one and from any mixture of the two.
QString Fingerprint(Connection& c) {
    auto q = DBCrate(c);
    q->Add("select (select count(*) || ',' || total(id_org) || ',' || total(length(name_org)) || ',' || "
           "sum(cd = 'y') || ',' || min(name_org) || ',' || max(name_org) from organizations) || ';' || "
           "(select count(*) || ',' || total(id_razd * 3 + id_org) from orginrazd)");
    q->Open();
    return q->Field(0);
}

// Returns the first row of SQLite's check, which is "ok" for a healthy file.
QString IntegrityCheck(Connection& c) {
    auto q = DBCrate(c);
    q->Add("PRAGMA integrity_check;");
    q->Open();
    return q->Field(0);
}

// Each organisation gets three section links: i % 50, i % 7 + 100 and i % 3 + 200. Reserving about
// 400 bytes an item avoids repeated reallocation.
QByteArray BigFeed(int organisations) {
    QByteArray body;
    body.reserve(organisations * 400);
    for (int i = 1; i <= organisations; ++i)
        body +=
            Item({{"id_org", QString::number(i)},
                  {"name_org", QStringLiteral("Новая организация %1").arg(i)},
                  {"short_name_org", QStringLiteral("Новая %1").arg(i)},
                  {"addr_org", QStringLiteral("Новосибирск, ул. Ленина, %1").arg(i)},
                  {"phone_org", "+7 383 200-00-00"},
                  {"city_org", "1"},
                  {"razdel_org", QStringLiteral("%1|%2|%3").arg(i % 50).arg(i % 7 + 100).arg(i % 3 + 200)},
                  {"comment_org", QStringLiteral("Товары и услуги %1").arg(i)},
                  {"cd", "n"}});
    return body;
}

// Runs the child with the database and feed paths as arguments and sends its stdout to /dev/null.
// Returns -1 if the spawn fails.
pid_t Spawn(const QByteArray& db, const QByteArray& feed) {
    const QByteArray exe = UPDATER_KILL_CHILD;
    char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>(db.constData()),
                    const_cast<char*>(feed.constData()), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class KillTest : public DbTest {};

} // namespace

TEST_F(KillTest, SigkillAtTwentyMomentsLeavesOldOrNewCatalogueWhole) {
    // The 500 old organisations (ids 100001..100500) are written in one transaction. pristine.db
    // is copied from the result so every kill starts from the same file.
    Exec("BEGIN;");
    for (int i = 1; i <= 500; ++i)
        Exec(QStringLiteral("insert into organizations(id_org, name_org, cd) values (%1, 'Старая %1', 'y');"
                            "insert into orginrazd(id_razd, id_org) values (%2, %1);")
                 .arg(i + 100000)
                 .arg(i % 9));
    Exec("COMMIT;");
    connection_.Disconnect();
    const QString pristine = dir_.filePath("pristine.db");
    ASSERT_TRUE(QFile::copy(path_, pristine));
    const QString feedPath = dir_.filePath("feed.xml");
    {
        QFile f(feedPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BigFeed(12000));
    }
    const QString oldPrint = Fingerprint(connection_);
    connection_.Disconnect();

    // One full run: the new catalogue's fingerprint and the length of a run.
    QElapsedTimer clock;
    clock.start();
    const pid_t full = Spawn(path_.toLocal8Bit(), feedPath.toLocal8Bit());
    ASSERT_GT(full, 0);
    int status = 0;
    waitpid(full, &status, 0);
    // The length of a run is at least 20 ms, so the sleep times below never collapse to zero.
    const qint64 runMs = std::max<qint64>(clock.elapsed(), 20);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString newPrint = Fingerprint(connection_);
    connection_.Disconnect();
    ASSERT_NE(oldPrint, newPrint);

    int oldSeen = 0, newSeen = 0, interrupted = 0;
    for (int k = 0; k < kKills; ++k) {
        // The database and its journal are removed before the pristine copy, so a journal left by
        // the previous kill cannot be applied to the fresh file.
        QFile::remove(path_);
        QFile::remove(path_ + "-journal");
        ASSERT_TRUE(QFile::copy(pristine, path_));
        const pid_t pid = Spawn(path_.toLocal8Bit(), feedPath.toLocal8Bit());
        ASSERT_GT(pid, 0);
        // Moments spread from the start of the process to a quarter past the length of a run.
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs * (k + 1) * 5 / (4 * kKills)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        // A journal file left behind shows the kill came inside the import's transaction.
        if (QFile::exists(path_ + "-journal"))
            ++interrupted;

        EXPECT_EQ(IntegrityCheck(connection_), "ok") << "kill " << k;
        const QString print = Fingerprint(connection_);
        // The check's connection is closed before the next round replaces the file.
        connection_.Disconnect();
        if (print == oldPrint)
            ++oldSeen;
        else if (print == newPrint)
            ++newSeen;
        else
            ADD_FAILURE() << "kill " << k << " left a mixture: " << print.toStdString();
    }
    std::printf("run %lld ms; kills: %d old, %d new, %d inside the transaction\n",
                static_cast<long long>(runMs), oldSeen, newSeen, interrupted);
    EXPECT_EQ(oldSeen + newSeen, kKills);
    EXPECT_GE(interrupted, 1) << "no kill landed inside the import";
}
