// The catalogue's update window updates a program folder once from the published edition on nginx and
// once from velomar-site over the same publisher folder: the same tables and the same files.
#include "updater/UpdateFixture.h"

#include "support/NginxProcess.h"
#include "support/SiteProcess.h"
#include "updater/uFileDownloads.h"
#include "updater/uOwedDownloads.h"
#include "updater/uUpdateTexts.h"

#include <QProcess>
#include <algorithm>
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

// Publishes the sample publisher folder into www for the listen address; empty, or what went wrong.
QString Publish(const QString& www, const QString& listen) {
    QProcess publish;
    publish.setProcessChannelMode(QProcess::MergedChannels);
    publish.start(QString::fromStdString(SiteProcess::Executable()),
                  {QStringLiteral("publish"), QStringLiteral("--root"),
                   QString::fromStdString(SiteProcess::SampleRoot()), QStringLiteral("--out"), www,
                   QStringLiteral("--listen"), listen});
    if (!publish.waitForFinished(60000) || publish.exitCode() != 0)
        return QStringLiteral("publish failed: ") + QString::fromUtf8(publish.readAll());
    return QString();
}

// The requests nginx logged from line `from` on: bytes both ways (request line and head; status line,
// head and body), and how many were answered 304.
struct Traffic {
    qint64 bytes = 0;
    int requests = 0;
    int notModified = 0;
};

Traffic TrafficSince(const NginxProcess& nginx, std::size_t from) {
    Traffic t;
    const std::vector<NginxLogged> logged = nginx.AccessLog();
    for (std::size_t i = from; i < logged.size(); ++i) {
        t.bytes += logged[i].received + logged[i].sent;
        ++t.requests;
        t.notModified += logged[i].status == 304;
    }
    return t;
}

