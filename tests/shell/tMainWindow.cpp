/*
 * Checks the main window and its start-up helpers against a temporary program folder. Each fixture
 * test copies sample info pages into that folder, makes an SQLite file named arch.db where needed,
 * and builds a MainCore with recording prompts, update offer and desktop before constructing
 * TfMain and running FormCreate. The recorders keep what would have been asked, opened or started,
 * so tests compare those lists instead of showing real dialogs or launching processes. Tests that
 * need web content wait for WebPane::written or poll the page with script evaluation. Standalone
 * tests cover the first-run rules, the about texts, the quiet-terminal flags, Qt's Russian
 * translations, exception logging and optional screenshots.
 */
#include "WebTestSupport.h"
#include "database/uDatabase.h"
#include "pages/Desktop.h"
#include "shell/uAbout.h"
#include "shell/uAppIcon.h"
#include "shell/uApplication.h"
#include "shell/uFirstRun.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uPrompts.h"
#include "shell/uQuietTerminal.h"
#include "shell/uSettingsDialog.h"
#include "shell/uSite.h"
#include "shell/uTranslations.h"
#include "support/Recorders.h"
#include "support/RecordingPrompts.h"
#include "tools/uListCSV.h"
#include "util/uCodePage.h"
#include "util/uLog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Records each of the three overridden update calls in order, as "tick", "start" or "show". Tests
// compare that sequence instead of running an update.
class RecordingUpdate : public UpdateOffer {
public:
    void TickFirstRunFeeds() override { calls << QStringLiteral("tick"); }
    void StartAndShow() override { calls << QStringLiteral("start"); }
    void ShowModal() override { calls << QStringLiteral("show"); }
    QStringList calls;
};

// Creates the parent folders first, because QFile does not. The ASSERT inside this void helper
// ends only the helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Creating one table gives the file real database content, which later opens without the database
// error.
void MakeDatabase(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "create table t(a);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

class MainWindowTest : public ::testing::Test {
protected:
    // Each test gets a fresh program folder holding three sample info pages, plus its own INI
    // settings file, so no test reads the user's real settings or another test's.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/prog/");
        QDir().mkpath(folder);
        for (const char* name : {"info/index.htm", "info/start.htm", "info/style.css"})
            ASSERT_TRUE(CopySample(folder, QString::fromLatin1(name))) << name;
        settings =
            std::make_unique<QSettings>(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    }
    // May be called several times in one test. The old window goes first, a new core then replaces
    // the old one, and a new window is built over it and given the recording update offer before
    // FormCreate runs the start-up steps.
    void Start(const QStringList& args) {
        window.reset(); // the panes go before the core that holds their browser profile
        core = std::make_unique<MainCore>(
            MainCore::Options{folder, CommandLine(args), settings.get(), &prompts, {}, &desktop});
        window = std::make_unique<TfMain>(*core);
        window->SetUpdateOffer(&update);
        window->FormCreate();
    }
    void TearDown() override {
        // Same order as in Start: the window goes before the core it refers to.
        window.reset();
        core.reset();
    }
    // Reads today's log, decodes it from code page 1251 and splits it at CRLF, skipping empty
    // lines. From each line it keeps only the text after the first " : ", so a line ending in " :
    // 5" gives "5". A missing log gives an empty list.
    QStringList LogLines() const {
        QFile f(folder + QStringLiteral("log/") + Log::FileName(QDate::currentDate()));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line :
             cp1251::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.section(QStringLiteral(" : "), 1);
        return lines;
    }

    // Writes a minimal shell script named map and makes it executable by its owner. In the tests
    // below, its presence is what enables the map button.
    void WriteMapProgram() {
        QFile map(folder + QStringLiteral("map"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("#!/bin/sh\n");
        ASSERT_TRUE(map.setPermissions(map.permissions() | QFileDevice::ExeOwner));
    }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<QSettings> settings;
    RecordingPrompts prompts;
    RecordingUpdate update;
    RecordingDesktop desktop;
    // Declared before window, so members destroyed in reverse order also remove the window before
    // the core.
    std::unique_ptr<MainCore> core;
    std::unique_ptr<TfMain> window;
};

} // namespace

TEST_F(MainWindowTest, StartWithLogWritesTheStepsInOrder) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    Start({QStringLiteral("/LOG")});
    QStringList expected;
    // With /LOG, each start-up step logs its number. The expected list is 1 to 24 without 21,
    // which is 23 lines, so a step that is missing, repeated, moved or newly logged fails the
    // comparison.
    for (int i = 1; i <= 24; ++i)
        if (i != 21)
            expected << QString::number(i);
    EXPECT_EQ(LogLines(), expected);
    // The home-page question is the only prompt. With a readable database, no open error is added.
    EXPECT_EQ(prompts.shown, QStringList{firstrun::HomePagePromptText()}); // no database message
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velomar, ") + site::Name());
}

TEST_F(MainWindowTest, StartPageIsFramedAndShown) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    Start({});
    QSignalSpy spy(window->WebBrowser(), &WebPane::written);
    ASSERT_TRUE(spy.wait(10000));
    WebPane& pane = *window->WebBrowser();
    EXPECT_EQ(Eval(pane, QStringLiteral("document.querySelector('form').getAttribute('action')")).toString(),
              QStringLiteral("<search>"));
    // The style sheet comes through the program's scheme by its absolute path with a backslash.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The sheet counts as loaded only once its rules can be read, and this is polled for
            // up to five seconds.
            return Eval(pane, QStringLiteral("document.styleSheets.length > 0 && "
                                             "document.styleSheets[0].cssRules.length > 0"))
                .toBool();
        },
        5000));
}

