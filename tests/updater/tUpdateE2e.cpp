// End to end: the real main window on a copy of the sample program folder, updated from the sample
// publisher's site on loopback; the new organisations and articles appear in the trees and pages.
#include "support/FolderCopy.h"
#include "support/Recorders.h"
#include "support/RecordingPrompts.h"
#include "support/SiteProcess.h"

#include "../shell/WebTestSupport.h"
#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "pages/web/WebPane.h"
#include "shell/uFirstRun.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uPrompts.h"
#include "shell/uUpdateOffer.h"
#include "shell/uWindowState.h"
#include "updater/uHttpGet.h"
#include "updater/uUpdate.h"
#include "updater/uUpdateTexts.h"
#include "util/uLog.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QStringList TopLevelTexts(QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QString PaneText(WebPane& pane) {
    return Eval(pane, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

// Shows a page through op and waits until the main pane holds it.
QString ShowAndRead(TfMain& window, const std::function<void()>& op) {
    // The spy is connected before op runs, so a write signalled during op is not missed. If
    // nothing is written within 10 s, the pane's current text is read anyway, and the caller's
    // contains check is what fails.
    QSignalSpy spy(window.WebBrowser(), &WebPane::written);
    op();
    spy.wait(10000);
    return PaneText(*window.WebBrowser());
}

// The program folder is a fresh copy for each run, so the update's imports and downloads never
// touch the distribution folder.
TEST(UpdateEndToEnd, NewOrganisationsAndArticlesAppearAfterTheUpdate) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog/");
    CopyFolder(QStringLiteral(VELOMAR_DIST_DIR "/"), folder);
    QSettings settings(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    // Both values are written before MainCore is given the settings object, so they are in place
    // when FormCreate reads its settings.
    settings.setValue(QStringLiteral("Start Page"), 1);
    settings.setValue(QStringLiteral("StartUpdate"), 1);
    SilentPrompts prompts;
    RecordingDesktop desktop;
    MainCore core({folder, CommandLine(), &settings, &prompts, {}, &desktop});
    UpdateGetters getters;
    // The hooks must be set before FormCreate. The two ASSERTs below show that FormCreate creates
    // the getters through them, and the checks after window.close show that closing frees them.
    core.Hooks().createGetters = [&getters] { getters.Create(); };
    core.Hooks().freeGetters = [&getters] { getters.Free(); };
    TfMain window(core);
    window.FormCreate();
    ASSERT_NE(getters.UpdGet(), nullptr);
    ASSERT_NE(getters.UpdGetNedv(), nullptr);
    UpdateRun::Options options;
    options.feedsBase = QString::fromStdString(site.Address());
    options.filesBase = options.feedsBase;
    // The reload callback rebuilds tree 3 from a new query on the core's connection. Tree 3 is the
    // tree read as tvINFO below, so this callback is what puts the new article into the tree.
    TfUpdate fUpdate(
        core.Context(), getters, options,
        [&core, &window] { window.Pages().Trees().Lodi(*DBCrate(core.ZConnection()), 3); }, &window);
    window.resize(1280, 800);
    window.show();

    const QString article = QStringLiteral("Новые своды правил 2026 года для малоэтажного строительства");
    QTreeWidget* tvINFO = window.Tree(3);
    EXPECT_FALSE(TopLevelTexts(tvINFO).contains(article));
    // This is the baseline. Organisation 2001's card lacks the name before the update, so finding
    // it afterwards shows that the update added it.
    EXPECT_FALSE(ShowAndRead(window, [&] {
                     window.Pages().Catalog().ShowOrgCard(QStringLiteral("2001"));
                 }).contains(QStringLiteral("Обь-Фасад")));

    fUpdate.show();
    // Boxes 1 to 3 are ticked and box 4 is unticked: n <= 3 is true for n = 1, 2, 3 and false for
    // n = 4.
    for (int n = 1; n <= 4; ++n)
        fUpdate.sCheckBox(n)->setChecked(n <= 3);
    fUpdate.bStart()->click();
    UpdateRun& run = fUpdate.Run();
    // The run counts as over only when all three hold: not busy, no downloads pending, and the
    // file-load timer stopped. The wait is bounded at 60 s.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !run.Busy() && run.PendingDownloads() == 0 && !run.TimerLoadFile().isActive(); },
        60000));
    EXPECT_TRUE(fUpdate.LogLines().contains(updtext::DownloadsDone()));
    // A summary of 0 as the last line is the expected end of this run. On a mismatch the whole log
    // is printed.
    EXPECT_EQ(fUpdate.LogLines().last(), updtext::RunSummary(0))
        << fUpdate.LogLines().join(QLatin1Char('\n')).toStdString();

    // A screenshot is written only when the environment variable is set, so ordinary runs write
    // nothing.
    const QString screenshots = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        QDir().mkpath(screenshots);
        EXPECT_TRUE(fUpdate.grab().save(screenshots + QStringLiteral("/update.png")));
    }
    fUpdate.hide();

    // The article tree was reloaded: the new article is a node, and its page came with the archive.
    const QStringList nodes = TopLevelTexts(tvINFO);
    // indexOf gives -1 when the article is absent, which the ASSERT below reports together with
    // every node.
    const int at = static_cast<int>(nodes.indexOf(article));
    ASSERT_GE(at, 0) << nodes.join(QLatin1Char('\n')).toStdString();
    // tvNormativDOCClick is given only the tree number, so the node to show is chosen by making it
    // the tree's current item first.
    tvINFO->setCurrentItem(tvINFO->topLevelItem(at));
    EXPECT_TRUE(ShowAndRead(window, [&] { window.Pages().Trees().tvNormativDOCClick(3); }).contains(article));

    // The new organisation's card.
    EXPECT_TRUE(ShowAndRead(window, [&] {
                    window.Pages().Catalog().ShowOrgCard(QStringLiteral("2001"));
                }).contains(QStringLiteral("Обь-Фасад")));

    // At close the getters are freed.
    window.close();
    EXPECT_EQ(getters.UpdGet(), nullptr);
    EXPECT_EQ(getters.UpdGetNedv(), nullptr);
    // Any prompt raised while the test ran would have been recorded in prompts.shown, so an empty
    // list means none was raised.
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(QLatin1Char('\n')).toStdString();
}

