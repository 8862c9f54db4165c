// The update against a broken or hostile site (velomar-site on 127.0.0.1 with its faults): every answer
// that is not a whole feed of the same site leaves the tables as they were and the log says why; and
// "Стоп" in each phase of a run.
#include "UpdateFixture.h"
#include "support/SiteProcess.h"

#include "updater/uUpdateTexts.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <functional>

namespace {

QString Address(const SiteProcess& site) {
    return QString::fromStdString(site.Address());
}

QString Log(const TfUpdate& window) {
    return window.LogLines().join(QLatin1Char('\n'));
}

// With VELOMAR_SCREENSHOT_DIR set, the window is written there as `name`.
void Screenshot(TfUpdate& window, const char* name) {
    const QString dir = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.show();
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
}

// Limits small enough for a test: silence 0.7 s, at least 1 KiB/s over 1 s, feeds up to 1 MiB.
UpdateLimits TestLimits() {
    UpdateLimits limits;
    limits.maxFeedBytes = UpdateLimits::kMiB;
    limits.minRate = 1024;
    limits.rateWindowMs = 1000;
    return limits;
}
constexpr int kSilenceMs = 700;

const QString kFailedImport = QStringLiteral("Ошибка загрузки в базу, данные не изменены. ");

struct HostileCase {
    const char* what;
    std::vector<std::string> args; // of velomar-site
    std::vector<int> feeds;        // ticked
    // For each ticked feed, the start of the line that must follow its request ("%1" the feed's
    // number): after a failed request the cause, after a failed import the import's failure.
    QString cause;
};

class HostileSite : public ::testing::TestWithParam<HostileCase> {};

// Every feed ticked fails: no table changes (row counts and checksum), "Загрузка в базу завершена"
// never appears, the cause line follows the failure message, and the last line names the feeds.
TEST_P(HostileSite, TablesUnchangedAndTheCauseLogged) {
    const HostileCase& c = GetParam();
    SiteProcess site(c.args);
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site), kSilenceMs, TestLimits());
    const QString before = f.Digest();
    f.Tick({});
    for (const int n : c.feeds)
        f.window->sCheckBox(n)->setChecked(true);
    ASSERT_TRUE(f.StartAndWait(30000)) << c.what;
    const QStringList log = f.window->LogLines();
    EXPECT_EQ(f.Digest(), before) << c.what;
    for (const int n : c.feeds) {
        const qsizetype requested = log.indexOf(updtext::Requested(n));
        ASSERT_GE(requested, 0) << c.what << "\n" << Log(*f.window).toStdString();
        const QString cause = c.cause.contains(QStringLiteral("%1")) ? c.cause.arg(n) : c.cause;
        const bool failedRequest = !cause.startsWith(kFailedImport);
        if (failedRequest) {
            ASSERT_GT(log.size(), requested + 2) << c.what;
            EXPECT_EQ(log[requested + 1], updtext::NoInternet()) << c.what;
            EXPECT_TRUE(log[requested + 2].startsWith(cause))
                << c.what << ": " << log[requested + 2].toStdString() << "\nwanted: " << cause.toStdString();
            // The closing lines name the failure again, with its cause.
            EXPECT_TRUE(log.mid(log.indexOf(updtext::RunSummary(static_cast<int>(c.feeds.size()))))
                            .contains(updtext::FailureAgain(log[requested + 1] + QLatin1Char(' ') +
                                                            log[requested + 2])))
                << c.what << "\n"
                << Log(*f.window).toStdString();
        } else {
            bool found = false;
            for (qsizetype i = requested + 1; i < log.size() && !found; ++i)
                found = log[i].startsWith(cause);
            EXPECT_TRUE(found) << c.what << "\n" << Log(*f.window).toStdString();
        }
        EXPECT_FALSE(log.contains(updtext::Loaded(n))) << c.what;
    }
    EXPECT_FALSE(log.contains(updtext::DownloadsDone())) << c.what;
    // The run's last line names the feeds it did not update.
    QStringList captions;
    for (const int n : c.feeds)
        captions << updtext::FeedCaption(n);
    EXPECT_EQ(log.last(), QStringLiteral("Не обновлены: ") + captions.join(QStringLiteral(", ")) + '.')
        << c.what;
    EXPECT_TRUE(f.window->bStart()->isEnabled());
    EXPECT_FALSE(f.window->bStop()->isEnabled());
    if (c.what == std::string_view("error page with items"))
        Screenshot(*f.window, "update_cause.png");
}