TEST_F(MainWindowTest, SearchFormSendsTheTextAsEscapedCodeUnits) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    Start({});
    WebPane& pane = *window->WebBrowser();
    QSignalSpy spy(&pane, &WebPane::written);
    ASSERT_TRUE(spy.wait(10000));
    std::vector<std::pair<QString, QByteArray>> seen;
    // Returning true lets the navigation go on; the test only records the address and the posted
    // body.
    pane.onBeforeNavigate = [&](const QString& url, const QByteArray& body) {
        seen.emplace_back(url, body);
        return true;
    };
    Eval(pane, QStringLiteral("document.getElementById('search_words').value = 'Аб c';"));
    window->show();
    ASSERT_TRUE(ClickElement(pane, QStringLiteral("document.querySelector('input[type=submit]')")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
    EXPECT_EQ(seen.front().first, QStringLiteral("about:<search>"));
    // The text is sent as UTF-16 code units, each written as two escaped bytes with the high byte
    // first: А is U+0410, giving %04%10; б is U+0431, giving %04%31; the space gives %00%20; c
    // gives %00%63.
    EXPECT_EQ(seen.front().second, QByteArray("search_type=2&search_text=%04%10%04%31%00%20%00%63"));
}

TEST_F(MainWindowTest, MissingOrCorruptDatabaseIsNamedAndTheWindowOpens) {
    // The first round has no arch.db at all. The second writes 4096 bytes of 'x', which cannot be
    // opened as a database. Each round must give exactly one prompt naming the full path, and the
    // window must still open with an empty first tree.
    for (const bool corrupt : {false, true}) {
        prompts.shown.clear();
        // With Start Page already set, the home-page question is not asked, so the database
        // message is the only prompt.
        settings->setValue(QStringLiteral("Start Page"), 1);
        if (corrupt)
            WriteFile(folder + QStringLiteral("arch.db"), QByteArray(4096, 'x'));
        Start({});
        ASSERT_EQ(prompts.shown.size(), 1) << corrupt;
        EXPECT_TRUE(prompts.shown.front().startsWith(QStringLiteral("Не удалось открыть базу данных: ") +
                                                     folder + QStringLiteral("arch.db\n")))
            << prompts.shown.front().toStdString();
        window->show();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->Tree(0)->topLevelItemCount(), 0);
        window.reset();
    }
}