// The first start: the offer ticks "Список организаций", "Недвижимость" and "Статьи", starts the run and
// shows the window modally; closing the window ends the modal showing while the run goes on. Once per user.
TEST(UpdateFirstStart, OfferStartsTheRunAndShowsTheWindowOnce) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog/");
    // The program folder here holds only an info folder and the database, enough for an update run
    // without the main window.
    QDir().mkpath(folder + QStringLiteral("info"));
    QFile::copy(QStringLiteral(VELOMAR_DIST_DIR "/arch.db"), folder + QStringLiteral("arch.db"));
    // The copy is made owner-writable so that the run's imports can write to it.
    QFile::setPermissions(folder + QStringLiteral("arch.db"), QFile::ReadOwner | QFile::WriteOwner);
    Connection db;
    db.SetDatabase(folder + QStringLiteral("arch.db"));
    Log log(folder, false);
    AppContext context;
    context.programFolder = folder;
    context.db = &db;
    context.log = &log;
    UpdateGetters getters;
    getters.Create();
    UpdateRun::Options options;
    options.feedsBase = QString::fromStdString(site.Address());
    options.filesBase = options.feedsBase;
    // There is no main window here, so the reload callback does nothing.
    TfUpdate fUpdate(context, getters, options, [] {});
    DialogUpdateOffer offer(fUpdate);
    QSettings settings(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    SilentPrompts prompts;

    // Closes the modal window once the run is over (or after a bounded wait).
    QElapsedTimer waited;
    waited.start();
    bool sawModal = false;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        UpdateRun& run = fUpdate.Run();
        sawModal = sawModal || (fUpdate.isVisible() && fUpdate.isModal());
        const bool idle = !run.Busy() && run.PendingDownloads() == 0 && !run.TimerLoadFile().isActive();
        if (fUpdate.isVisible() && (idle || waited.elapsed() > 60000))
            fUpdate.bClose()->click();
    });
    closer.start();
    firstrun::UpdateOfferOnShow(settings, offer, prompts, folder);
    EXPECT_TRUE(sawModal);
    // After the first call the key is in the settings. The second call below is made with the same
    // settings object and shows no window.
    EXPECT_TRUE(settings.contains(QStringLiteral("StartUpdate")));
    EXPECT_TRUE(prompts.shown.isEmpty());
    const QStringList log1 = fUpdate.LogLines();
    // Feeds 1 to 3 must each be processed and feed 4 must not.
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(log1.contains(updtext::Processing(n))) << n << log1.join('\n').toStdString();
    EXPECT_FALSE(log1.contains(updtext::Processing(4)));
    // All four boxes end unticked, including box 4, which the offer never ticked.
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(fUpdate.sCheckBox(n)->isChecked()) << n;

    // A later start makes no offer.
    sawModal = false;
    firstrun::UpdateOfferOnShow(settings, offer, prompts, folder);
    EXPECT_FALSE(sawModal);
    // An unchanged log shows that the second call started no run.
    EXPECT_EQ(fUpdate.LogLines(), log1);
}

// The update window keeps the size the user gave it in the settings store, as the main window does.
TEST(UpdateWindowState, SizeKeptInTheSettings) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog/");
    QDir().mkpath(folder + QStringLiteral("info"));
    AppContext context;
    context.programFolder = folder;
    UpdateGetters getters;
    getters.Create();
    QSettings settings(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    {
        TfUpdate fUpdate(context, getters, UpdateRun::Options(), [] {});
        WindowState state(fUpdate, settings, WindowState::UpdateGeometryKey());
        fUpdate.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fUpdate));
        fUpdate.resize(910, 630);
        // The short wait lets the resize be handled before the window is closed.
        QTest::qWait(50);
        fUpdate.bClose()->click();
    }
    EXPECT_FALSE(settings.value(WindowState::UpdateGeometryKey()).toByteArray().isEmpty());
    // A new window with the same settings key must come back at the size set above, 910 by 630.
    TfUpdate fUpdate(context, getters, UpdateRun::Options(), [] {});
    WindowState state(fUpdate, settings, WindowState::UpdateGeometryKey());
    fUpdate.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fUpdate));
    EXPECT_EQ(fUpdate.size(), QSize(910, 630));
}

} // namespace