const QString kNoImport = kFailedImport + QStringLiteral("[%1] ни одна запись не сохранена");

INSTANTIATE_TEST_SUITE_P(
    Site, HostileSite,
    ::testing::Values(
        HostileCase{
            "refused", {"--fault", "refuse"}, {1}, QStringLiteral("Причина: нет соединения с сайтом")},
        HostileCase{"500 page",
                    {"--fault", "status-500"},
                    {1},
                    QStringLiteral("Причина: сайт ответил ошибкой, код 500.")},
        HostileCase{"error page with items",
                    {"--fault", "error-items"},
                    {1, 2},
                    QStringLiteral("Причина: сайт ответил ошибкой, код 500.")},
        HostileCase{
            "empty body", {"--fault", "empty"}, {1}, QStringLiteral("Причина: сайт прислал пустой ответ.")},
        HostileCase{"stall",
                    {"--fault", "stall-before", "--stall-ms", "3000"},
                    {1},
                    QStringLiteral("Причина: сайт не отвечает 0.7 с.")},
        HostileCase{"stall in the body",
                    {"--fault", "stall-middle", "--stall-ms", "3000"},
                    {1},
                    QStringLiteral("Причина: сайт не отвечает 0.7 с.")},
        HostileCase{"cut short",
                    {"--fault", "close-after:2000"},
                    {1},
                    QStringLiteral("Причина: ответ сайта оборван.")},
        HostileCase{"gzip cut short",
                    {"--fault", "gzip-cut"},
                    {1, 2},
                    QStringLiteral("Причина: ответ сайта оборван.")},
        HostileCase{"gzip without a length, its stream cut",
                    {"--fault", "gzip-short"},
                    {1, 2},
                    QStringLiteral("Причина: ответ сайта оборван.")},
        HostileCase{"trickle",
                    {"--fault", "trickle:8", "--trickle-ms", "40"},
                    {1},
                    QStringLiteral("Причина: ответ идёт слишком медленно (меньше 1024 байт/с за 1 с).")},
        HostileCase{"another content coding",
                    {"--fault", "brotli"},
                    {1},
                    QStringLiteral("Причина: ответ сжат неизвестным способом \"br\".")},
        HostileCase{
            "endless", {"--fault", "endless"}, {1, 2}, QStringLiteral("Причина: ответ сайта больше 1 МиБ.")},
        HostileCase{"redirect to another host",
                    {"--fault", "redirect:host"},
                    {1},
                    QStringLiteral("Причина: перенаправление на другой сайт: http://localhost:")},
        HostileCase{"redirect loop",
                    {"--fault", "redirect:loop"},
                    {2},
                    QStringLiteral("Причина: больше 5 перенаправлений.")},
        HostileCase{"the only item cut short", {"--fault", "items-cut"}, {1, 2, 4}, kNoImport},
        HostileCase{"an unknown column in every item",
                    {"--fault", "unknown-column"},
                    {1, 2, 4},
                    kFailedImport + QStringLiteral("[%1]")},
        HostileCase{"a lone <item> in garbage", {"--fault", "lone-item"}, {1, 2, 4}, kNoImport}));

// The limits of a run reach every request: the bytes of a run, the longest a request may take, the
// disk reserve. The request they end fails with the cause and its figures; the tables stay.
TEST(UpdateRunLimits, EndTheRequestWithTheirFigures) {
    const struct {
        const char* what;
        std::vector<std::string> args; // of velomar-site
        std::function<void(UpdateRun::Options&)> limit;
        QString cause;
    } cases[] = {
        {"the run's bytes",
         {},
         [](UpdateRun::Options& o) { o.limits.maxRunBytes = 100; },
         QStringLiteral("Причина: исчерпан предел загрузки за одно обновление (загружено ")},
        {"the request's time",
         {"--fault", "stall-before"},
         [](UpdateRun::Options& o) {
             o.transferTimeoutMs = 600000;
             o.limits.maxRequestMs = 400;
         },
         QStringLiteral("Причина: запрос идёт дольше 0.4 с.")},
        {"the disk reserve",
         {},
         [](UpdateRun::Options& o) { o.archiveLimits.diskReserveBytes = qint64(1) << 60; },
         QStringLiteral("Причина: на диске не остаётся запаса свободного места (свободно ")},
    };
    for (const auto& c : cases) {
        SiteProcess site(c.args);
        ASSERT_TRUE(site.Ok()) << site.Error();
        UpdateFixture f(Address(site), Address(site));
        c.limit(f.options);
        f.MakeWindow();
        const QString before = f.Digest();
        f.Tick({2});
        ASSERT_TRUE(f.StartAndWait(30000)) << c.what;
        const QStringList log = f.window->LogLines();
        ASSERT_GE(log.size(), 4) << c.what;
        EXPECT_EQ(log[2], updtext::NoInternet()) << c.what;
        EXPECT_TRUE(log[3].startsWith(c.cause)) << c.what << ": " << log[3].toStdString();
        EXPECT_EQ(log.last(), QStringLiteral("Не обновлены: Недвижимость.")) << c.what;
        EXPECT_EQ(f.Digest(), before) << c.what;
    }
}