TEST_F(MainWindowTest, HomePagePromptAndUpdateOfferComeOncePerUser) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    // Runs once for a refusal and once for an acceptance. The first start asks once, stores the
    // site address as home page only if accepted, and sends tick then start to the update. A
    // second start on the same settings asks nothing and adds no update call.
    for (const bool ok : {false, true}) {
        settings->clear();
        prompts.shown.clear();
        update.calls.clear();
        prompts.answer = ok;
        Start({});
        window->FormShow();
        EXPECT_EQ(prompts.shown, QStringList{firstrun::HomePagePromptText()});
        EXPECT_EQ(settings->value(firstrun::BrowserHomePageKey()).toString(),
                  ok ? site::Address() : QString());
        EXPECT_EQ(update.calls, (QStringList{QStringLiteral("tick"), QStringLiteral("start")}));
        window.reset();
        Start({});
        window->FormShow();
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(update.calls.size(), 2);
    }
}

// A settings store that cannot be written cannot remember the one-time questions: they are skipped, not
// asked again at every start.
TEST(FirstRun, UnwritableSettingsStoreSkipsTheOneTimeQuestions) {
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Below a plain file no folder can be made, whoever runs the test.
    QSettings settings(dir.filePath(QStringLiteral("plain/Velomar.conf")), QSettings::IniFormat);
    RecordingPrompts prompts;
    RecordingUpdate update;
    // Two starts on the same unwritable store. If a failed write counted as answered, or were
    // ignored, the second start would ask again; here neither start may prompt or touch the
    // update.
    for (int start = 0; start < 2; ++start) {
        firstrun::HomePagePrompt(settings, prompts);
        firstrun::UpdateOfferOnShow(settings, update, prompts, dir.path() + QLatin1Char('/'));
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    EXPECT_TRUE(update.calls.isEmpty()) << update.calls.join(' ').toStdString();
}

// After the first start the update comes again only with Update/AtStart.
TEST(FirstRun, UpdateAtEveryStartOnlyWhenAsked) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("Velomar.conf")), QSettings::IniFormat);
    RecordingPrompts prompts;
    // With three starts and no Update/AtStart, only the first start calls the update, making 2
    // calls. With it set, each start makes two calls, so 6 in all.
    for (const bool atStart : {false, true}) {
        settings.clear();
        settings.setValue(QStringLiteral("Update/AtStart"), atStart);
        RecordingUpdate update;
        for (int start = 0; start < 3; ++start)
            firstrun::UpdateOfferOnShow(settings, update, prompts, dir.path() + QLatin1Char('/'));
        EXPECT_EQ(update.calls.size(), atStart ? 6 : 2) << update.calls.join(' ').toStdString();
    }
}

TEST(AboutBox, CatalogueDateIsTheNewestChangeStampOfTheOrganisations) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("arch.db"));
    // The cases run in order on one file, each adding to what the last left behind. First comes a
    // file without the organizations table, then an empty table. Next come integer stamps whose
    // newest is shown as day.month.year, with NULL and the older stamps passed over. Last comes a
    // text stamp that is reported as it stands.
    const struct {
        const char* sql;
        const char* date;
    } cases[] = {
        {"create table other(a);", "нет данных"},
        {"create table organizations(id_org, dateupd);", "нет данных"},
        {"insert into organizations values (1, 20250301), (2, 20250312), (3, NULL), (4, 20241231);",
         "12.03.2025"},
        {"insert into organizations values (5, 'в работе');", "в работе"},
    };
    for (const auto& c : cases) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.sql;
        sqlite3_close(db);
        // A new Connection for each case reads the file as it is after that case's statement.
        Connection connection;
        connection.SetDatabase(path);
        EXPECT_EQ(about::CatalogueDate(connection), QString::fromUtf8(c.date)) << c.sql;
    }
    const QString text =
        about::AboutText(QStringLiteral("0.1"), about::BuildDate(), QStringLiteral("12.03.2025"));
    EXPECT_TRUE(text.contains(QStringLiteral("Данные каталога от: 12.03.2025")));
    EXPECT_TRUE(text.contains(QStringLiteral("Версия программы: 0.1")));
    // The build date must parse in the dd.MM.yyyy form.
    EXPECT_TRUE(QDate::fromString(about::BuildDate(), QStringLiteral("dd.MM.yyyy")).isValid())
        << about::BuildDate().toStdString();
}

