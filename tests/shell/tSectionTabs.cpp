/*
 * Tests SectionTabs, the section buttons for real estate, the construction start page, the
 * exhibition, the map, the site, the questionnaire and the update, wired to a real PageDisplay and
 * Router over recording panes, desktop, view and prompts. The fixture copies sample pages into a
 * temporary program folder in Windows-1251, and each test checks what the panes were written, the
 * order of calls on the view, the prompts shown and AppContext fields such as Web_Path. The router
 * gets the tabs as a target, so navigating to the special about: addresses runs the same tab code
 * as pressing a button.
 */
#include "pages/AppContext.h"
#include "pages/Desktop.h"
#include "pages/uPageDisplay.h"
#include "pages/uRouter.h"
#include "shell/uBanners.h"
#include "shell/uPrompts.h"
#include "shell/uSectionTabs.h"
#include "shell/uSite.h"
#include "support/Recorders.h"
#include "util/uCodePage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class RecordingView : public SectionView {
public:
    // Each call is recorded as a short phrase in order, so a test can compare the whole sequence,
    // such as the panels going off before the realty first page.
    void SetSidePanelsVisible(bool visible) override { calls << (visible ? "panels on" : "panels off"); }
    void ShowNedvPressed() override { calls << "nedv pressed"; }
    void ShowUpdateWindow() override { calls << "update window"; }
    QStringList calls;
};

class RecordingPrompts : public Prompts {
public:
    // Answers OK to every question and Discard to every failed save, recording each text with a
    // prefix that names its kind.
    bool InformationOkCancel(const QString& text) override {
        shown << text;
        return true;
    }
    void Warning(const QString& text) override { shown << QStringLiteral("warning: ") + text; }
    void Error(const QString& text) override { shown << QStringLiteral("error: ") + text; }
    SaveChoice AskAfterFailedSave(const QString& text) override {
        shown << QStringLiteral("save failed: ") + text;
        return SaveChoice::Discard;
    }
    QStringList shown;
};

// The tabs over a real page display and router on a recording main pane, with the sample folder's own
// templates and pages (Windows-1251, as the distribution holds them).
class TabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QLatin1Char('/');
        for (const char* name : {"info/index.htm", "info/start.htm", "info/startfair.htm", "logos/logo.htm",
                                 "logosnedv/logo.htm", "pages/rundo/index.htm"})
            CopySample(QString::fromLatin1(name));
        ctx.programFolder = folder;
        ctx.display = &display;
        ctx.desktop = &desktop;
        // The two realty actions, the first page and the new-buildings catalogue, only record
        // here, so the tests see when they run relative to the view's calls.
        tabs.SetRealty(
            {[this] { view.calls << "realty first page"; }, [this] { view.calls << "new buildings"; }});
        router.SetTargets({nullptr, nullptr, &tabs});
    }
    void CopySample(const QString& name) {
        QFile src(QStringLiteral(VELOMAR_SOURCE_DIR "/data/folder/") + name);
        ASSERT_TRUE(src.open(QIODevice::ReadOnly)) << name.toStdString();
        // The sample is read as UTF-8 and written as Windows-1251; Sample decodes it back, so
        // comparisons are made on Unicode text.
        WriteFile(name, cp1251::Encode(QString::fromUtf8(src.readAll())));
    }
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(folder + name).path());
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QString Sample(const QString& name) const {
        QFile f(folder + name);
        return f.open(QIODevice::ReadOnly) ? cp1251::Decode(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString folder;
    RecordingPane main, left, right1, right2, top;
    RecordingDesktop desktop;
    RecordingView view;
    RecordingPrompts prompts;
    // Members are built in the order they are declared, so the panes, ctx, view and prompts exist
    // before the display, tabs and router take references to them.
    AppContext ctx;
    PageDisplay display{main, ctx};
    BannerPanes panes{left, right1, right2, top};
    SectionTabs tabs{ctx, panes, view, prompts};
    Router router{ctx, main};
};

} // namespace

