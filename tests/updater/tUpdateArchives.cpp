// Article archives of one run, some failing, against a loopback server of the test's own.
#include "LoopbackServer.h"
#include "UpdateFixture.h"
#include "support/TarWriter.h"

#include "updater/uArchiver.h"
#include "updater/uUpdateTexts.h"

#include <QPlainTextEdit>
#include <QProcess>

namespace {

// A 7-Zip archive holding one page, made with the real archiver.
QByteArray Archive(const QString& page, const QByteArray& text) {
    QTemporaryDir src;
    WriteBytes(src.filePath(page), text);
    QProcess p;
    p.setWorkingDirectory(src.path());
    p.start(FindArchiver({}).path,
            {QStringLiteral("a"), QStringLiteral("-bso0"), src.filePath(QStringLiteral("a.7z")), page});
    p.waitForFinished(30000);
    return ReadBytes(src.filePath(QStringLiteral("a.7z")));
}

QByteArray Hex(const QString& text) {
    QByteArray hex;
    for (QChar c : text)
        hex +=
            QByteArray::number(c.unicode() < 0x80 ? c.unicode() : '?', 16).rightJustified(2, '0').toUpper();
    return hex;
}

QByteArray Article(int id, const QString& name, const QString& archive) {
    return "<item><el name=\"id\">" + QByteArray::number(id) + "</el><el name=\"sname\">" + Hex(name) +
           "</el><el name=\"spath\">" + Hex(QStringLiteral("info\\") + name + QStringLiteral(".htm")) +
           "</el><el name=\"sfile\">" + archive.toLatin1() + "</el></item>\r\n";
}

// Three archives, one of them broken: the good ones are unpacked, the broken one is named in the log,
// and the article tree is reloaded once, after the last archive has ended, whichever that is.
TEST(UpdateArchives, ThreeArchivesOneFailing) {
    for (const QString& broken : {QStringLiteral("c.7z"), QStringLiteral("a.7z")}) {
        LoopbackServer server;
        server.Route(QStringLiteral("/getupdate.php"),
                     {200,
                      Article(501, QStringLiteral("a"), QStringLiteral("a.7z")) +
                          Article(502, QStringLiteral("b"), QStringLiteral("b.7z")) +
                          Article(503, QStringLiteral("c"), QStringLiteral("c.7z")),
                      LoopbackServer::Mode::Whole, 0});
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            const QString file = name + QStringLiteral(".7z");
            const QByteArray bytes = Archive(name + QStringLiteral(".htm"), name.toLatin1() + "-page");
            server.Route(
                QStringLiteral("/update/") + file,
                {200, file == broken ? bytes.left(bytes.size() / 2) : bytes, LoopbackServer::Mode::Whole, 0});
        }
        UpdateFixture f(server.Base(), server.Base());
        int reloadsAtEnd = -1;
        QObject::connect(&f.Run(), &UpdateRun::DownloadsEnded, [&] { reloadsAtEnd = f.reloads; });
        f.Tick({3});
        ASSERT_TRUE(f.StartAndWait());
        EXPECT_EQ(f.Count(QStringLiteral("tvINFO"), QStringLiteral("v >= 501")), 3);
        EXPECT_EQ(f.reloads, 2) << broken.toStdString();
        EXPECT_EQ(reloadsAtEnd, 2) << "the tree is reloaded before the downloads are reported ended";
        EXPECT_EQ(f.Run().PendingArchives(), 0);
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            const bool good = name + QStringLiteral(".7z") != broken;
            EXPECT_EQ(ReadBytes(f.folder + QStringLiteral("info/") + name + QStringLiteral(".htm")),
                      good ? name.toLatin1() + "-page" : QByteArray("<missing>"));
        }
        EXPECT_TRUE(f.window->LogLines().contains(QStringLiteral("Ошибка распаковки архива ") + broken +
                                                  QStringLiteral(".")))
            << f.window->LogLines().join(QLatin1Char('\n')).toStdString();
        // The downloads' end, then the run's summary with the archive's failure.
        const QStringList log = f.window->LogLines();
        ASSERT_GE(log.size(), 2);
        ASSERT_GE(log.size(), 3);
        EXPECT_EQ(log[log.size() - 3], updtext::DownloadsDone());
        EXPECT_EQ(log[log.size() - 2], updtext::RunSummary(1)) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.last(), updtext::FailureAgain(QStringLiteral("Ошибка распаковки архива ") + broken +
                                                    QStringLiteral(".")));
    }
}

// Articles packed in one archive: the archive is fetched and unpacked once.
TEST(UpdateArchives, OneArchiveOfSeveralArticlesIsFetchedOnce) {
    LoopbackServer server;
    server.Route(QStringLiteral("/getupdate.php"),
                 {200,
                  Article(701, QStringLiteral("p"), QStringLiteral("pq.7z")) +
                      Article(702, QStringLiteral("q"), QStringLiteral("pq.7z")),
                  LoopbackServer::Mode::Whole, 0});
    server.Route(QStringLiteral("/update/pq.7z"),
                 {200, Archive(QStringLiteral("p.htm"), "p-page"), LoopbackServer::Mode::Whole, 0});
    UpdateFixture f(server.Base(), server.Base());
    f.Tick({3});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_EQ(server.Requests().count("GET /update/pq.7z HTTP/1.1"), 1);
    EXPECT_EQ(ReadBytes(f.folder + QStringLiteral("info/p.htm")), "p-page");
    EXPECT_EQ(f.reloads, 2);
    EXPECT_EQ(f.Count(QStringLiteral("tvINFO"), QStringLiteral("v >= 701")), 2);
}