TEST(QuietTerminal, DiagnosticsOnlyWhenAskedFor) {
    // No argument and no environment value means no diagnostics. A lower-case /log after /edit
    // does not count, while a lone /LOG or the value "1" does.
    EXPECT_FALSE(quiet::DiagnosticsWanted(CommandLine(), QByteArray()));
    EXPECT_FALSE(
        quiet::DiagnosticsWanted(CommandLine({QStringLiteral("/edit"), QStringLiteral("/log")}), {}));
    EXPECT_TRUE(quiet::DiagnosticsWanted(CommandLine({QStringLiteral("/LOG")}), {}));
    EXPECT_TRUE(quiet::DiagnosticsWanted(CommandLine(), QByteArray("1")));
    // "--log-level=3" stands alone when no flags are given and is appended after existing ones.
    // Flags that already turn on logging are returned unchanged.
    EXPECT_EQ(quiet::QuietChromiumFlags(QByteArray()), QByteArray("--log-level=3"));
    EXPECT_EQ(quiet::QuietChromiumFlags("--disable-gpu"), QByteArray("--disable-gpu --log-level=3"));
    EXPECT_EQ(quiet::QuietChromiumFlags("--enable-logging --v=1"), QByteArray("--enable-logging --v=1"));
}

// Qt's own texts (message box buttons, file dialogs, the print preview) come in Russian.
TEST(QtTranslationsTest, QtsOwnButtonsAreRussian) {
    const QtTranslations translations;
    // At least one translation catalogue must have been installed.
    EXPECT_GE(translations.Installed(), 1);
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // The & marking the shortcut letter is removed before comparing.
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    // The print preview window and the file dialogs.
    const std::pair<const char*, const char*> texts[] = {
        {"QPrintPreviewDialog", "Print Preview"},
        {"QPrintPreviewDialog", "Zoom in"},
        {"QFileDialog", "Save As"},
        {"QFileDialog", "Look in:"},
        {"QFileDialog", "File &name:"},
    };
    // Each source text must come back different from itself, which proves a translation was found
    // without fixing its exact wording.
    for (const auto& [context, text] : texts)
        EXPECT_NE(QCoreApplication::translate(context, text), QString::fromLatin1(text))
            << context << " " << text;
}

TEST_F(MainWindowTest, AdministratorBarOnlyWithEditAsFirstArgument) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    // Only an exact lower-case /edit as the first argument shows the administrator bar and makes
    // the connection writable. Upper case, or /edit after another argument, leaves the bar hidden
    // and the connection read-only.
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("/edit")}, true},
        {{QStringLiteral("/EDIT")}, false},
        {{QStringLiteral("/log"), QStringLiteral("/edit")}, false},
    };
    for (const auto& [args, admin] : cases) {
        Start(args);
        EXPECT_EQ(!window->findChild<QWidget*>(QStringLiteral("pEdit"))->isHidden(), admin)
            << args.join(' ').toStdString();
        EXPECT_EQ(core->ZConnection().ReadOnly(), !admin);
        window.reset();
    }
}

TEST_F(MainWindowTest, CsvButtonOpensTheExportWindowWithTheAdministratorsBoxesInAdministratorMode) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    for (bool admin : {false, true}) {
        Start(admin ? QStringList{QStringLiteral("/edit")} : QStringList());
        // The export window is built on the core's connection and edit flag, so its administrator
        // boxes follow the mode the core was started in.
        TfListCSV csv(core->ZConnection(), core->IsEdit(), &core->Logger());
        window->SetListCSV(&csv);
        bool shown = false;
        bool idVisible = false;
        // shown can only be true once click has returned if this zero-delay timer fired while the
        // export window was open in its own event loop. close then ends that loop so the click
        // returns.
        QTimer::singleShot(0, &csv, [&] {
            shown = csv.isVisible();
            idVisible = !csv.findChild<QCheckBox*>(QStringLiteral("cbid"))->isHidden();
            csv.close();
        });
        window->findChild<QAbstractButton*>(QStringLiteral("sSpeedButton2"))->click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(idVisible, admin);
        // The window is reset before csv leaves the loop scope, so the window never holds a
        // pointer to a destroyed export window.
        window.reset();
    }
}

