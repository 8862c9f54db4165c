// The update window against the publisher's site (velomar-site on 127.0.0.1) and its faults.
#include "UpdateFixture.h"
#include "support/ControlAudit.h"
#include "support/SiteProcess.h"

#include "updater/uUpdateTexts.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>

namespace {

QString SiteDb() {
    return QString::fromStdString(SiteProcess::SampleRoot()) + QStringLiteral("/arch.db");
}

QString Address(const SiteProcess& site) {
    return QString::fromStdString(site.Address());
}

TEST(UpdateWindow, LaidOutAsCreated) {
    UpdateFixture f(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
    TfUpdate& w = *f.window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Обновления"));
    const QStringList captions{QStringLiteral("Список организаций"), QStringLiteral("Недвижимость"),
                               QStringLiteral("Статьи"), QStringLiteral("Новостройки")};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(w.sCheckBox(n)->objectName(), QStringLiteral("sCheckBox%1").arg(n));
        EXPECT_EQ(w.sCheckBox(n)->text(), captions[n - 1]);
        EXPECT_EQ(w.sCheckBox(n)->isChecked(), n == 1);
    }
    EXPECT_TRUE(w.rLog()->isReadOnly());
    EXPECT_EQ(w.rLog()->lineWrapMode(), QPlainTextEdit::WidgetWidth) << "a long line is read whole";
    w.show();
    w.resize(900, 650);
    EXPECT_EQ(w.size(), QSize(900, 650)) << "the window can be made larger";
    EXPECT_EQ(w.sGauge1()->maximum(), 10);
    w.sGauge1()->setValue(7);
    EXPECT_EQ(w.sGauge1()->text(), QStringLiteral("70%"));
    EXPECT_EQ(w.bStart()->text(), QStringLiteral("Старт"));
    EXPECT_EQ(w.bClose()->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(f.Run().TimerLoadFile().interval(), 700);
    EXPECT_FALSE(f.Run().TimerLoadFile().isActive());
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("bStart")), w.bStart());
}

// A screen reader names every control in Russian, and Tab reaches each.
TEST(UpdateWindow, EveryControlIsNamedAndReachedByTab) {
    UpdateFixture f(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
    f.window->show();
    const QStringList unnamed = audit::Unnamed(*f.window);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    const QStringList unreachable = audit::Unreachable(*f.window);
    EXPECT_TRUE(unreachable.isEmpty()) << unreachable.join(QLatin1Char('\n')).toStdString();
}

TEST(UpdateWindow, NothingTickedOnlyEnablesStart) {
    UpdateFixture f(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
    f.Tick({});
    f.window->bStart()->setEnabled(false);
    f.Run().bStartClick();
    EXPECT_TRUE(f.window->bStart()->isEnabled());
    EXPECT_TRUE(f.window->LogLines().isEmpty());
    EXPECT_FALSE(f.Run().Busy());
}

// The button, unlike the run underneath, says when nothing is ticked; opened again, the window shows
// the end of its log.
TEST(UpdateWindow, StartWithNothingTickedSaysSoAndReopeningShowsTheLogsEnd) {
    UpdateFixture f(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
    f.Tick({});
    for (int i = 0; i < 60; ++i)
        f.window->bStart()->click();
    ASSERT_EQ(f.window->LogLines().size(), 60);
    EXPECT_EQ(f.window->LogLines().first(),
              QStringLiteral("Ничего не отмечено: отметьте, что обновить, и нажмите «Старт»."));
    EXPECT_TRUE(f.window->bStart()->isEnabled());
    f.window->show();
    QScrollBar* bar = f.window->rLog()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    f.window->hide();
    bar->setValue(0);
    f.window->show();
    EXPECT_EQ(bar->value(), bar->maximum());
    f.window->hide();
}

// Feeds 1, 2 and 3 in turn against the sample site: each after the previous one's import, the boxes
// end unchecked, the tables hold the site's rows, the files are fetched and the archive unpacked
// before the article tree is reloaded.
TEST(UpdateWindow, FeedsOneTwoThreeInTurn) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site));
    f.Tick({1, 2, 3});
    ASSERT_TRUE(f.StartAndWait());
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(f.window->sCheckBox(n)->isChecked()) << n;
    EXPECT_TRUE(f.window->bStart()->isEnabled());
    EXPECT_EQ(f.window->sGauge1()->value(), 10);

    using namespace updtext;
    const QStringList texts{Requested(1),   Processing(1),   Loaded(1),    Downloading(1), Requested(2),
                            Processing(2),  Loaded(2),       Requested(3), Processing(3),  Loaded(3),
                            Downloading(3), DownloadsDone(), NoInternet()};
    const QStringList log = f.LogOf(texts);
    // Requested(3) and Downloading(3) are the same words; so are Requested(2) and Downloading(2).
    EXPECT_EQ(log, (QStringList{Requested(1), Processing(1), Loaded(1), Downloading(1), Requested(2),
                                Processing(2), Loaded(2), Requested(3), Processing(3), Loaded(3),
                                Downloading(3), DownloadsDone()}))
        << f.window->LogLines().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(f.Count(QStringLiteral("organizations")),
              CountRows(SiteDb(), QStringLiteral("organizations"), QStringLiteral("lower(cd) = 'y'")));
    EXPECT_EQ(f.Count(QStringLiteral("jos_db2_dom_list")),
              CountRows(SiteDb(), QStringLiteral("jos_db2_dom_list")));
    EXPECT_EQ(f.Count(QStringLiteral("organizations"), QStringLiteral("cd <> 'y'")), 0);
    EXPECT_GT(f.Count(QStringLiteral("tvINFO"), QStringLiteral("v > 100")), 0);
    EXPECT_EQ(f.reloads, 2);
    EXPECT_TRUE(QFileInfo::exists(f.folder + QStringLiteral("info/stati2026.7z")));
    EXPECT_TRUE(QFileInfo::exists(f.folder + QStringLiteral("info/stati/normy2026.htm")))
        << f.Tree().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.Run().PendingArchives(), 0);

    EXPECT_EQ(f.window->LogLines().last(), updtext::RunSummary(0));

    // A second run, below a separator, finds nothing new in feed 1 and asks no files.
    f.Tick({1});
    const int before = f.window->LogLines().size();
    ASSERT_TRUE(f.StartAndWait());
    const QStringList second = f.window->LogLines().mid(before);
    ASSERT_EQ(second.size(), 5) << second.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(second[0].startsWith(QStringLiteral("———— Обновление "))) << second[0].toStdString();
    EXPECT_EQ(second.mid(1), (QStringList{Unsigned(), Requested(1), NoUpdates(1), updtext::RunSummary(0)}));
}

