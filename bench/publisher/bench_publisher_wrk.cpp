// The publisher's site under load from wrk on loopback: the published edition on nginx against
// velomar-site, over a synthetic catalogue of 100,000 organisations. Each run lasts a few seconds; the
// whole program about a minute and a half. The load average is printed beside each figure: other work on the
// machine competes with the servers and with wrk for the same processors.
//
//   1. "Nothing new" checks, as a client with a complete catalogue makes them: feed 1 with the newest
//      dateupd, feed 3 with the newest article number, feeds 2 and 4 with If-None-Match of the body it
//      holds (velomar-site ignores it and sends the whole feed; nginx answers 304).
//   2. 200 clients fetching feed 1 compressed from nginx, against nginx sending the same bytes as a
//      plain file (the limit).
//   3. 100 clients that trickle their headers (a byte every 2 s) while 10 others check feed 1 for
//      something new: how long the normal requests take.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Feeds.h"
#include "Publisher.h"
#include "Synthetic.h"
#include "support/Loopback.h"
#include "support/NginxProcess.h"
#include "support/SiteProcess.h"

namespace {

constexpr int kSeconds = 8; // each wrk run

QString LoadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct WrkFigures {
    QString answered = QStringLiteral("-"); // requests answered in the run
    QString requestsPerSecond = QStringLiteral("-");
    QString transferPerSecond = QStringLiteral("-");
    QString p99 = QStringLiteral("-");
    QString errors; // wrk's socket errors and non-2xx/3xx answers, when any
};

// wrk with latency figures; a Lua script when given.
WrkFigures Wrk(const QString& url, int connections, const QStringList& extra) {
    QProcess wrk;
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    wrk.start(QStringLiteral("wrk"),
              QStringList{QStringLiteral("-t2"), QStringLiteral("-c%1").arg(connections),
                          QStringLiteral("-d%1s").arg(kSeconds), QStringLiteral("--latency"),
                          QStringLiteral("--timeout"), QStringLiteral("5s")} +
                  extra + QStringList{url});
    WrkFigures f;
    if (!wrk.waitForFinished((kSeconds + 30) * 1000)) {
        wrk.kill();
        wrk.waitForFinished(5000);
        f.errors = QStringLiteral("wrk did not end");
        return f;
    }
    const QString out = QString::fromLocal8Bit(wrk.readAll());
    const auto grab = [&](const QString& pattern) {
        const auto m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(out);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    f.answered = grab(QStringLiteral("^\\s+(\\d+) requests in"));
    f.requestsPerSecond = grab(QStringLiteral("^Requests/sec:\\s+(\\S+)"));
    f.transferPerSecond = grab(QStringLiteral("^Transfer/sec:\\s+(\\S+)"));
    f.p99 = grab(QStringLiteral("^\\s+99%\\s+(\\S+)"));
    const QString socket = grab(QStringLiteral("^\\s+(Socket errors:.*)$"));
    const QString status = grab(QStringLiteral("^\\s+(Non-2xx or 3xx responses:.*)$"));
    f.errors = (socket + QLatin1Char(' ') + status).trimmed();
    if (f.requestsPerSecond.isEmpty())
        f.errors += QStringLiteral(" wrk said: ") + out.simplified().left(300);
    return f;
}

void Report(const char* what, const char* server, const WrkFigures& f, const QString& load) {
    std::printf("%-42s %-12s %8s answers %10s req/s %10s/s  p99 %9s  load %s  %s\n", what, server,
                qPrintable(f.answered), qPrintable(f.requestsPerSecond), qPrintable(f.transferPerSecond),
                qPrintable(f.p99), qPrintable(load), qPrintable(f.errors));
    std::fflush(stdout);
}

// Clients that open a connection and send their request headers one byte at a time, every 2 s, for as
// long as they live.
class HeaderTricklers {
public:
    HeaderTricklers(int port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ConnectLoopback(port, 3000);
            if (fd >= 0)
                sockets_.push_back(fd);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~HeaderTricklers() {
        stop_ = true;
        thread_.join();
        for (const int fd : sockets_)
            ::close(fd);
    }
    HeaderTricklers(const HeaderTricklers&) = delete;
    HeaderTricklers& operator=(const HeaderTricklers&) = delete;
    int Connected() const { return static_cast<int>(sockets_.size()); }

private:
    void Run() {
        static const char request[] =
            "GET /getupdate.php?tablenov=ok HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        size_t at = 0;
        while (!stop_) {
            const char byte = at < sizeof request - 1 ? request[at] : 'a';
            for (const int fd : sockets_)
                ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ++at;
            for (int i = 0; i < 20 && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::vector<int> sockets_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The ETag nginx gives a file: its modification time and its size in hexadecimal.
QString ETagOf(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("\"%1-%2\"")
        .arg(QString::number(info.lastModified().toSecsSinceEpoch(), 16), QString::number(info.size(), 16));
}

void Exec(const QString& db, const char* sql) {
    sqlite3* handle = nullptr;
    if (sqlite3_open(db.toUtf8().constData(), &handle) == SQLITE_OK)
        sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    sqlite3_close(handle);
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("publisher")), www = dir.filePath(QStringLiteral("www"));
    QDir().mkpath(root);
    SyntheticSizes sizes;
    sizes.orgs = 100000;
    sizes.localities = 50;
    sizes.sections = 300;
    const QString db = root + QStringLiteral("/arch.db");
    std::printf("Building a catalogue of %d organisations and publishing it...\n", sizes.orgs);
    std::fflush(stdout);
    MakeSyntheticDb(db, sizes);
    Exec(db, "CREATE TABLE IF NOT EXISTS tUpdStat (id INTEGER, sname TEXT, spath TEXT, sfile TEXT);"
             "INSERT INTO tUpdStat VALUES (101, 'C0', '61', 'a.7z'), (102, 'C1', '62', 'a.7z');");
    for (const char* folder : {"baners", "prices", "update"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));

    const int port = NginxProcess::FreePort();
    publisher::Publish({root, www, QStringLiteral("127.0.0.1:%1").arg(port), {}});
    const QString current = www + QStringLiteral("/current");
    const QString feed1Gz = current + QStringLiteral("/feeds/1/all.xml.gz");
    QFile::copy(feed1Gz, current + QStringLiteral("/prices/feed1-bytes.bin"));
    const publisher::FeedSource source(db);
    const QString dateupd = source.NewestDateupd().value_or(QStringLiteral("1"));
    const QString article = source.NewestArticle().value_or(QStringLiteral("1"));
    std::printf("feed 1: %lld bytes, %lld compressed\n",
                static_cast<long long>(QFileInfo(current + "/feeds/1/all.xml").size()),
                static_cast<long long>(QFileInfo(feed1Gz).size()));

    NginxOptions options;
    options.workers = 2;
    options.connections = 4096;
    NginxProcess nginx(port, "include " + www.toStdString() + "/velomar.conf;", options);
    SiteProcess site({}, root.toStdString());
    if (!nginx.Ok() || !site.Ok()) {
        std::fprintf(stderr, "cannot start the servers: %s %s\n", nginx.Error().c_str(),
                     site.Error().c_str());
        return 1;
    }
    const QString nginxBase = QString::fromStdString(nginx.Address()),
                  siteBase = QString::fromStdString(site.Address());

    // 1. Nothing new, the four feeds in turn on every connection.
    const QString script = dir.filePath(QStringLiteral("nothing-new.lua"));
    WriteText(script,
              QStringLiteral("local requests = {}\n"
                             "function init(args)\n"
                             "  requests[1] = wrk.format('GET', '/getupdate.php?dateupd=%1')\n"
                             "  requests[2] = wrk.format('GET', '/getupdate.php?tablenedv=ok', "
                             "{['If-None-Match'] = '%2'})\n"
                             "  requests[3] = wrk.format('GET', '/getupdate.php?&tablestat=ok&updid=%3')\n"
                             "  requests[4] = wrk.format('GET', '/getupdate.php?tablenov=ok', "
                             "{['If-None-Match'] = '%4'})\n"
                             "end\n"
                             "local n = 0\n"
                             "function request()\n"
                             "  n = n % 4 + 1\n"
                             "  return requests[n]\n"
                             "end\n")
                  .arg(dateupd, ETagOf(current + QStringLiteral("/feeds/2.xml")), article,
                       ETagOf(current + QStringLiteral("/feeds/4.xml")))
                  .toUtf8());
    for (const auto& [name, base] : {std::pair{"nginx", nginxBase}, std::pair{"velomar-site", siteBase}}) {
        const QString load = LoadAverage();
        Report("nothing new, 4 feeds, 50 clients", name, Wrk(base, 50, {QStringLiteral("-s"), script}), load);
    }

    // 2. Feed 1 compressed to 200 clients, and the same bytes as a plain file: twice each, in turns, so
    // that a change in the machine's other work does not fall on one side only.
    for (int round = 0; round < 2; ++round) {
        QString load = LoadAverage();
        Report("same bytes as a plain file, 200 clients", "nginx",
               Wrk(nginxBase + QStringLiteral("/prices/feed1-bytes.bin"), 200, {}), load);
        load = LoadAverage();
        Report("feed 1 gzip, 200 clients", "nginx",
               Wrk(nginxBase + QStringLiteral("/getupdate.php?dateupd=-1"), 200,
                   {QStringLiteral("-H"), QStringLiteral("Accept-Encoding: gzip")}),
               load);
    }

    // 3. A normal request's time while 100 clients trickle their headers.
    for (const auto& [name, base, trickled] :
         {std::tuple{"nginx", nginxBase, nginx.Port()}, std::tuple{"velomar-site", siteBase, site.Port()}}) {
        HeaderTricklers slow(trickled, 100);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const QString load = LoadAverage();
        const QString what = QStringLiteral("feed 1 check, 10 clients, %1 tricklers").arg(slow.Connected());
        Report(qPrintable(what), name,
               Wrk(base + QStringLiteral("/getupdate.php?dateupd=") + dateupd, 10, {}), load);
    }
    return 0;
}