TEST_F(MainWindowTest, LayoutNamesEveryTree) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    Start({});
    const char* names[] = {"tvCatalogORG", "tvNormativDOC", "tvFair", "tvINFO", "tvStrRINOK"};
    // Tree indices 0 to 4 must carry these object names, in this order.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window->Tree(i)->objectName(), QString::fromLatin1(names[i]));
    // Back and next start disabled, because no page history exists yet.
    for (const char* name : {"sbBack", "sbNext"})
        EXPECT_FALSE(window->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled());
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("bTabNedv"))->isHidden());

    // The real-estate tab in red and the exhibition tab in green, both bold; a hand over the
    // new-building bar.
    const std::pair<const char*, QColor> tabs[] = {{"bTabNedv", QColor(255, 0, 0)},
                                                   {"bTabFair", QColor(0, 128, 0)}};
    for (const auto& [name, color] : tabs) {
        auto* tab = window->findChild<QToolButton*>(QString::fromLatin1(name));
        // Polishing applies the style first, so the palette and font read here are the ones the
        // window finally shows.
        tab->ensurePolished();
        EXPECT_EQ(tab->palette().color(tab->foregroundRole()), color) << name;
        EXPECT_TRUE(tab->font().bold()) << name;
    }
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("sPanel1"))->cursor().shape(),
              Qt::PointingHandCursor);
}

TEST_F(MainWindowTest, ErrorInAStartupStepIsLoggedAndTheWindowOpens) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    // The core is built here rather than through Start, so that the nedv hook can be replaced
    // before FormCreate runs the steps. /nedv makes a start-up step call that hook.
    core = std::make_unique<MainCore>(
        MainCore::Options{folder,
                          CommandLine({QStringLiteral("/log"), QStringLiteral("/nedv")}),
                          settings.get(),
                          &prompts,
                          {},
                          &desktop});
    window = std::make_unique<TfMain>(*core);
    core->Hooks().bTabNedvClick = [] { throw std::runtime_error("no listing"); };
    window->FormCreate();
    ASSERT_FALSE(LogLines().isEmpty());
    // The last log line holds the exception's message followed by its class name in parentheses.
    EXPECT_EQ(LogLines().back(), QStringLiteral("Error: no listing(std::runtime_error)"));
    window->show();
    EXPECT_TRUE(window->isVisible());
}

TEST(AppError, EscapingExceptionIsLoggedWithItsClassName) {
    QTemporaryDir dir;
    const Log log(dir.path() + QLatin1Char('/'), true);
    auto* app = qobject_cast<VelomarApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The log object is local, so SetLog(nullptr) must run before it goes out of scope.
    app->SetLog(&log);
    struct Thrower : QObject {
        bool event(QEvent*) override { throw std::invalid_argument("boom"); }
    } thrower;
    QEvent event(QEvent::User);
    // The exception does not leave sendEvent: the call returns false and the error is written to
    // the log.
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
    app->SetLog(nullptr);
    QFile f(log.Folder() + Log::FileName(QDate::currentDate()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith(" : Error: boom(std::invalid_argument)\r\n"));
}

TEST_F(MainWindowTest, NedvAnywhereOpensTheRealEstateSection) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    // /NEDV and /nedv both open the section, alone or after /log. The word without a slash is not
    // taken as the option.
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("/log"), QStringLiteral("/NEDV")}, true},
        {{QStringLiteral("/nedv")}, true},
        {{QStringLiteral("nedv")}, false},
    };
    for (const auto& [args, nedv] : cases) {
        Start(args);
        // In the real-estate section, the three columns are hidden and the tab is checked.
        for (const char* name : {"sP_Left", "sP_Search", "sP_Right"})
            EXPECT_EQ(window->findChild<QWidget*>(QString::fromLatin1(name))->isHidden(), nedv)
                << name << " " << args.join(' ').toStdString();
        EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("bTabNedv"))->isChecked(), nedv);
        window.reset();
    }
}

