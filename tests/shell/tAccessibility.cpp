// Every control of the main window, in reading and administrator mode, and of the administrator's
// windows has a Russian name for a screen reader and is reached by Tab.

#include "SampleWindow.h"
#include "catalogue/uAddORG.h"
#include "catalogue/uNormativDOC.h"
#include "shell/uFindBar.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "support/ControlAudit.h"
#include "support/Recorders.h"
#include "support/RecordingPrompts.h"
#include "tools/uListCSV.h"
#include "tools/uSQL.h"
#include "util/uCodePage.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Window tests that need the real catalogue behind the sample frame, so that the trees and
// counters have content for the audit to walk.
class AccessibilityTest : public SampleWindowTest {
protected:
    void SetUp() override {
        SampleWindowTest::SetUp();
        // The distributed catalogue is copied into the program folder, replacing nothing, since
        // the base fixture writes no database.
        QFile::copy(QStringLiteral(VELOMAR_DIST_DIR "/arch.db"), folder + QStringLiteral("arch.db"));
        // The copy is given owner read and write, whatever permissions it came with, so the window
        // can open it as it would its own.
        QFile::setPermissions(folder + QStringLiteral("arch.db"), QFile::ReadOwner | QFile::WriteOwner);
    }
    // The window on screen, every pane with its first page (and so its drawing surface).
    void StartAllPanes(const QStringList& args) {
        // Create replaces any earlier window and core, so a second call starts from a fresh
        // window.
        Create(args);
        // The spies are made before FormCreate, because a pane may write its first page during it;
        // a spy made later would miss that signal and wait in vain.
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> written;
        for (WebPane* pane : window->findChildren<WebPane*>())
            written.emplace_back(pane->objectName(), std::make_unique<QSignalSpy>(pane, &WebPane::written));
        window->FormCreate();
        window->resize(1100, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (const auto& [name, spy] : written)
            ASSERT_TRUE(!spy->isEmpty() || spy->wait(10000)) << name.toStdString();
    }
    // One name per line, for readable failure messages.
    static std::string Listed(const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); }
};

TEST_F(AccessibilityTest, TheMainWindowsControlsAreNamedAndReachedByTab) {
    // Twice: once in reading mode and once in administrator mode, each on a new window.
    for (const QStringList& args : {QStringList(), QStringList{QStringLiteral("/edit")}}) {
        StartAllPanes(args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        auto* find = window->findChild<FindBar*>();
        ASSERT_TRUE(find);
        // The find bar is opened so that its controls are on screen while the audit runs.
        find->Open();
        const QStringList unnamed = audit::Unnamed(*window);
        EXPECT_TRUE(unnamed.isEmpty()) << Listed(unnamed);
        const QStringList unreachable = audit::Unreachable(*window);
        EXPECT_TRUE(unreachable.isEmpty()) << Listed(unreachable);
    }
    // Tab goes as the eye reads: header, left column, search bar, page, right column, banners.
    const QStringList order = audit::TabOrder(*window);
    // The landmarks must come in this order after sBitBtn3, with any controls in between. This
    // checks the /edit window left by the loop's last pass.
    const QStringList landmarks{QStringLiteral("bTabFair"),      QStringLiteral("sLabelAbout"),
                                QStringLiteral("tvCatalogORG"),  QStringLiteral("eSearch"),
                                QStringLiteral("WebBrowser"),    QStringLiteral("tvNormativDOC"),
                                QStringLiteral("webBanerRight2")};
    qsizetype at = order.indexOf(QStringLiteral("sBitBtn3"));
    ASSERT_GE(at, 0);
    for (const QString& landmark : landmarks) {
        // Each search starts at the previous landmark. Example: if eSearch sat before
        // tvCatalogORG, indexOf from tvCatalogORG's index would give -1 and fail.
        const qsizetype next = order.indexOf(landmark, at);
        EXPECT_GT(next, at) << landmark.toStdString() << " in " << Listed(order);
        // A missing landmark (-1) leaves at unchanged, so the next landmarks are still checked
        // from the last one found.
        at = std::max(at, next);
    }
}

TEST_F(AccessibilityTest, TheAdministratorsWindowsControlsAreNamedAndReachedByTab) {
    // The administrator's windows belong to administrator mode, and the SQL and CSV windows use
    // its database connection and logger.
    StartAllPanes({QStringLiteral("/edit")});
    TfCatalogORG organisations(window.get());
    TfNormativDOC documents(window.get());
    TfSQL sql(folder + QStringLiteral("arch.db"), window.get());
    TfListCSV csv(core->ZConnection(), true, &core->Logger(), window.get());
    // One at a time: each window is shown for the audit, then hidden before the next.
    for (QWidget* w : std::initializer_list<QWidget*>{&organisations, &documents, &sql, &csv}) {
        SCOPED_TRACE(w->metaObject()->className());
        w->show();
        const QStringList unnamed = audit::Unnamed(*w);
        EXPECT_TRUE(unnamed.isEmpty()) << Listed(unnamed);
        const QStringList unreachable = audit::Unreachable(*w);
        EXPECT_TRUE(unreachable.isEmpty()) << Listed(unreachable);
        w->hide();
    }
}

} // namespace
