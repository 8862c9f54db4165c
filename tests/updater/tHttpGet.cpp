#include "Gzip.h"
#include "LoopbackServer.h"

#include "updater/uFileDownloads.h"
#include "updater/uGzip.h"
#include "updater/uHttpGet.h"
#include "updater/uOwedDownloads.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Mode = LoopbackServer::Mode;

// A file that cannot be opened reads as the marker <missing>, so a missing target is told apart
// from an empty one.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first; a failed open ends only this helper, since a gtest ASSERT in
    // a void function returns from that function.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A port on 127.0.0.1 on which nothing listens.
quint16 ClosedPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port; once the server is closed nothing listens there.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

using Kind = FetchFailure::Kind;

struct TextCase {
    const char* what;
    LoopbackServer::Reply reply;
    bool answered;
    Kind failure = Kind::None;
};

class GetStringTest : public ::testing::TestWithParam<TextCase> {};

// A feed request counts as answered only with a whole body and a 2xx status; a request that gets
// nothing, an error page, or whose transfer breaks off or stalls, fails and says why.
TEST_P(GetStringTest, AnsweredOnlyWithAWholeBody) {
    const TextCase& c = GetParam();
    LoopbackServer server;
    server.Route(QStringLiteral("/getupdate.php"), c.reply);
    QNetworkAccessManager network;
    HttpGet get(network);
    // With a 400 ms transfer timeout the stalling replies end as Silent well inside the 5 s the
    // loop below allows.
    get.SetTransferTimeout(400);
    get.SetURL(server.Base() + QStringLiteral("/getupdate.php?tablenedv=ok"));
    QSignalSpy done(&get, &HttpGet::DoneString);
    QSignalSpy error(&get, &HttpGet::Error);
    ASSERT_TRUE(get.GetString());
    EXPECT_TRUE(get.Busy());
    // A second GetString while the first runs is refused and must not disturb it: exactly one
    // signal is still expected.
    EXPECT_FALSE(get.GetString()) << "one request at a time";
    for (int i = 0; i < 50 && done.isEmpty() && error.isEmpty(); ++i)
        done.wait(100);
    // Exactly one of the two signals: a request never both succeeds and fails, nor ends twice.
    ASSERT_EQ(done.size() + error.size(), 1) << c.what;
    EXPECT_EQ(done.size(), c.answered ? 1 : 0) << c.what;
    if (c.answered) {
        const FeedBodyPtr body = qvariant_cast<FeedBodyPtr>(done.first().first());
        ASSERT_TRUE(body);
        EXPECT_EQ(body->Bytes(), c.reply.body) << c.what;
        EXPECT_EQ(get.Failure().kind, FetchFailure::Kind::None);
    } else {
        EXPECT_EQ(get.Failure().kind, c.failure) << c.what;
        EXPECT_FALSE(get.Failure().Cause().isEmpty()) << c.what;
    }
    EXPECT_FALSE(get.Busy());
}

// Holds a line break and non-ASCII bytes, so the body is checked to come through byte for byte.
const QByteArray kFeed = "<item><el name=id_org>1</el></item>\r\n\xCF\xF0\xE8\xE2\xE5\xF2";

// A 200 with an empty body fails here as Empty, whereas the file table below stores an empty file.
INSTANTIATE_TEST_SUITE_P(
    Replies, GetStringTest,
    ::testing::Values(
        TextCase{"whole body", {200, kFeed, Mode::Whole, 0}, true},
        TextCase{"error page", {500, "<html>Internal error</html>", Mode::Whole, 0}, false, Kind::Status},
        TextCase{"not found page", {404, "<html>nf</html>", Mode::Whole, 0}, false, Kind::Status},
        TextCase{"empty body", {200, "", Mode::Whole, 0}, false, Kind::Empty},
        TextCase{"truncated body", {200, kFeed, Mode::CloseAfter, 10}, false, Kind::Cut},
        TextCase{"stall before answer", {200, kFeed, Mode::StallBefore, 0}, false, Kind::Silent},
        TextCase{"stall in the body", {200, kFeed, Mode::StallAfter, 10}, false, Kind::Silent},
        TextCase{"closed without answer", {200, kFeed, Mode::CloseSilently, 0}, false, Kind::NoConnection}));