TEST_F(MainWindowTest, RightBannerClickOpensItsPageInTheMainPane) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    ASSERT_TRUE(CopySample(folder, QStringLiteral("pages/rundo/index.htm")));
    Start({});
    WebPane& main = *window->WebBrowser();
    WebPane& banner = *window->webBanerRight1();
    QSignalSpy shown(&main, &WebPane::written);
    ASSERT_TRUE(shown.wait(10000)); // the start page
    // The banners load once the start page is shown, from the event loop.
    ASSERT_TRUE(WaitInEventLoop([&] { return !banner.Loading(); }, 10000));
    // The banner page must be shown without a left margin.
    EXPECT_EQ(Eval(banner, QStringLiteral("document.body.style.marginLeft")).toString(),
              QStringLiteral("0px"));
    window->show();
    ASSERT_TRUE(ClickElement(banner, QStringLiteral("document.querySelector('a')")));
    ASSERT_TRUE(shown.wait(10000));
    // The banner's relative href with backslashes resolves under the program folder:
    // pages\rundo\index.htm gives folder + "pages/rundo/".
    EXPECT_EQ(core->Context().Web_Path, folder + QStringLiteral("pages/rundo/"));
    EXPECT_TRUE(Eval(main, QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("ООО «Рундо»: кровля под ключ")));
    // Back is now enabled, because the start page lies behind the banner's page in the history.
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("sbBack"))->isEnabled());
}

TEST_F(MainWindowTest, BannersAndHeaderLoadOnceTheStartPageIsShownAndShowTheirContent) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    ASSERT_TRUE(CopySample(folder, QStringLiteral("banners/left/left.htm")));
    ASSERT_TRUE(CopySample(folder, QStringLiteral("logos/logo.htm")));
    core = std::make_unique<MainCore>(
        MainCore::Options{folder, CommandLine(QStringList()), settings.get(), &prompts, {}, &desktop});
    window = std::make_unique<TfMain>(*core);
    // What happens in which order: the start page shown, a small pane starting its load.
    QStringList events;
    const std::pair<WebPane*, QString> small[] = {{window->webBanerLeft(), QStringLiteral("left")},
                                                  {window->webBanerRight1(), QStringLiteral("right1")},
                                                  {window->webBanerRight2(), QStringLiteral("right2")},
                                                  {window->WebTop(), QStringLiteral("top")}};
    // The handlers are connected before FormCreate, so no load that starts during start-up is
    // missed.
    for (const auto& [pane, name] : small)
        QObject::connect(pane->page(), &QWebEnginePage::loadStarted,
                         [&events, name = name] { events << name; });
    QObject::connect(window->WebBrowser(), &WebPane::written,
                     [&events](bool) { events << QStringLiteral("start page"); });
    window->FormCreate();
    ASSERT_TRUE(WaitInEventLoop(
        [&] {
            // Waits up to twenty seconds until the start page has been written and none of the
            // four small panes is still loading.
            return events.contains(QStringLiteral("start page")) &&
                   std::none_of(std::begin(small), std::end(small),
                                [](const auto& p) { return p.first->Loading(); });
        },
        20000));
    ASSERT_FALSE(events.isEmpty());
    // The start page must come first, before any small pane begins to load.
    EXPECT_EQ(events.first(), QStringLiteral("start page")) << events.join(' ').toStdString();

    // Each shows what it was written, with its style.
    auto eval = [](WebPane* pane, const char* js) { return Eval(*pane, QString::fromLatin1(js)).toString(); };
    EXPECT_TRUE(eval(window->webBanerLeft(), "document.querySelector('a').getAttribute('href')")
                    .startsWith(QStringLiteral("<id_tb1>pages\\berdkirpich")));
    EXPECT_EQ(eval(window->webBanerRight1(), "document.querySelector('a').getAttribute('href')"),
              QStringLiteral("<id_rb1>pages\\rundo\\index.htm"));
    EXPECT_EQ(eval(window->webBanerRight2(), "document.querySelector('a').getAttribute('href')"),
              QStringLiteral("<id_rb2>pages\\pelmorin\\index.html"));
    EXPECT_TRUE(eval(window->WebTop(), "document.body.innerText").contains(QStringLiteral("VELOMAR")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The styles may apply after the content, so they are polled for up to five seconds.
            return eval(window->WebTop(), "document.body.style.marginLeft") == QStringLiteral("50px") &&
                   eval(window->webBanerLeft(), "document.body.style.overflowY") == QStringLiteral("hidden");
        },
        5000));
}