TEST(UpdateWindow, ARunWithoutDownloadsWritesNoEndMessage) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site));
    f.Tick({2});
    ASSERT_TRUE(f.StartAndWait());
    QTest::qWait(1000); // more than a tick of the download timer
    EXPECT_FALSE(f.window->LogLines().contains(updtext::DownloadsDone()));
    // An old site without a signed edition (no root key given, none required): each run says so.
    EXPECT_EQ(f.window->LogLines(),
              (QStringList{updtext::Unsigned(), updtext::Requested(2), updtext::Processing(2),
                           updtext::Loaded(2), updtext::RunSummary(0)}));
}

// Banner downloads that break off leave the banners that were there.
TEST(UpdateWindow, ABrokenDownloadKeepsTheOldBanner) {
    SiteProcess site({"--fault", "close-after:10", "--fault-on", "baners"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site));
    const QStringList names = f.PutOldBanners();
    ASSERT_FALSE(names.isEmpty());
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    int failures = 0;
    for (const QString& line : f.window->LogLines())
        failures += line.startsWith(QStringLiteral("Ошибка загрузки файла banners/"));
    EXPECT_GT(failures, 0);
    f.ExpectOldBanners(names);
    EXPECT_TRUE(f.window->LogLines().contains(updtext::DownloadsDone()));
}

class HostileArchive : public ::testing::TestWithParam<const char*> {};

// The site's hostile archives write nothing outside info/; the refused members are named in the log.
TEST_P(HostileArchive, WritesNothingOutsideInfo) {
    SiteProcess site({"--archive", GetParam()});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site));
    const QStringList before = f.Tree();
    f.Tick({3});
    ASSERT_TRUE(f.StartAndWait());
    for (const QString& entry : f.Tree()) {
        if (!before.contains(entry)) {
            EXPECT_TRUE(entry.startsWith(QStringLiteral("program/info/"))) << entry.toStdString();
            EXPECT_FALSE(QFileInfo(f.dir.filePath(entry)).isSymLink()) << entry.toStdString();
        }
    }
    EXPECT_TRUE(f.window->LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("отвергнут")))
        << f.window->LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.reloads, 2);
}

INSTANTIATE_TEST_SUITE_P(Site, HostileArchive, ::testing::Values("dotdot", "absolute", "symlink"));

// Closing the window during a run hides it; the run goes on and the log is there, continued, when it
// is shown again. A second start while a request is in flight is refused.
TEST(UpdateWindow, CloseDuringARunAndReopen) {
    SiteProcess site({"--fault", "stall-before", "--stall-ms", "1500", "--fault-on", "tablenedv"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    UpdateFixture f(Address(site), Address(site));
    f.window->show();
    f.Tick({1, 2});
    f.window->bStart()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.window->LogLines().contains(updtext::Requested(2)); }, 20000));
    f.window->bClose()->click();
    EXPECT_FALSE(f.window->isVisible());
    f.Run().bStartClick();
    EXPECT_TRUE(f.window->LogLines().contains(QStringLiteral("Обновление уже выполняется.")));
    const int shown = f.window->LogLines().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Idle(); }, 30000));
    f.window->show();
    const QStringList log = f.window->LogLines();
    EXPECT_GT(log.size(), shown);
    EXPECT_TRUE(log.contains(updtext::Loaded(2))) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(updtext::Requested(2)), 1);
    f.window->hide();
}

} // namespace