TEST(HttpGet, RefusedConnectionFails) {
    QNetworkAccessManager network;
    HttpGet get(network);
    get.SetURL(QStringLiteral("http://127.0.0.1:%1/getupdate.php").arg(ClosedPort()));
    QSignalSpy error(&get, &HttpGet::Error);
    get.GetString();
    // Only the Error signal is awaited; nothing listens on the port ClosedPort gave.
    EXPECT_TRUE(error.wait(5000));
}

TEST(HttpGet, SendsAgentAndAsksForNoCache) {
    LoopbackServer server;
    server.Route(QStringLiteral("/x"), {200, "a", Mode::Whole, 0});
    QNetworkAccessManager network;
    HttpGet get(network);
    get.SetURL(server.Base() + QStringLiteral("/x"));
    QSignalSpy done(&get, &HttpGet::DoneString);
    get.GetString();
    ASSERT_TRUE(done.wait(5000));
    ASSERT_EQ(server.Heads().size(), 1);
    // Lower-cased so header-name case does not matter; the leading CRLF makes each match start a
    // header line.
    const QByteArray head = server.Heads().first().toLower();
    EXPECT_TRUE(head.contains("\r\nuser-agent: agent")) << head.constData();
    EXPECT_TRUE(head.contains("\r\ncache-control: no-cache")) << head.constData();
}

TEST(HttpGet, FreedWhileRunningSaysNothing) {
    LoopbackServer server;
    // The reply stalls before answering, so the getter is still running when it is destroyed at
    // the end of the block.
    server.Route(QStringLiteral("/x"), {200, "a", Mode::StallBefore, 0});
    QNetworkAccessManager network;
    int events = 0;
    {
        HttpGet get(network);
        QObject::connect(&get, &HttpGet::Error, [&] { ++events; });
        QObject::connect(&get, &HttpGet::DoneString, [&] { ++events; });
        get.SetURL(server.Base() + QStringLiteral("/x"));
        get.GetString();
        // Waiting on a destroyed signal that does not come within 100 ms just spins the event
        // loop, giving any queued signal a chance to arrive.
        QSignalSpy(&server, &QObject::destroyed).wait(100);
    }
    QSignalSpy(&server, &QObject::destroyed).wait(100);
    EXPECT_EQ(events, 0);
}

struct FileCase {
    const char* what;
    LoopbackServer::Reply reply;
    bool replaced;
};

class GetFileTest : public ::testing::TestWithParam<FileCase> {};

// A download replaces its target only when the whole body came with a success status; otherwise the
// old file stays as it was and nothing is left beside it.
TEST_P(GetFileTest, ReplacesTheTargetOnlyWhenComplete) {
    const FileCase& c = GetParam();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("banners/b1.gif"));
    WriteFile(target, "old banner");
    LoopbackServer server;
    server.Route(QStringLiteral("/baners/b1.gif"), c.reply);
    QNetworkAccessManager network;
    HttpGet get(network);
    get.SetTransferTimeout(400);
    get.SetURL(server.Base() + QStringLiteral("/baners/b1.gif"));
    get.SetFileName(target);
    QSignalSpy done(&get, &HttpGet::DoneFile);
    QSignalSpy error(&get, &HttpGet::Error);
    get.GetFile();
    for (int i = 0; i < 50 && done.isEmpty() && error.isEmpty(); ++i)
        done.wait(100);
    ASSERT_EQ(done.size() + error.size(), 1) << c.what;
    EXPECT_EQ(done.size(), c.replaced ? 1 : 0) << c.what;
    EXPECT_EQ(ReadFile(target), c.replaced ? c.reply.body : QByteArray("old banner")) << c.what;
    // Hidden files are listed too, so a partial or temporary file left beside b1.gif would fail
    // the check.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("banners"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("b1.gif")})
        << c.what;
}

