// The catalogue's update window updates a program folder once from the published edition on nginx and
// once from velomar-site over the same publisher folder: the same tables and the same files.
#include "updater/UpdateFixture.h"

#include "support/NginxProcess.h"
#include "support/SiteProcess.h"
#include "updater/uUpdateTexts.h"

#include <QProcess>
#include <map>
#include <sqlite3.h>

namespace {

struct Snapshot {
    std::map<QString, QStringList> tables; // table -> rows as text, sorted
    std::map<QString, QByteArray> files;   // below the program folder, but the database and the log
};

QStringList Rows(const QString& db, const QString& table) {
    sqlite3* handle = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, ("SELECT * FROM " + table).toUtf8().constData(), -1, &stmt, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList cells;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                    cells << QString::fromUtf8(sqlite3_column_name(stmt, i)) + QLatin1Char('=') +
                                 QString::fromUtf8(
                                     reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                rows << cells.join(QLatin1Char('|'));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    rows.sort();
    return rows;
}

Snapshot Take(const UpdateFixture& f) {
    Snapshot s;
    for (const char* table : {"organizations", "orginrazd", "jos_db2_dom_list", "tvINFO", "tNovdomlist"})
        s.tables[QLatin1String(table)] = Rows(f.DbPath(), QLatin1String(table));
    QDirIterator it(f.folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(f.folder).relativeFilePath(it.next());
        if (!relative.startsWith(QLatin1String("arch.db")) && !relative.startsWith(QLatin1String("log/")))
            s.files[relative] = ReadBytes(it.filePath());
    }
    return s;
}

// Every feed, then every download and archive, to the end; the log's feed messages of that run and of a
// second one.
Snapshot UpdateFrom(const QString& base, QStringList& log) {
    UpdateFixture f(base, base);
    f.Tick({1, 2, 3, 4});
    EXPECT_TRUE(f.StartAndWait()) << base.toStdString();
    // The feed messages; the download lines interleave with them as the transfers happen to end.
    QStringList texts{updtext::NoInternet(), updtext::DownloadsDone()};
    for (int n = 1; n <= 4; ++n)
        texts << updtext::Requested(n) << updtext::NoUpdates(n) << updtext::Processing(n)
              << updtext::Loaded(n) << updtext::Downloading(n);
    const Snapshot after = Take(f);
    // A second run of the feeds that carry marks finds nothing new.
    f.Tick({1, 3});
    EXPECT_TRUE(f.StartAndWait()) << base.toStdString();
    log = f.LogOf(texts);
    return after;
}

TEST(NginxUpdate, TheSameTablesAndFilesAsFromTheDevelopmentServer) {
    QTemporaryDir www;
    const int port = NginxProcess::FreePort();
    QProcess publish;
    publish.setProcessChannelMode(QProcess::MergedChannels);
    publish.start(QString::fromStdString(SiteProcess::Executable()),
                  {QStringLiteral("publish"), QStringLiteral("--root"),
                   QString::fromStdString(SiteProcess::SampleRoot()), QStringLiteral("--out"), www.path(),
                   QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(publish.waitForFinished(60000));
    ASSERT_EQ(publish.exitCode(), 0) << publish.readAll().toStdString();
    NginxProcess nginx(port, "include " + www.path().toStdString() + "/velomar.conf;");
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();

    QStringList nginxLog, siteLog;
    const Snapshot fromNginx = UpdateFrom(QString::fromStdString(nginx.Address()), nginxLog);
    const Snapshot fromSite = UpdateFrom(QString::fromStdString(site.Address()), siteLog);
    EXPECT_EQ(nginxLog, siteLog);
    EXPECT_EQ(nginxLog.mid(nginxLog.size() - 4), (QStringList{updtext::Requested(1), updtext::NoUpdates(1),
                                                              updtext::Requested(3), updtext::NoUpdates(3)}));
    EXPECT_FALSE(nginxLog.contains(updtext::NoInternet())) << nginxLog.join('\n').toStdString();
    EXPECT_TRUE(nginxLog.contains(updtext::DownloadsDone())) << nginxLog.join('\n').toStdString();
    for (const auto& [table, rows] : fromSite.tables) {
        EXPECT_FALSE(rows.isEmpty()) << table.toStdString();
        EXPECT_EQ(fromNginx.tables.at(table), rows) << table.toStdString();
    }
    EXPECT_GT(fromSite.files.size(), 50u);
    QStringList differing;
    for (const auto& [path, bytes] : fromSite.files) {
        const auto other = fromNginx.files.find(path);
        if (other == fromNginx.files.end() || other->second != bytes)
            differing << path;
    }
    for (const auto& [path, bytes] : fromNginx.files) {
        if (!fromSite.files.count(path))
            differing << path;
    }
    EXPECT_TRUE(differing.isEmpty()) << differing.join('\n').toStdString();
    EXPECT_TRUE(fromNginx.files.count(QStringLiteral("info/stati/normy2026.htm")));
}

} // namespace