void Exec(const QString& db, const QString& sql) {
    Connection c;
    c.SetDatabase(db);
    auto q = DBCrate(c);
    q->Add(sql);
    q->ExecSQL();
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
    ASSERT_EQ(Publish(www.path(), QStringLiteral("127.0.0.1:%1").arg(port)), QString());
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

// An update that finds nothing changed moves a few hundred bytes: feeds 2 and 4 are asked with the ETag
// of their last import, and the files with their validators when feed 1 names them again (the
// administrator's request, -1, gets the whole feed). Without a store every body comes again.
TEST(NginxUpdate, ASecondUpdateMovesOnlyWhatChanged) {
    QTemporaryDir www;
    const int port = NginxProcess::FreePort();
    ASSERT_EQ(Publish(www.path(), QStringLiteral("127.0.0.1:%1").arg(port)), QString());
    NginxOptions logged;
    logged.accessLog = true;
    NginxProcess nginx(port, "include " + www.path().toStdString() + "/velomar.conf;", logged);
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    const QString base = QString::fromStdString(nginx.Address());

    for (const bool remember : {false, true}) {
        UpdateFixture f(base, base, 5000, UpdateLimits(), remember);
        f.Tick({1, 2, 3, 4});
        ASSERT_TRUE(f.StartAndWait());
        const QString digest = f.Digest();
        const std::size_t first = nginx.AccessLog().size();
        f.Tick({1, 2, 3, 4});
        ASSERT_TRUE(f.StartAndWait());
        const Traffic second = TrafficSince(nginx, first);
        EXPECT_EQ(f.Digest(), digest);
        const QStringList lines = f.window->LogLines();

        const std::size_t fullFrom = nginx.AccessLog().size();
        f.context.adminMode = true;
        f.Tick({1});
        ASSERT_TRUE(f.StartAndWait());
        const Traffic full = TrafficSince(nginx, fullFrom);
        EXPECT_GT(full.requests, 50);
        std::printf("%s a store: second update %d requests, %lld bytes, %d answered 304; feed 1 whole "
                    "again: %d requests, %lld bytes, %d answered 304\n",
                    remember ? "with" : "without", second.requests, static_cast<long long>(second.bytes),
                    second.notModified, full.requests, static_cast<long long>(full.bytes), full.notModified);
        if (!remember) {
            EXPECT_EQ(second.notModified + full.notModified, 0);
            continue;
        }
        EXPECT_LT(second.bytes, 50 * 1024);
        EXPECT_EQ(second.requests, 4);
        EXPECT_EQ(second.notModified, 2);
        EXPECT_EQ(lines.mid(lines.size() - 2),
                  (QStringList{updtext::NoUpdates(4), QStringLiteral("Обновление завершено без ошибок.")}));
        EXPECT_TRUE(lines.mid(lines.size() - 8).contains(updtext::NoUpdates(2)));
        EXPECT_EQ(full.notModified, full.requests - 1) << "every file but the feed";

        // A table changed since its import is asked for whole again.
        Exec(f.DbPath(), QStringLiteral("delete from tNovdomlist"));
        f.Tick({4});
        ASSERT_TRUE(f.StartAndWait());
        EXPECT_GT(f.Count(QStringLiteral("tNovdomlist")), 0);
        // So is a database copied afresh, even one with the same rows.
        f.db.Disconnect();
        const QByteArray copy = ReadBytes(f.DbPath());
        ASSERT_TRUE(QFile::remove(f.DbPath()));
        QTest::qWait(20); // another moment of making
        WriteBytes(f.DbPath(), copy);
        const std::size_t copiedFrom = nginx.AccessLog().size();
        f.Tick({2});
        ASSERT_TRUE(f.StartAndWait());
        const Traffic again = TrafficSince(nginx, copiedFrom);
        EXPECT_EQ(again.requests, 1);
        EXPECT_EQ(again.notModified, 0);
    }
}

// Runs a program with arguments in a folder, bounded; its output when it fails.
QString Run(const QString& folder, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
               QString::fromUtf8(process.readAll());
    return QString();
}

// A certificate authority of the test's own (ca.pem) and a certificate it signed for 127.0.0.1
// (server.pem, server.key), made in folder; empty, or what went wrong.
QString MakeCertificates(const QString& folder) {
    WriteBytes(folder + QStringLiteral("/server.ext"),
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const QString openssl = QStringLiteral("openssl");
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
              QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                          QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=Velomar test CA")},
          QStringList{QStringLiteral("req")} + ec +
              QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                          QStringLiteral("server.csr"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=127.0.0.1")},
          QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                      QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                      QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                      QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")}}) {
        const QString error = Run(folder, openssl, arguments);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// The published edition over https on nginx, with a certificate of the test's own authority: the
// program that trusts that authority (Update/CaFile) updates from it; one that does not gets a failed
// request that names the certificate as its cause.
TEST(NginxUpdate, OverHttpsWithTheCertificateChecked) {
    QTemporaryDir www, tls;
    ASSERT_EQ(MakeCertificates(tls.path()), QString());
    const int port = NginxProcess::FreePort();
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(port);
    ASSERT_EQ(Publish(www.path(), listen), QString());
    // The publisher's server block, made an https one.
    QByteArray server = ReadBytes(www.path() + QStringLiteral("/velomar.conf"));
    const QByteArray plain = "listen " + listen.toLatin1() + ';';
    ASSERT_TRUE(server.contains(plain));
    server.replace(plain, "listen " + listen.toLatin1() + " ssl;\n    ssl_certificate " +
                              tls.path().toLatin1() + "/server.pem;\n    ssl_certificate_key " +
                              tls.path().toLatin1() + "/server.key;");
    WriteBytes(www.path() + QStringLiteral("/velomar-tls.conf"), server);
    NginxProcess nginx(port, "include " + www.path().toStdString() + "/velomar-tls.conf;");
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    const QString base = QStringLiteral("https://") + listen;

    UpdateFixture trusting(base, base, 5000, UpdateLimits(), true, tls.path() + QStringLiteral("/ca.pem"));
    trusting.Tick({1, 2, 3, 4});
    ASSERT_TRUE(trusting.StartAndWait());
    const QStringList lines = trusting.window->LogLines();
    EXPECT_FALSE(lines.contains(updtext::NoInternet())) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(updtext::Loaded(2))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(updtext::DownloadsDone())) << lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(trusting.folder + QStringLiteral("info/stati/normy2026.htm")));

    UpdateFixture doubting(base, base);
    doubting.Tick({2});
    ASSERT_TRUE(doubting.StartAndWait());
    const QStringList refused = doubting.window->LogLines();
    ASSERT_GE(refused.size(), 4);
    EXPECT_EQ(refused[0], updtext::Unsigned());
    EXPECT_EQ(refused[2], updtext::NoInternet());
    EXPECT_TRUE(refused[3].startsWith(QStringLiteral("Причина: сертификат сайта не принят (")))
        << refused[3].toStdString();
}

// Sets an environment variable for the object's life.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Update/CaFile adds its authority to the system's: the feeds come from a site signed by an authority
// in the system's place (SSL_CERT_FILE, as OpenSSL reads it), the files from one signed by the
// authority of the CA file, and both are taken.
TEST(NginxUpdate, TheCaFileAddsToTheSystemsAuthorities) {
    QTemporaryDir www, systemTls, ownTls;
    ASSERT_EQ(MakeCertificates(systemTls.path()), QString());
    ASSERT_EQ(MakeCertificates(ownTls.path()), QString());
    const int feedsPort = NginxProcess::FreePort();
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(feedsPort);
    ASSERT_EQ(Publish(www.path(), listen), QString());
    int filesPort = NginxProcess::FreePort();
    for (int i = 0; i < 10 && filesPort == feedsPort; ++i)
        filesPort = NginxProcess::FreePort();
    // The publisher's server block twice: over https with each authority's certificate.
    const QByteArray conf = ReadBytes(www.path() + QStringLiteral("/velomar.conf"));
    const qsizetype server = conf.indexOf("server {");
    ASSERT_GT(server, 0);
    const QByteArray plain = "listen " + listen.toLatin1() + ';';
    ASSERT_TRUE(conf.mid(server).contains(plain));
    const auto tlsBlock = [&](int port, const QString& tls) {
        QByteArray block = conf.mid(server);
        block.replace(plain, "listen 127.0.0.1:" + QByteArray::number(port) + " ssl;\n    ssl_certificate " +
                                 tls.toLatin1() + "/server.pem;\n    ssl_certificate_key " + tls.toLatin1() +
                                 "/server.key;");
        return block;
    };
    WriteBytes(www.path() + QStringLiteral("/velomar-tls.conf"),
               conf.left(server) + tlsBlock(feedsPort, systemTls.path()) + '\n' +
                   tlsBlock(filesPort, ownTls.path()));
    NginxProcess nginx(feedsPort, "include " + www.path().toStdString() + "/velomar-tls.conf;");
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();

    const ScopedEnv system("SSL_CERT_FILE", (systemTls.path() + QStringLiteral("/ca.pem")).toLocal8Bit());
    UpdateFixture f(QStringLiteral("https://") + listen,
                    QStringLiteral("https://127.0.0.1:%1").arg(filesPort), 5000, UpdateLimits(), true,
                    ownTls.path() + QStringLiteral("/ca.pem"));
    f.Tick({1, 3});
    ASSERT_TRUE(f.StartAndWait());
    const QStringList lines = f.window->LogLines();
    EXPECT_FALSE(lines.contains(updtext::NoInternet())) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(updtext::Loaded(3))) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Обновление завершено без ошибок."))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(f.folder + QStringLiteral("info/stati/normy2026.htm")));
}

// An archive cut off in its transfer is owed: the next start of the program fetches it, resuming its
// partial, although the articles' feed has nothing new by then. A partial that nothing owes is removed
// at that start, with the folder it leaves empty.
TEST(NginxUpdate, ACutArchiveIsFetchedByTheNextRun) {
    QTemporaryDir www;
    const int port = NginxProcess::FreePort();
    ASSERT_EQ(Publish(www.path(), QStringLiteral("127.0.0.1:%1").arg(port)), QString());
    NginxOptions logged;
    logged.accessLog = true;
    NginxProcess nginx(port, "include " + www.path().toStdString() + "/velomar.conf;", logged);
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    // The same files, slowly, from a second server that the test ends in the middle of the transfers.
    int slowPort = NginxProcess::FreePort();
    for (int i = 0; i < 10 && slowPort == port; ++i)
        slowPort = NginxProcess::FreePort();
    auto slow =
        std::make_unique<NginxProcess>(slowPort, "server { listen 127.0.0.1:" + std::to_string(slowPort) +
                                                     "; root \"" + www.path().toStdString() +
                                                     "/current\"; etag on; gzip off; postpone_output 0; "
                                                     "location /update/ { limit_rate 64; } location / { "
                                                     "return 404; } }");
    ASSERT_TRUE(slow->Ok()) << slow->Error();
    const QString base = QString::fromStdString(nginx.Address());

    UpdateFixture f(base, QString::fromStdString(slow->Address()));
    f.Tick({3});
    f.window->bStart()->click();
    const QString partial = FileDownloads::PartialPath(f.folder + QStringLiteral("info/stati2026.7z"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 0; }, 30000))
        << f.window->LogLines().join('\n').toStdString();
    slow->End();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Idle(); }, 30000));
    const int owed = f.Run().Owed();
    EXPECT_GE(owed, 1);
    EXPECT_GT(QFileInfo(partial).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(f.folder + QStringLiteral("info/stati/normy2026.htm")));
    const int articles = f.Count(QStringLiteral("tvINFO"));
    WriteBytes(f.folder + QStringLiteral("info/gone/.old.7z.part"), "nothing owes it");

    f.Reopen(base, base);
    EXPECT_FALSE(QFileInfo::exists(f.folder + QStringLiteral("info/gone")));
    EXPECT_GT(QFileInfo(partial).size(), 0) << "an owed partial stays";
    const std::size_t from = nginx.AccessLog().size();
    f.Tick({3});
    ASSERT_TRUE(f.StartAndWait());
    const QStringList lines = f.window->LogLines();
    EXPECT_TRUE(lines.contains(updtext::NoUpdates(3))) << lines.join('\n').toStdString();
    EXPECT_EQ(
        lines.mid(0, 2),
        (QStringList{updtext::Unsigned(), QStringLiteral("Не загружено прошлыми обновлениями файлов: %1, они "
                                                         "загружаются снова.")
                                              .arg(owed)}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Догружено файлов: %1 из %1.").arg(owed)))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Обновление завершено без ошибок."))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(f.folder + QStringLiteral("info/stati/normy2026.htm")));
    EXPECT_EQ(ReadBytes(f.folder + QStringLiteral("info/stati2026.7z")),
              ReadBytes(www.path() + QStringLiteral("/current/update/stati2026.7z")));
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(f.folder + OwedDownloads::FileName()));
    EXPECT_EQ(f.Run().Owed(), 0);
    EXPECT_EQ(f.Count(QStringLiteral("tvINFO")), articles);
    std::vector<int> statuses;
    const std::vector<NginxLogged> logged206 = nginx.AccessLog();
    for (std::size_t i = from; i < logged206.size(); ++i)
        statuses.push_back(logged206[i].status);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 206), statuses.end()) << "the partial was resumed";
}