// A redirect within the site is followed, and its feed imported.
TEST(UpdateSiteRedirect, FollowedOnTheSameSite) {
    SiteProcess site({"--fault", "redirect:same"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site), 5000, TestLimits());
    f.Tick({2});
    ASSERT_TRUE(f.StartAndWait());
    EXPECT_TRUE(f.window->LogLines().contains(updtext::Loaded(2))) << Log(*f.window).toStdString();
    EXPECT_EQ(f.Count(QStringLiteral("jos_db2_dom_list")),
              CountRows(QString::fromStdString(SiteProcess::SampleRoot()) + QStringLiteral("/arch.db"),
                        QStringLiteral("jos_db2_dom_list")));
}

// ---- "Стоп" ---------------------------------------------------------------------------------------

// Stops the run once `ready` holds, and checks what every stop leaves: the line, the buttons, the gauge
// back at 0, no run.
void StopWhen(UpdateFixture& f, const std::function<bool()>& ready) {
    f.window->show();
    EXPECT_FALSE(f.window->bStop()->isEnabled());
    f.window->bStart()->click();
    ASSERT_TRUE(QTest::qWaitFor(ready, 30000)) << Log(*f.window).toStdString();
    EXPECT_TRUE(f.window->bStop()->isEnabled());
    f.window->bStop()->click();
    EXPECT_TRUE(f.window->LogLines().contains(QStringLiteral("Обновление остановлено.")));
    EXPECT_FALSE(f.window->bStop()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Idle() && f.window->bStart()->isEnabled(); }, 10000));
    EXPECT_FALSE(f.Run().Running());
    EXPECT_EQ(f.window->sGauge1()->value(), 0) << "the gauge shows no progress of a stopped run";
    f.window->hide();
}

// In the request: the site stalls for ten minutes, the stop ends the request at once and no later feed
// is asked for. The stopped feed stays ticked with the ones after it, the last line names them, and the
// next "Старт" asks for it again.
TEST(UpdateStop, DuringTheRequest) {
    SiteProcess site({"--fault", "stall-before"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site), 600000);
    const QString before = f.Digest();
    f.Tick({1, 2});
    StopWhen(f, [&] { return f.window->LogLines().contains(updtext::Requested(1)); });
    QTest::qWait(200);
    EXPECT_EQ(
        f.window->LogLines(),
        (QStringList{updtext::Unsigned(), updtext::Requested(1), QStringLiteral("Обновление остановлено."),
                     QStringLiteral("Не обновлены: Список организаций, Недвижимость.")}));
    EXPECT_TRUE(f.window->sCheckBox(1)->isChecked()) << "the stopped feed is left for the next run";
    EXPECT_TRUE(f.window->sCheckBox(2)->isChecked()) << "the next feed is left for the next run";
    EXPECT_FALSE(f.getters.UpdGet()->Busy());
    EXPECT_EQ(f.Digest(), before);

    f.window->bStart()->click();
    EXPECT_TRUE(f.getters.UpdGet()->Busy()) << "the second run asks for the stopped feed";
    EXPECT_EQ(f.window->LogLines().count(updtext::Requested(1)), 2);
    f.window->bStopClick();
}