TEST_F(TabsTest, RealEstateHidesTheColumnsAndConstructionBringsThemBackWithTheStartPage) {
    ctx.Web_Path = folder + QStringLiteral("pages/rundo/");
    // Real estate hides the side panels before its first page runs, clears Web_Path, shows its own
    // header and leaves the main pane to the realty code, which writes nothing here; the display
    // then reports -1.
    tabs.bTabNedvClick();
    EXPECT_EQ(view.calls, (QStringList{"panels off", "realty first page"}));
    EXPECT_TRUE(ctx.Web_Path.isEmpty());
    EXPECT_EQ(top.Last(), Sample(QStringLiteral("logosnedv/logo.htm")));
    EXPECT_TRUE(main.writes.isEmpty()); // the listing is the real-estate part's to write
    EXPECT_EQ(display.indexNextPage(), -1);

    view.calls.clear();
    ctx.Web_Path = QStringLiteral("x");
    // After the two start-page loads the display's index reads 1.
    tabs.sBitBtn3Click();
    tabs.sBitBtn3Click(); // pressing again reloads the start page
    EXPECT_EQ(view.calls, (QStringList{"panels on", "panels on"}));
    EXPECT_TRUE(ctx.Web_Path.isEmpty());
    EXPECT_EQ(display.indexNextPage(), 1);
    EXPECT_TRUE(main.Last().contains(QStringLiteral("action=\"<search>\"")));    // the start page
    EXPECT_TRUE(main.Last().contains(QStringLiteral("<body class=\"frame\">"))); // in its frame
    EXPECT_EQ(top.Last(), Sample(QStringLiteral("logos/logo.htm")));
    // The construction header is placed with a left offset of 50.
    EXPECT_EQ(top.styles.back().left, 50);
}

TEST_F(TabsTest, MissingSectionHeaderKeepsThePreviousOne) {
    // Without the real-estate header the click writes nothing to the top pane, so the header
    // written by the earlier construction click stays.
    QFile::remove(folder + QStringLiteral("logosnedv/logo.htm"));
    tabs.sBitBtn3Click();
    ASSERT_EQ(top.writes.size(), 1);
    tabs.bTabNedvClick();
    EXPECT_EQ(top.writes.size(), 1);
    EXPECT_EQ(top.Last(), Sample(QStringLiteral("logos/logo.htm")));
}

TEST_F(TabsTest, HeaderFilePathIsTheProgramFolder) {
    // The <FILE_PATH> token becomes the program folder, which ends in '/', and the backslash after
    // it is left as it is.
    WriteFile(QStringLiteral("logos/logo.htm"), "<img src=\"<FILE_PATH>logos\\top.png\">");
    tabs.sBitBtn3Click();
    EXPECT_EQ(top.Last(), QStringLiteral("<img src=\"") + folder + QStringLiteral("logos\\top.png\">"));
}

TEST_F(TabsTest, ExhibitionShowsItsPageBareWithEveryLinkThroughTheProgram) {
    tabs.bTabFairClick();
    EXPECT_EQ(view.calls, QStringList{"panels off"});
    EXPECT_EQ(ctx.Web_Path, folder + QStringLiteral("info/"));
    ASSERT_EQ(display.indexNextPage(), 0); // recorded
    const QString page = main.Last();
    EXPECT_FALSE(page.contains(QStringLiteral("class=\"frame\""))); // not framed
    EXPECT_TRUE(page.contains(QStringLiteral("Выставка ТАРВЕКС")));
    EXPECT_FALSE(page.contains(QStringLiteral("target="), Qt::CaseInsensitive));
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""),
                                  QRegularExpression::CaseInsensitiveOption);
    int links = 0;
    for (auto it = href.globalMatch(page); it.hasNext(); ++links)
        EXPECT_TRUE(it.next().captured(1).startsWith(QStringLiteral("<id_file>info\\")));
    EXPECT_GE(links, 3);
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"<id_file>info\\fair\\ssn2025.htm\"")));
    EXPECT_EQ(top.Last(), Sample(QStringLiteral("logos/logo.htm")));

    // A click on such a link opens the exhibition page through the router's local-file branch.
    CopySample(QStringLiteral("info/fair/ssn2025.htm"));
    // The router takes this address down its local-file branch, reports row 19 and moves the
    // display's index from 0 to 1.
    EXPECT_TRUE(
        router.WebBrowserBeforeNavigate2(QStringLiteral("about:<id_file>info\\fair\\ssn2025.htm"), {}));
    EXPECT_EQ(router.LastRow(), 19);
    EXPECT_TRUE(main.Last().contains(QStringLiteral("«Сибирская строительная неделя»")));
    EXPECT_EQ(display.indexNextPage(), 1);
}

