// Article archive downloads from nginx that broke off: the partial file beside the target is resumed
// with Range and If-Range, and started over when the site's file is not the one it began.
#include "support/NginxProcess.h"
#include "updater/UpdateFixture.h"
#include "updater/uFileDownloads.h"

#include <QDateTime>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

namespace {

// nginx's ETag of a static file: its modification time and size in hex.
QByteArray NginxETag(const QString& path) {
    const QFileInfo file(path);
    return '"' + QByteArray::number(file.lastModified().toSecsSinceEpoch(), 16) + '-' +
           QByteArray::number(file.size(), 16) + '"';
}

// The statuses nginx logged from line `from` on, and the bytes it sent.
struct Sent {
    std::vector<int> statuses;
    qint64 bytes = 0;
};

Sent SentSince(const NginxProcess& nginx, std::size_t from) {
    Sent s;
    const std::vector<NginxLogged> logged = nginx.AccessLog();
    for (std::size_t i = from; i < logged.size(); ++i) {
        s.statuses.push_back(logged[i].status);
        s.bytes += logged[i].sent;
    }
    return s;
}

// A site folder with one archive under update/, served by nginx as it is; below /slow/ at 4 KB/s; below
// /wrong/ whole, but a request for a range gets a 206 of the first ten bytes.
struct ArchiveSite {
    QTemporaryDir root;
    QString archive = root.path() + QStringLiteral("/update/a.7z");
    QByteArray bytes;
    std::unique_ptr<NginxProcess> nginx;

    ArchiveSite() {
        Rewrite(0);
        const int port = NginxProcess::FreePort();
        NginxOptions options;
        options.accessLog = true;
        const std::string rootPath = root.path().toStdString();
        const std::string server =
            "server { listen 127.0.0.1:" + std::to_string(port) + "; root " + rootPath +
            "; etag on; gzip off; location /slow/ { alias " + rootPath +
            "/update/; limit_rate 4k; limit_rate_after 0; } location /wrong/ { alias " + rootPath +
            "/update/; if ($http_range) { add_header Content-Range \"bytes 0-9/10\" always; return 206 "
            "\"0123456789\"; } } }";
        nginx = std::make_unique<NginxProcess>(port, server, options);
    }
    // New bytes for the archive (dated `age` seconds back, so that each version has its own ETag).
    void Rewrite(int age) {
        bytes.resize(64 * 1024);
        QRandomGenerator(static_cast<quint32>(age + 1))
            .fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        WriteBytes(archive, bytes);
        QFile file(archive);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-100 - age),
                         QFileDevice::FileModificationTime);
    }
    QString Base() const { return QString::fromStdString(nginx->Address()); }
};

// The downloads of a program folder with a store of its own.
struct Downloader {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/program/");
    QSettings settings{dir.path() + QStringLiteral("/Velomar.conf"), QSettings::IniFormat};
    ValidatorStore store{&settings};
    QNetworkAccessManager network;
    FileDownloads downloads;
    int ended = 0;
    bool ok = false;

    explicit Downloader(const QString& base, const FetchLimits& limits = FileDownloads::DefaultLimits())
        : downloads(network, {folder, base, 5000, 1, limits, store, {}}) {
        QObject::connect(&downloads, &FileDownloads::Ended, &downloads,
                         [this](const QString&, const QString&, bool, bool done, const QString&) {
                             ++ended;
                             ok = done;
                         });
    }
    QString Target() const { return folder + QStringLiteral("info/a.7z"); }
    QString Partial() const { return FileDownloads::PartialPath(Target()); }
    // Downloads the archive from remotePath to the end, bounded.
    bool Fetch(const QString& remotePath) {
        const int before = ended;
        downloads.Start(remotePath, QStringLiteral("info/a.7z"), true);
        return QTest::qWaitFor([&] { return ended > before; }, 30000) && ok;
    }
};

// A transfer broken off half-way leaves its partial and the If-Range value; the next download asks
// only for the rest.
TEST(NginxDownloads, ABrokenOffArchiveResumesWithRange) {
    ArchiveSite site;
    ASSERT_TRUE(site.nginx->Ok()) << site.nginx->Error();
    Downloader d(site.Base());
    d.downloads.Start(QStringLiteral("/slow/a.7z"), QStringLiteral("info/a.7z"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(d.Partial()).size() >= 8 * 1024; }, 20000));
    d.downloads.AbortAll();
    const qint64 held = QFileInfo(d.Partial()).size();
    ASSERT_GT(held, 0);
    EXPECT_FALSE(QFileInfo::exists(d.Target()));
    EXPECT_EQ(d.store.PartialTag(QStringLiteral("info/a.7z")), NginxETag(site.archive));

    // nginx logs the broken-off request once it sees the connection closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.nginx->AccessLog().size() == 1; }, 10000));
    const std::size_t from = 1;
    ASSERT_TRUE(d.Fetch(QStringLiteral("/update/a.7z")));
    EXPECT_EQ(ReadBytes(d.Target()), site.bytes);
    EXPECT_FALSE(QFileInfo::exists(d.Partial()));
    EXPECT_TRUE(d.store.PartialTag(QStringLiteral("info/a.7z")).isEmpty());
    const Sent sent = SentSince(*site.nginx, from);
    EXPECT_EQ(sent.statuses, std::vector<int>{206});
    EXPECT_LT(sent.bytes, site.bytes.size() - held + 1024);
}