// In the import: a feed of 150,000 organisations; the stop rolls the import back.
TEST(UpdateStop, DuringTheImport) {
    QTemporaryDir root;
    QFile::copy(QString::fromStdString(SiteProcess::SampleRoot()) + QStringLiteral("/arch.db"),
                root.filePath(QStringLiteral("arch.db")));
    QFile::setPermissions(root.filePath(QStringLiteral("arch.db")), QFile::ReadOwner | QFile::WriteOwner);
    {
        Connection c;
        c.SetDatabase(root.filePath(QStringLiteral("arch.db")));
        auto q = DBCrate(c);
        q->Add(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000) "
            "INSERT INTO organizations (id_org, name_org, short_name_org, addr_org, city_org, razdel_org, "
            "baner_org, cd, dateupd) SELECT 100000 + i, 'Организация ' || i, 'Орг ' || i, 'ул. Ленина, ' || "
            "i, "
            "1, '1|2', 'n', 'y', 20260312 FROM n"));
        q->ExecSQL();
    }
    SiteProcess site({}, root.path().toStdString());
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site), 30000);
    const QString before = f.Digest();
    f.Tick({1});
    StopWhen(f, [&] { return f.window->LogLines().contains(updtext::Processing(1)); });
    const QStringList log = f.window->LogLines();
    EXPECT_FALSE(log.contains(updtext::Loaded(1))) << Log(*f.window).toStdString();
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(log[log.size() - 2].startsWith(kFailedImport + QStringLiteral("[1]")))
        << Log(*f.window).toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("Не обновлены: Список организаций."));
    EXPECT_TRUE(f.window->sCheckBox(1)->isChecked());
    EXPECT_EQ(f.Digest(), before);
}

// In the downloads: the banners trickle in; the stop ends them and the old banners stay, with nothing
// left beside them.
TEST(UpdateStop, DuringTheDownloads) {
    SiteProcess site({"--fault", "trickle:1", "--trickle-ms", "1000", "--fault-on", "baners"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site), 30000);
    const QStringList names = f.PutOldBanners();
    ASSERT_FALSE(names.isEmpty());
    f.Tick({1});
    StopWhen(f, [&] {
        return f.window->LogLines()
            .join(QLatin1Char('\n'))
            .contains(QStringLiteral("Загрузка файла banners/"));
    });
    QTest::qWait(800); // more than a tick of the download timer
    EXPECT_FALSE(f.window->LogLines().contains(updtext::DownloadsDone()));
    EXPECT_EQ(f.Run().PendingDownloads(), 0);
    // Feed 1 was updated; its banners are owed to the next run.
    EXPECT_GT(f.Run().Owed(), 0);
    EXPECT_EQ(f.window->LogLines().last(), QStringLiteral("Не загружено файлов: %1, они будут загружены при "
                                                          "следующем обновлении.")
                                               .arg(f.Run().Owed()));
    EXPECT_FALSE(f.window->sCheckBox(1)->isChecked());
    f.ExpectOldBanners(names);
    Screenshot(*f.window, "update_stop.png");
}

// While files come in, the line under the gauge tells the bytes received of those announced, the rate and
// the time left. With VELOMAR_SCREENSHOT_DIR set, the window is written there as update_progress.png.
TEST(UpdateWindow, TransfersShowBytesRateAndTimeLeft) {
    SiteProcess site({"--fault", "trickle:200", "--trickle-ms", "100", "--fault-on", "baners"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site), 30000);
    f.Tick({1});
    f.window->show();
    EXPECT_EQ(f.window->lTransfer()->text(), QString());
    f.window->bStart()->click();
    const QRegularExpression form(
        QStringLiteral("^\\d+,\\d из \\d+,\\d [КМ]Б, \\d+,\\d [КМ]Б/с, осталось \\d+:\\d\\d$"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.match(f.window->lTransfer()->text()).hasMatch(); }, 20000))
        << f.window->lTransfer()->text().toStdString() << "\n"
        << Log(*f.window).toStdString();
    Screenshot(*f.window, "update_progress.png");
    f.window->bStop()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.window->lTransfer()->text().isEmpty(); }, 5000));
}

// Closing the program during a run ends it without waiting for the site.
TEST(UpdateStop, ClosingTheWindowEndsTheRun) {
    SiteProcess site({"--fault", "stall-before"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site), 600000);
    f.Tick({1});
    f.window->bStart()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.getters.UpdGet()->Busy(); }, 10000));
    f.window.reset();
    EXPECT_FALSE(f.getters.UpdGet()->Busy());
}

} // namespace