TEST_F(TabsTest, NewBuildingCatalogueOpensAfterTheRealEstateListing) {
    // This runs the whole real-estate switch, then marks the real-estate tab pressed and opens the
    // new-buildings catalogue.
    tabs.sPanel1Click();
    EXPECT_EQ(view.calls, (QStringList{"panels off", "realty first page", "nedv pressed", "new buildings"}));
    EXPECT_EQ(top.Last(), Sample(QStringLiteral("logosnedv/logo.htm")));
}

TEST_F(TabsTest, HomeLinkShowsTheStartPageAndLeavesPanelsAndHeader) {
    ctx.Web_Path = folder + QStringLiteral("pages/rundo/");
    // The home link only reloads the start page: the view is not called and the header is not
    // written again.
    tabs.sLabel9Click();
    EXPECT_TRUE(view.calls.isEmpty());
    EXPECT_TRUE(top.writes.isEmpty());
    EXPECT_TRUE(ctx.Web_Path.isEmpty());
    EXPECT_TRUE(main.Last().contains(QStringLiteral("action=\"<search>\"")));
}

TEST_F(TabsTest, MapProgramStartsBesideTheCatalogueOrSaysItCannot) {
    struct Case {
        std::vector<const char*> present;
        const char* expected;
    };
    // With no program the plain name "map" is still tried; with only map.exe that one is used;
    // with both, "map" wins.
    const Case cases[] = {{{}, "map"}, {{"map.exe"}, "map.exe"}, {{"map", "map.exe"}, "map"}};
    for (const Case& c : cases) {
        QFile::remove(folder + QStringLiteral("map"));
        QFile::remove(folder + QStringLiteral("map.exe"));
        for (const char* name : c.present)
            WriteFile(QString::fromLatin1(name), "#!/bin/sh\n");
        desktop.started.clear();
        // Each case is tried once with the start succeeding and once with it failing, and only the
        // failure shows a prompt.
        for (const bool starts : {true, false}) {
            prompts.shown.clear();
            desktop.startSucceeds = starts;
            tabs.bTabMapClick();
            EXPECT_EQ(desktop.started.last(), folder + QString::fromLatin1(c.expected));
            // Without a map program the user is told so, with the program looked for.
            EXPECT_EQ(prompts.shown.size(), starts ? 0 : 1);
            if (!starts) {
                EXPECT_TRUE(prompts.shown.first().contains(QStringLiteral("Программа карты не найдена")))
                    << prompts.shown.first().toStdString();
            }
        }
    }
}

// The map button's verdict follows the same program the click starts: none, one that may not run, one
// that may (either name).
TEST_F(TabsTest, MapIsUnavailableWithoutAProgramThatRuns) {
    struct Case {
        const char* present;
        QFileDevice::Permissions permissions;
        const char* reason; // part of the tooltip; null: available
    };
    const auto runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A map file without the owner's execute permission is reported as not allowed to run; with
    // it, either name makes the map available and the reason empty.
    const Case cases[] = {{nullptr, plain, "нет программы карты"},
                          {"map", plain, "запускать не разрешено"},
                          {"map", runnable, nullptr},
                          {"map.exe", runnable, nullptr}};
    for (const Case& c : cases) {
        QFile::remove(folder + QStringLiteral("map"));
        QFile::remove(folder + QStringLiteral("map.exe"));
        if (c.present) {
            WriteFile(QString::fromLatin1(c.present), "#!/bin/sh\n");
            ASSERT_TRUE(QFile::setPermissions(folder + QString::fromLatin1(c.present), c.permissions));
        }
        const QString reason = tabs.MapUnavailableReason();
        SCOPED_TRACE(c.present ? c.present : "none");
        if (c.reason) {
            EXPECT_TRUE(reason.startsWith(QStringLiteral("Карта недоступна: "))) << reason.toStdString();
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        }
    }
}

TEST_F(TabsTest, SiteAndQuestionnaireOpenOutsideTheProgram) {
    tabs.imgSiteClick();
    tabs.sLabel7Click();
    EXPECT_EQ(desktop.opened, (QStringList{site::Address(), folder + QStringLiteral("info/anketa.html")}));
    EXPECT_TRUE(main.writes.isEmpty());
}