// 6 signature bytes plus 3000 filler bytes make 3006 bytes, the response size the limit causes
// quote.
const QByteArray kGif = QByteArray("GIF89a") + QByteArray(3000, '\x07');

INSTANTIATE_TEST_SUITE_P(
    Replies, GetFileTest,
    ::testing::Values(FileCase{"whole file", {200, kGif, Mode::Whole, 0}, true},
                      FileCase{"empty file", {200, "", Mode::Whole, 0}, true},
                      FileCase{"not found", {404, "<html>nf</html>", Mode::Whole, 0}, false},
                      FileCase{"server error", {500, "<html>e</html>", Mode::Whole, 0}, false},
                      FileCase{"broken off", {200, kGif, Mode::CloseAfter, 1000}, false},
                      FileCase{"stalled", {200, kGif, Mode::StallAfter, 1000}, false}));

TEST(HttpGet, CreatesMissingFolders) {
    QTemporaryDir dir;
    LoopbackServer server;
    server.Route(QStringLiteral("/prices/p/logo.png"), {200, "png", Mode::Whole, 0});
    QNetworkAccessManager network;
    HttpGet get(network);
    get.SetURL(server.Base() + QStringLiteral("/prices/p/logo.png"));
    get.SetFileName(dir.filePath(QStringLiteral("prices/p/logo.png")));
    QSignalSpy done(&get, &HttpGet::DoneFile);
    get.GetFile();
    ASSERT_TRUE(done.wait(5000));
    // DoneFile carries the full target path.
    EXPECT_EQ(done.first().first().toString(), dir.filePath(QStringLiteral("prices/p/logo.png")));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("prices/p/logo.png"))), "png");
}

// Folders made for a file that did not land are removed again; the data folder above them stays.
TEST(HttpGet, FoldersMadeForAFileThatDidNotLandGo) {
    for (const LoopbackServer::Reply& reply : {LoopbackServer::Reply{404, "nf", Mode::Whole, 0},
                                               LoopbackServer::Reply{200, kGif, Mode::CloseAfter, 1000},
                                               LoopbackServer::Reply{200, kGif, Mode::StallAfter, 1000}}) {
        QTemporaryDir dir;
        // The data folder exists beforehand; only new and new/deeper are made by the getter, and
        // they must be gone after each failed reply.
        QDir().mkpath(dir.filePath(QStringLiteral("prices")));
        LoopbackServer server;
        server.Route(QStringLiteral("/prices/new/deeper/logo.png"), reply);
        QNetworkAccessManager network;
        HttpGet get(network);
        get.SetTransferTimeout(300);
        get.SetURL(server.Base() + QStringLiteral("/prices/new/deeper/logo.png"));
        get.SetFileName(dir.filePath(QStringLiteral("prices/new/deeper/logo.png")));
        QSignalSpy error(&get, &HttpGet::Error);
        get.GetFile();
        ASSERT_TRUE(error.wait(5000)) << reply.status;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("prices/new")))) << int(reply.mode);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("prices"))));
    }
}

struct LimitCase {
    const char* what;
    FetchLimits limits;
    qint64 budget;   // the run's byte budget (0: none)
    int filesBefore; // files of the same run fetched first, each whole
    LoopbackServer::Reply reply;
    Kind failure;
    const char* cause; // a part of the cause line, with its figures
    // When false, the getter must refuse before sending anything, which the server's request count
    // checks.
    bool asked = true; // the file was asked for at all
};

class LimitTest : public ::testing::TestWithParam<LimitCase> {};

FetchLimits With(const std::function<void(FetchLimits&)>& change) {
    FetchLimits limits;
    // silenceMs is set to 5000 before the change, so the stalled reply in the deadline row meets
    // the 300 ms request limit first.
    limits.silenceMs = 5000;
    change(limits);
    return limits;
}