// The ETag of feed 2 is kept only once its import has committed: a body that stores nothing (every item
// with a column the table lacks) leaves no ETag, and the next update asks for the whole feed again.
TEST(NginxUpdate, AnImportThatFailedLeavesNoETag) {
    QTemporaryDir www;
    const int port = NginxProcess::FreePort();
    ASSERT_EQ(Publish(www.path(), QStringLiteral("127.0.0.1:%1").arg(port)), QString());
    const QString feed = www.path() + QStringLiteral("/current/feeds/2.xml");
    ASSERT_TRUE(QFile::exists(feed));
    // Replaced, never rewritten in place: the published files may be links.
    QFile::remove(feed);
    QFile::remove(feed + QStringLiteral(".gz"));
    WriteBytes(feed, "<item><el name=\"novaya_kolonka\">1</el></item>");
    NginxOptions logged;
    logged.accessLog = true;
    NginxProcess nginx(port, "include " + www.path().toStdString() + "/velomar.conf;", logged);
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    const QString base = QString::fromStdString(nginx.Address());

    UpdateFixture f(base, base);
    const int rows = f.Count(QStringLiteral("jos_db2_dom_list"));
    for (int run = 0; run < 2; ++run) {
        f.Tick({2});
        ASSERT_TRUE(f.StartAndWait());
    }
    EXPECT_EQ(f.Count(QStringLiteral("jos_db2_dom_list")), rows);
    EXPECT_FALSE(f.settings.contains(QStringLiteral("UpdateState/Feed2")));
    const std::vector<NginxLogged> requests = nginx.AccessLog();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].status, 200);
}

} // namespace