struct ResumeCase {
    const char* what;
    int heldBytes;             // of the file's first bytes in the partial (beyond its end: garbage follows)
    bool tagged;               // the partial's If-Range value is remembered
    bool siteChanged;          // the site's file is replaced after the partial was made
    std::vector<int> statuses; // what nginx answered (empty: not looked at)
    qint64 cap = 0;            // the size cap of a file (0: the default)
    const char* path = "/update/a.7z";
};

class NginxResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(NginxResume, EndsWithTheSitesFile) {
    const ResumeCase& c = GetParam();
    ArchiveSite site;
    ASSERT_TRUE(site.nginx->Ok()) << site.nginx->Error();
    FetchLimits limits = FileDownloads::DefaultLimits();
    if (c.cap > 0)
        limits.maxBytes = c.cap;
    Downloader d(site.Base(), limits);
    QByteArray partial = site.bytes.left(c.heldBytes);
    if (c.heldBytes > site.bytes.size())
        partial += QByteArray(c.heldBytes - site.bytes.size(), 'x');
    WriteBytes(d.Partial(), partial);
    if (c.tagged)
        d.store.SetPartialTag(QStringLiteral("info/a.7z"), NginxETag(site.archive));
    if (c.siteChanged)
        site.Rewrite(50);

    const std::size_t from = site.nginx->AccessLog().size();
    ASSERT_EQ(d.Fetch(QLatin1String(c.path)), c.cap == 0) << c.what;
    EXPECT_EQ(ReadBytes(d.Target()), c.cap == 0 ? site.bytes : QByteArray("<missing>")) << c.what;
    EXPECT_FALSE(QFileInfo::exists(d.Partial())) << c.what;
    if (!c.statuses.empty()) {
        EXPECT_EQ(SentSince(*site.nginx, from).statuses, c.statuses) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Partials, NginxResume,
    ::testing::Values(
        ResumeCase{"the rest is appended", 40000, true, false, {206}},
        ResumeCase{"the site's file changed: the whole comes", 40000, true, true, {200}},
        ResumeCase{"no If-Range value: the partial is not trusted", 40000, false, false, {200}},
        ResumeCase{"a partial longer than the file: 416, then the whole", 70000, true, false, {416, 200}},
        ResumeCase{"the cap counts the partial: the download fails, the partial goes",
                   40000,
                   true,
                   false,
                   {},
                   50000},
        ResumeCase{"a 206 that does not continue the partial: the whole again",
                   40000,
                   true,
                   false,
                   {206, 200},
                   0,
                   "/wrong/a.7z"}));

} // namespace

// A logo or picture is stored only when its bytes are a picture: a page that calls itself "evil.gif"
// fails its download and leaves no file, the old one stays; a real picture is stored.
TEST(NginxDownloads, APictureThatIsReallyAPageIsNotStored) {
    ArchiveSite site;
    ASSERT_TRUE(site.nginx->Ok()) << site.nginx->Error();
    WriteBytes(site.root.path() + QStringLiteral("/prices/evil.gif"), "<html><script>alert(1)</script>");
    WriteBytes(site.root.path() + QStringLiteral("/prices/good.gif"),
               QByteArray("GIF89a\x01\x00\x01\x00", 10));
    Downloader d(site.Base());
    WriteBytes(d.folder + QStringLiteral("prices/old.gif"), "GIF89a-old");
    QString cause;
    QObject::connect(&d.downloads, &FileDownloads::Ended, &d.downloads,
                     [&](const QString&, const QString&, bool, bool, const QString& c) { cause = c; });
    const struct {
        const char* remote;
        const char* local;
        bool stored;
    } cases[] = {{"/prices/evil.gif", "prices/evil.gif", false},
                 {"/prices/evil.gif", "prices/old.gif", false},
                 {"/prices/good.gif", "prices/good.gif", true}};
    for (const auto& c : cases) {
        const int before = d.ended;
        d.downloads.Start(QString::fromLatin1(c.remote), QString::fromLatin1(c.local), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ended > before; }, 30000)) << c.local;
        EXPECT_EQ(d.ok, c.stored) << c.local;
        if (!c.stored) {
            EXPECT_TRUE(cause.contains(QStringLiteral("не картинка"))) << cause.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(d.folder + QStringLiteral("prices/evil.gif")));
    EXPECT_EQ(ReadBytes(d.folder + QStringLiteral("prices/old.gif")), QByteArray("GIF89a-old"));
    EXPECT_EQ(ReadBytes(d.folder + QStringLiteral("prices/good.gif")).left(6), QByteArray("GIF89a"));
    EXPECT_TRUE(QDir(d.folder + QStringLiteral("prices")).entryList(QDir::Files | QDir::Hidden).size() == 2)
        << QDir(d.folder + QStringLiteral("prices"))
               .entryList(QDir::Files | QDir::Hidden)
               .join(' ')
               .toStdString();
}