// The limits of a whole run and of the machine: the run's byte budget shared by its requests, the disk
// reserve and the longest a request may take. Each fails the download, keeps the old file and says why
// with figures.
TEST_P(LimitTest, FailsTheDownloadWithItsFigures) {
    const LimitCase& c = GetParam();
    QTemporaryDir dir;
    LoopbackServer server;
    server.Route(QStringLiteral("/prices/x.gif"), c.reply);
    server.Route(QStringLiteral("/prices/before.gif"), {200, kGif, Mode::Whole, 0});
    QNetworkAccessManager network;
    ByteBudget budget;
    // Reset on every row but attached only when the row names a budget, so 0 runs without one.
    budget.Reset(c.budget);
    HttpGet get(network);
    get.SetLimits(c.limits);
    if (c.budget > 0)
        get.SetBudget(&budget);
    QSignalSpy done(&get, &HttpGet::DoneFile);
    QSignalSpy error(&get, &HttpGet::Error);
    // The earlier files go through the same getter and so draw on the same budget before the file
    // under test.
    for (int i = 0; i < c.filesBefore; ++i) {
        get.SetURL(server.Base() + QStringLiteral("/prices/before.gif"));
        get.SetFileName(dir.filePath(QStringLiteral("prices/before%1.gif").arg(i)));
        get.GetFile();
        ASSERT_TRUE(done.wait(5000)) << c.what;
    }
    const QString target = dir.filePath(QStringLiteral("prices/x.gif"));
    WriteFile(target, "old");
    get.SetURL(server.Base() + QStringLiteral("/prices/x.gif"));
    get.SetFileName(target);
    get.GetFile();
    ASSERT_TRUE(error.wait(5000)) << c.what;
    EXPECT_EQ(get.Failure().kind, c.failure) << c.what;
    EXPECT_TRUE(get.Failure().Cause().contains(QString::fromUtf8(c.cause)))
        << c.what << ": " << get.Failure().Cause().toStdString();
    EXPECT_EQ(ReadFile(target), "old") << c.what;
    // Requests counts every request the server received, the earlier files included.
    EXPECT_EQ(server.Requests().size(), c.filesBefore + (c.asked ? 1 : 0)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, LimitTest,
    ::testing::Values(
        LimitCase{
            "a file beyond the run's budget",
            With([](FetchLimits&) {}),
            2000,
            0,
            {200, kGif, Mode::Whole, 0},
            Kind::RunTotal,
            "исчерпан предел загрузки за одно обновление (загружено 0 байт из 2000 байт, ответ 3006 байт)"},
        LimitCase{"the budget shared with the files before",
                  With([](FetchLimits&) {}),
                  8000,
                  2,
                  {200, kGif, Mode::Whole, 0},
                  Kind::RunTotal,
                  "загружено 6012 байт из 8000 байт"},
        LimitCase{"the budget spent: nothing is asked",
                  With([](FetchLimits&) {}),
                  3006,
                  1,
                  {200, kGif, Mode::Whole, 0},
                  Kind::RunTotal,
                  "загружено 3006 байт из 3006 байт)",
                  false},
        LimitCase{"the disk reserve",
                  With([](FetchLimits& l) { l.diskReserve = qint64(1) << 60; }),
                  0,
                  0,
                  {200, kGif, Mode::Whole, 0},
                  Kind::DiskSpace,
                  ", нужно 3006 байт, запас 1099511627776 МиБ)"},
        LimitCase{"a request longer than its limit",
                  With([](FetchLimits& l) { l.maxRequestMs = 300; }),
                  0,
                  0,
                  {200, kGif, Mode::StallAfter, 1000},
                  Kind::Deadline,
                  "запрос идёт дольше 0.3 с."}));

// The owed files live in a small file of the program folder: kept across restarts, gone with the last
// one settled, and read as hostile (unknown kinds and names that would leave their folder are dropped).
TEST(OwedDownloads, KeptAcrossRestartsAndReadAsHostile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    {
        OwedDownloads owed(folder, {});
        // Added through the API as an archive and a logo; the expected paths show them kept under
        // info/ and prices/.
        owed.Add({MakeDownload(DownloadKind::Archive, QStringLiteral("a.7z")),
                  MakeDownload(DownloadKind::Logo, QStringLiteral("sub/l.png"))});
    }
    {
        QFile file(folder + OwedDownloads::FileName());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Appended lines that must be dropped on reading: a path leaving its folder, an unknown
        // kind, an absolute path, a control byte in a name, and a line without a tab.
        file.write("archive\t../../etc/passwd\nscript\tx.sh\nbanner\t/abs\nbanner\tb\x01\nno tab\n");
    }
    OwedDownloads owed(folder, {});
    QStringList paths;
    for (const Download& d : owed.All())
        paths << d.localPath;
    EXPECT_EQ(paths, (QStringList{QStringLiteral("info/a.7z"), QStringLiteral("prices/sub/l.png")}));
    // Settling the last owed file removes the file itself.
    owed.Settle(QStringLiteral("info/a.7z"));
    owed.Settle(QStringLiteral("prices/sub/l.png"));
    EXPECT_FALSE(QFileInfo::exists(folder + OwedDownloads::FileName()));
}

TEST(FileDownloads, EveryFileEndsOnceAndAFewRunAtATime) {
    QTemporaryDir dir;
    LoopbackServer server;
    const int files = 9;
    // Pictures are stored only when they are pictures: each begins with JPEG's signature.
    auto picture = [](int i) { return QByteArray("\xFF\xD8\xFF") + QByteArray::number(i); };
    for (int i = 0; i < files; ++i)
        server.Route(QStringLiteral("/prices/f%1.jpg").arg(i), {200, picture(i), Mode::Whole, 0});
    QNetworkAccessManager network;
    // The 3 here is the bound the count of running downloads is checked against below.
    FileDownloads downloads(network, {dir.path() + QLatin1Char('/'), server.Base(), 2000, 3});
    int running = 0, most = 0;
    QStringList ended;
    QObject::connect(&downloads, &FileDownloads::Started, [&] { most = std::max(most, ++running); });
    QObject::connect(&downloads, &FileDownloads::Ended,
                     [&](const QString& local, const QString&, bool archive, bool ok, const QString&) {
                         --running;
                         EXPECT_FALSE(archive);
                         EXPECT_TRUE(ok) << local.toStdString();
                         ended << local;
                     });
    for (int i = 0; i < files; ++i)
        downloads.Start(QStringLiteral("/prices/f%1.jpg").arg(i), QStringLiteral("prices/f%1.jpg").arg(i),
                        false);
    // Right after the nine Start calls all nine are outstanding, though none has finished yet.
    EXPECT_EQ(downloads.Outstanding(), files);
    for (int i = 0; i < 100 && ended.size() < files; ++i)
        QSignalSpy(&downloads, &FileDownloads::Ended).wait(100);
    EXPECT_EQ(ended.size(), files);
    EXPECT_LE(most, 3);
    EXPECT_EQ(downloads.Outstanding(), 0);
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("prices/f%1.jpg").arg(i))), picture(i));
}