TEST_F(MainWindowTest, PriceLinkInCapitalsOpensTheFileWithItsSpace) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    WriteFile(folder + QStringLiteral("prices/прайс лист.txt"), "price");
    Start({});
    WebPane& main = *window->WebBrowser();
    QSignalSpy shown(&main, &WebPane::written);
    ASSERT_TRUE(shown.wait(10000));
    // The link uses the upper-case <PRICE> marker, a backslash and %20. The desktop must receive
    // folder + "prices/прайс лист.txt", with a forward slash and a real space.
    window->Pages().Display().ShowPage(QStringLiteral("<a href=\"<PRICE>") + folder +
                                       QStringLiteral("prices\\прайс%20лист.txt\">Прайс-лист</a>"));
    ASSERT_TRUE(shown.wait(10000));
    window->show();
    ASSERT_TRUE(ClickElement(main, QStringLiteral("document.querySelector('a')")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, 5000));
    EXPECT_EQ(desktop.opened, QStringList{folder + QStringLiteral("prices/прайс лист.txt")});
    // Opening the price file does not navigate, so the page index stays at 1.
    EXPECT_EQ(window->Pages().Display().indexNextPage(), 1); // the page on screen stays
}

TEST_F(MainWindowTest, MapButtonIsDisabledAndSaysWhyWithoutAMapProgram) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    // The first round runs without the map program; the second writes it into the same folder
    // before starting.
    for (const bool present : {false, true}) {
        if (present)
            WriteMapProgram();
        Start({});
        auto* map = window->findChild<QToolButton*>(QStringLiteral("bTabMap"));
        EXPECT_FALSE(map->isHidden());
        EXPECT_EQ(map->isEnabled(), present);
        EXPECT_EQ(map->toolTip().isEmpty(), present) << map->toolTip().toStdString();
        if (!present) {
            EXPECT_TRUE(map->toolTip().startsWith(QStringLiteral("Карта недоступна")));
        }
        // Clicking a disabled button does nothing, so nothing is started in the first round and
        // one program is started in the second.
        map->click();
        EXPECT_EQ(desktop.started.size(), present ? 1 : 0);
    }
}

TEST_F(MainWindowTest, TabsSwitchTheColumnsAndTheButtonsLeaveTheProgram) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    WriteMapProgram();
    settings->setValue(QStringLiteral("Start Page"), 1);
    Start({});
    auto click = [&](const char* name) {
        window->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    };
    auto columnsShown = [&] {
        int shown = 0;
        for (const char* name : {"sP_Left", "sP_Search", "sP_Right"})
            shown += window->findChild<QWidget*>(QString::fromLatin1(name))->isHidden() ? 0 : 1;
        return shown;
    };
    // Real estate hides all three columns, sBitBtn3 brings the three back, the exhibition tab
    // hides them and points Web_Path at info/, and sPanel1 keeps them hidden and clears Web_Path.
    click("bTabNedv");
    EXPECT_EQ(columnsShown(), 0);
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("bTabNedv"))->isChecked());
    click("sBitBtn3");
    EXPECT_EQ(columnsShown(), 3);
    click("bTabFair");
    EXPECT_EQ(columnsShown(), 0);
    EXPECT_EQ(core->Context().Web_Path, folder + QStringLiteral("info/"));
    click("sPanel1");
    EXPECT_EQ(columnsShown(), 0);
    EXPECT_TRUE(core->Context().Web_Path.isEmpty());

    // Between them, the map tab and sBitBtn4 start the map program once and open the site address
    // once.
    click("bTabMap");
    click("sBitBtn4");
    EXPECT_EQ(desktop.started, QStringList{folder + QStringLiteral("map")});
    EXPECT_EQ(desktop.opened, QStringList{site::Address()});
    click("bUpdate");
    // Only "show" is recorded, because FormShow never ran here, so the first-run tick and start
    // did not happen.
    EXPECT_EQ(update.calls, QStringList{QStringLiteral("show")});
}