// An archive whose download fails counts as ended too; the tree still shows the committed articles.
TEST(UpdateArchives, AFailedArchiveDownloadIsLoggedAndTheTreeReloaded) {
    LoopbackServer server;
    server.Route(
        QStringLiteral("/getupdate.php"),
        {200, Article(601, QStringLiteral("x"), QStringLiteral("x.7z")), LoopbackServer::Mode::Whole, 0});
    UpdateFixture f(server.Base(), server.Base());
    f.Tick({3});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(f.window->LogLines().contains(QStringLiteral(
        "Ошибка загрузки файла info/x.7z, прежний файл сохранён. Причина: сайт ответил ошибкой, код 404.")));
    EXPECT_EQ(f.reloads, 2);
    EXPECT_EQ(f.Run().PendingArchives(), 0);
    // The closing lines: the summary, then the failure again, with its cause.
    const QStringList log = f.window->LogLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(
        log.mid(log.size() - 2),
        (QStringList{updtext::RunSummary(1), updtext::FailureAgain(QStringLiteral(
                                                 "Ошибка загрузки файла info/x.7z, прежний файл "
                                                 "сохранён. Причина: сайт ответил ошибкой, код 404."))}))
        << log.join(QLatin1Char('\n')).toStdString();
}

// Names from the site that hold line breaks, control characters or line separators are shown escaped:
// each line the window writes stays one line, and no line of the site's making appears.
TEST(UpdateArchives, NamesFromTheSiteStayOnOneLogLine) {
    LoopbackServer server;
    server.Route(QStringLiteral("/getupdate.php"),
                 {200,
                  Article(801, QStringLiteral("n"), QStringLiteral("evil\nforged\x1b[2J.7z")) +
                      Article(802, QStringLiteral("m"), QStringLiteral("m.tar")),
                  LoopbackServer::Mode::Whole, 0});
    TarWriter tar;
    tar.File("good.htm", "good");
    tar.File("../sep\xe2\x80\xa8line\xc2\x85\x1b\r\x7f.htm", "out");
    server.Route(QStringLiteral("/update/m.tar"), {200, tar.Bytes(), LoopbackServer::Mode::Whole, 0});
    UpdateFixture f(server.Base(), server.Base());
    f.Tick({3});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_EQ(ReadBytes(f.folder + QStringLiteral("info/good.htm")), "good");
    const QStringList log = f.window->LogLines();
    const QString all = log.join(QLatin1Char('\n'));
    EXPECT_EQ(f.window->rLog()->document()->blockCount(), log.size());
    for (const QString& line : log) {
        for (const QChar c : line)
            EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) ||
                         c.unicode() == 0x2028 || c.unicode() == 0x2029)
                << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("forged")) || line.startsWith(QStringLiteral("line")))
            << all.toStdString();
    }
    EXPECT_TRUE(all.contains(QStringLiteral("\"evil\\nforged\\x1b[2J.7z\""))) << all.toStdString();
    EXPECT_TRUE(
        all.contains(QStringLiteral("Файл архива m.tar отвергнут: ../sep\\u2028line\\x85\\x1b\\r\\x7f.htm")))
        << all.toStdString();
}

// The line under the gauge on its own: received of announced, rate, time left; what is not known yet is
// left out.
TEST(UpdateWindow, TransferLineTable) {
    const struct {
        qint64 received, announced;
        double rate;
        qint64 left;
        const char* shown;
    } lines[] = {
        {12897484, 47185920, 1258291.2, 27, "12,3 из 45,0 МБ, 1,2 МБ/с, осталось 0:27"},
        {512 * 1024, 2048 * 1024, 100 * 1024, 15, "0,5 из 2,0 МБ, 100,0 КБ/с, осталось 0:15"},
        {1536, 4096, 512, 5, "1,5 из 4,0 КБ, 0,5 КБ/с, осталось 0:05"},
        {3 << 20, -1, 1 << 20, -1, "3,0 МБ, 1,0 МБ/с"},
        {1 << 20, 2 << 20, -1, -1, "1,0 из 2,0 МБ"},
        {0, 1 << 30, 1024, 3725, "0,0 из 1024,0 МБ, 1,0 КБ/с, осталось 1:02:05"},
    };
    for (const auto& l : lines)
        EXPECT_EQ(updtext::TransferLine(l.received, l.announced, l.rate, l.left), QString::fromUtf8(l.shown));
    // The meter: a transfer of 100 KiB announced, 10 KiB a second for 2 s.
    TransferMeter meter;
    const int id = 0;
    EXPECT_EQ(meter.Text(), QString());
    for (int s = 0; s <= 2; ++s)
        meter.Take({{&id, s * 10 * 1024, 100 * 1024}}, s * 1000);
    EXPECT_EQ(meter.Text(), QStringLiteral("20,0 из 100,0 КБ, 10,0 КБ/с, осталось 0:08"));
    meter.Take({}, 3000);
    EXPECT_EQ(meter.Text(), QString());
}

// The escaping on its own.
TEST(UpdateArchives, OneLineTable) {
    const struct {
        QString text;
        QString shown;
    } lines[] = {
        {QStringLiteral("plain, кириллица, stati\\win.htm"),
         QStringLiteral("plain, кириллица, stati\\win.htm")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QStringLiteral("\x1b[31m\x7f"), QStringLiteral("\\x1b[31m\\x7f")},
        {QString(QChar(0x85)) + QChar(0x2028) + QChar(0x2029) + QChar(0x202E),
         QStringLiteral("\\x85\\u2028\\u2029\\u202e")},
        {QString(QChar(0)), QStringLiteral("\\x00")},
    };
    for (const auto& line : lines)
        EXPECT_EQ(updtext::OneLine(line.text), line.shown);
}

} // namespace