TEST(FileDownloads, NamesAreSentAsPathsNotQueries) {
    QTemporaryDir dir;
    LoopbackServer server;
    QNetworkAccessManager network;
    FileDownloads downloads(network, {dir.path() + QLatin1Char('/'), server.Base(), 2000, 4});
    QSignalSpy ended(&downloads, &FileDownloads::Ended);
    // No route serves this name; only the request line matters, and the space, ? and # must be
    // percent-encoded into the path rather than start a query or fragment.
    downloads.Start(QStringLiteral("/update/a b?#.7z"), QStringLiteral("info/a b?#.7z"), true);
    ASSERT_TRUE(ended.wait(5000));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests().first(), "GET /update/a%20b%3F%23.7z HTTP/1.1");
    // Argument 2 of Ended is the archive flag passed to Start.
    EXPECT_TRUE(ended.first().at(2).toBool());
}

// Only a redirect to the same scheme, host and port stays on the site.
TEST(HttpGet, RedirectsStayOnTheSite) {
    const QUrl from(QStringLiteral("http://www.velomar-sib.ru/getupdate.php?tablenedv=ok"));
    const struct {
        const char* to;
        bool allowed;
    } cases[] = {
        {"http://www.velomar-sib.ru/new/getupdate.php", true},
        {"http://WWW.Velomar-Sib.ru:80/getupdate.php", true},
        {"http://www.velomar-sib.ru:8080/getupdate.php", false},
        {"http://evil.example/getupdate.php", false},
        {"https://www.velomar-sib.ru/getupdate.php", false},
        {"ftp://www.velomar-sib.ru/getupdate.php", false},
    };
    // Host names compare without regard to case and an explicit :80 equals the default; another
    // port, host or scheme is refused, and the check after the loop shows https to http is refused
    // too.
    for (const auto& c : cases)
        EXPECT_EQ(RedirectAllowed(from, QUrl(QString::fromLatin1(c.to))), c.allowed) << c.to;
    EXPECT_FALSE(
        RedirectAllowed(QUrl(QStringLiteral("https://a.ru/x")), QUrl(QStringLiteral("http://a.ru/x"))));
}