TEST_F(TabsTest, UpdateNeedsMoreThanTenFreeBytes) {
    // With 10 free the update is refused, with 11 it opens; the callback also checks that the
    // space is asked about the program folder.
    for (const double free : {0.0, 10.0, 11.0}) {
        view.calls.clear();
        prompts.shown.clear();
        tabs.SetDiskSpace([&](const QString& at) {
            EXPECT_EQ(at, folder);
            return DiskSpace{1e9, free};
        });
        tabs.bUpdateClick();
        if (free > 10) {
            EXPECT_EQ(view.calls, QStringList{"update window"});
            EXPECT_TRUE(prompts.shown.isEmpty());
        } else {
            EXPECT_TRUE(view.calls.isEmpty()) << free;
            EXPECT_EQ(prompts.shown, QStringList{"warning: Обновление программы невозможно."});
        }
    }
}

TEST_F(TabsTest, BannerClickOpensItsPageFramedWithItsFolder) {
    // The left-banner form with backslashes and the top-banner form after about:blank with slashes
    // both give the same Web_Path and a framed page, and each adds one to the display's index.
    for (const QString& address : {QStringLiteral("about:<id_rb1>pages\\rundo\\index.htm"),
                                   QStringLiteral("about:blank<id_tb1>pages/rundo/index.htm")}) {
        ctx.Web_Path.clear();
        const int before = display.indexNextPage();
        EXPECT_TRUE(router.WebBrowserBeforeNavigate2(address, {}));
        EXPECT_EQ(ctx.Web_Path, folder + QStringLiteral("pages/rundo/")) << address.toStdString();
        EXPECT_TRUE(main.Last().contains(QStringLiteral("ООО «Рундо»: кровля под ключ")));
        EXPECT_TRUE(main.Last().contains(QStringLiteral("<body class=\"frame\">")));
        EXPECT_EQ(display.indexNextPage(), before + 1);
    }
}

TEST_F(TabsTest, AddressHistoryPastTheOldestRunsTheRealEstateTab) {
    // With the realty list page as the oldest address, going back past it reaches router row 4,
    // which runs the real-estate tab.
    display.RecordAddress(QStringLiteral("about:?PageNextDomList=1&SortDom="));
    EXPECT_TRUE(router.WebBrowserBeforeNavigate2(QStringLiteral("about:<back_page_dom>"), {}));
    EXPECT_EQ(router.LastRow(), 4);
    EXPECT_EQ(view.calls, (QStringList{"panels off", "realty first page"}));
}

TEST_F(TabsTest, RealEstatePageThatFailsLeavesThePageAndStillSwitchesTheSection) {
    std::vector<QString> errors;
    tabs.SetErrorHandler([&](const std::exception& e) { errors.push_back(QString::fromUtf8(e.what())); });
    // Both realty actions throw; the error handler receives both errors while the panels still go
    // off, the tab is still marked pressed and the real-estate header is still shown.
    tabs.SetRealty({[] { throw std::runtime_error("no such table: jos_db2_dom_list"); },
                    [] { throw std::runtime_error("no such table: tNovdomlist"); }});
    tabs.sPanel1Click();
    EXPECT_EQ(view.calls, (QStringList{"panels off", "nedv pressed"}));
    EXPECT_EQ(top.Last(), Sample(QStringLiteral("logosnedv/logo.htm")));
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(TabsTest, TheStartAndExhibitionPagesAreOpenedAgainByTheAddressTheyAnnounce) {
    const std::pair<std::function<void()>, QString> cases[] = {
        {[this] { tabs.sBitBtn3Click(); }, QStringLiteral("about:<id_home>")},
        {[this] { tabs.sLabel9Click(); }, QStringLiteral("about:<id_home>")},
        {[this] { tabs.bTabFairClick(); }, QStringLiteral("about:<id_file>info\\startfair.htm")},
    };
    // Each page records the address it was opened by, and navigating to that address must render
    // the same page again.
    for (const auto& [open, address] : cases) {
        open();
        const QString page = main.Last();
        EXPECT_EQ(display.CurrentAddress(), (PageAddress{address, {}}));
        EXPECT_TRUE(router.WebBrowserBeforeNavigate2(address, {}));
        // The same page; the exhibition's links name their folder with '/' where the tab wrote '\'.
        EXPECT_EQ(main.Last().replace(QStringLiteral("<id_file>info/"), QStringLiteral("<id_file>info\\")),
                  page)
            << address.toStdString();
    }
}