// With VELOMAR_SCREENSHOT_DIR set: the main window on the distribution's sample folder after start-up,
// then each of the three sections, as PNG files.
TEST(Screenshots, MainWindowAndSectionsOnSampleData) {
    const QString out = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "VELOMAR_SCREENSHOT_DIR not set";
    QTemporaryDir dir;
    QSettings settings(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Start Page"), 1);
    RecordingPrompts prompts;
    RecordingDesktop desktop;
    // Runs on the distribution's sample folder from the source tree, not on a copy.
    MainCore core({QStringLiteral(VELOMAR_DIST_DIR "/"), CommandLine(), &settings, &prompts, {}, &desktop});
    TfMain window(core);
    QSignalSpy spy(window.WebBrowser(), &WebPane::written);
    window.FormCreate();
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(spy.wait(10000));
    QTest::qWait(1500); // the engine paints the loaded pages
    QDir().mkpath(out);
    ASSERT_TRUE(window.grab().save(out + QStringLiteral("/main.png")));
    const std::pair<const char*, const char*> sections[] = {
        {"sBitBtn3", "section_construction.png"},
        {"bTabFair", "section_exhibition.png"},
        {"bTabNedv", "section_realty.png"},
    };
    for (const auto& [button, file] : sections) {
        spy.clear();
        window.findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
        // The result of this wait is ignored: a section that writes no page still gets its
        // screenshot after the pause.
        spy.wait(10000);
        QTest::qWait(1500); // the engine paints the loaded pages
        ASSERT_TRUE(window.grab().save(out + QLatin1Char('/') + QString::fromLatin1(file)));
    }
    // A search that finds nothing, in the construction section.
    window.findChild<QAbstractButton*>(QStringLiteral("sBitBtn3"))->click();
    spy.wait(10000);
    window.findChild<QLineEdit*>(QStringLiteral("eSearch"))->setText(QStringLiteral("qqqzzz"));
    spy.clear();
    window.findChild<QAbstractButton*>(QStringLiteral("sSpeedButton1"))->click();
    spy.wait(10000);
    QTest::qWait(1500);
    ASSERT_TRUE(window.grab().save(out + QStringLiteral("/search_empty.png")));
    // "О программе" over the window, with the program's icon as the program sets it.
    QApplication::setWindowIcon(AppIcon());
    const auto box = about::MakeAboutBox(&window, about::AboutText(QStringLiteral(VELOMAR_TEST_VERSION),
                                                                   about::BuildDate(),
                                                                   about::CatalogueDate(core.ZConnection())));
    box->show();
    QTest::qWait(300);
    ASSERT_TRUE(box->grab().save(out + QStringLiteral("/about.png")));
    // No question or error may have appeared during the whole run.
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
}

// "Настройки" in the header and Ctrl+, open the settings window over the main window's settings store.
TEST_F(MainWindowTest, SettingsOpenFromTheHeaderAndCtrlComma) {
    MakeDatabase(folder + QStringLiteral("arch.db"));
    settings->setValue(QStringLiteral("Start Page"), 1);
    Start({});
    // The dialog works on the same settings store that the window's core uses.
    TfSettings dialog(*settings, window.get());
    window->SetSettingsOpener([&dialog] { dialog.ShowModal(); });
    window->show();
    // A key shortcut reaches only the active window, so activation is awaited before any way is
    // tried.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("bSettings"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Настройки"));
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"button", [button] { button->click(); }},
        {"Ctrl+,",
         [this] {
             // Back in the main window once the window opened before has closed.
             QApplication::setActiveWindow(window.get());
             ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
             // The key is sent to the focused widget when there is one, otherwise to the window
             // itself.
             QWidget* target = window->focusWidget() ? window->focusWidget() : window.get();
             QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
         }},
    };
    for (const auto& [name, open] : ways) {
        QString title;
        // This timer fires inside the dialog's modal loop. The title is taken only if the dialog
        // is visible, and reject closes it so that open() returns.
        QTimer::singleShot(0, &dialog, [&] {
            if (dialog.isVisible())
                title = dialog.windowTitle();
            dialog.reject();
        });
        open();
        // The title stays empty if the dialog never opened.
        EXPECT_EQ(title, QStringLiteral("Настройки")) << name;
        // A safety net: a shortcut that did not open the window leaves the timer's close for nothing.
        QCoreApplication::processEvents();
    }
}