using publisher::Gzip;

// A gzip stream counts as whole only with its trailer, whose CRC-32 and length must match; the
// pieces may be of any size.
TEST(GzipInflater, WholeOnlyWithAMatchingTrailer) {
    QByteArray plain;
    for (int i = 0; i < 20000; ++i)
        plain += "<item><el name=id_org>" + QByteArray::number(i) + "</el></item>\r\n";
    const QByteArray gz = Gzip(plain);
    QByteArray badCrc = gz;
    // A gzip trailer is the CRC-32 followed by the 4-byte length, so size-6 lies in the CRC and
    // the last byte in the length.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
    QByteArray badLength = gz;
    badLength[badLength.size() - 1] = static_cast<char>(badLength[badLength.size() - 1] ^ 1);
    const struct {
        const char* what;
        QByteArray stream;
        bool complete;
        QByteArray inflated;
    } cases[] = {
        {"whole", gz, true, plain},
        {"two members", gz + Gzip("tail"), true, plain + "tail"},
        {"cut in the data", gz.left(gz.size() / 2), false, {}},
        {"cut in the trailer", gz.left(gz.size() - 3), false, plain},
        {"wrong CRC-32", badCrc, false, plain},
        {"wrong length", badLength, false, plain},
        {"garbage after", gz + "junk", false, plain},
        {"nothing", {}, false, {}},
    };
    for (const auto& c : cases) {
        // Each stream is fed in 1-, 7- and 100000-byte pieces; feeding stops at the first false
        // from Feed.
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(100000)}) {
            GzipInflater inflater;
            QByteArray out;
            bool ok = true;
            for (qsizetype at = 0; ok && at < c.stream.size(); at += piece)
                ok = inflater.Feed(QByteArrayView(c.stream).sliced(at, std::min(piece, c.stream.size() - at)),
                                   [&](const char* data, qsizetype size) {
                                       out.append(data, size);
                                       return true;
                                   });
            EXPECT_EQ(ok && inflater.Complete(), c.complete) << c.what << " " << piece;
            // Output is compared only for whole streams and for the stream cut in the trailer,
            // whose data was all inflated before the cut.
            if (c.complete || c.what == std::string_view("cut in the trailer")) {
                EXPECT_EQ(out, c.inflated) << c.what << " " << piece;
            }
        }
    }
}

} // namespace
