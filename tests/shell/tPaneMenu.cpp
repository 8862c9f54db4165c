// The panes' right-click menu: its items follow the place clicked, and "Открыть ссылку" goes the way a
// click on the link goes, on a real pane.
#include "WebTestSupport.h"
#include "pages/web/WebProfile.h"
#include "shell/uPaneMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Looks an item up by its object name, so a null result means the menu left that item out, which
// the nullptr checks below rely on.
QAction* Find(QMenu* menu, const char* name) {
    return menu->findChild<QAction*>(QString::fromLatin1(name));
}

TEST(PaneMenu, ItemsFollowThePlaceClicked) {
    int backs = 0;
    QPoint opened;
    PaneMenuActions actions;
    actions.copy = [] {};
    // Only openLink and back record anything: openLink keeps the point it is given, and back
    // counts its calls, so the test can see which callback an item reached and with what.
    actions.openLink = [&opened](const QPoint& at) { opened = at; };
    actions.back = [&backs] { ++backs; };
    actions.forward = [] {};
    actions.print = [] {};
    struct Case {
        PaneMenuContext context;
        bool copy, link, back, forward;
    };
    // Each row gives a context and then the expected enabled state of copy, of both link items
    // (one flag covers copy link and open link), of back and of forward; the two flags at the end
    // of each context line up with back and forward.
    const Case cases[] = {
        {{QString(), QUrl(), {}, false, false}, false, false, false, false},
        {{QStringLiteral("текст"), QUrl(), {}, true, false}, true, false, true, false},
        {{QString(), QUrl(QStringLiteral("about:<idorg>9")), QPoint(5, 7), false, true},
         false,
         true,
         false,
         true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMenu> menu(MakePaneMenu(c.context, actions, nullptr));
        EXPECT_EQ(Find(menu.get(), "aCopy")->isEnabled(), c.copy);
        EXPECT_EQ(Find(menu.get(), "aCopyLink")->isEnabled(), c.link);
        EXPECT_EQ(Find(menu.get(), "aOpenLink")->isEnabled(), c.link);
        EXPECT_EQ(Find(menu.get(), "aBack")->isEnabled(), c.back);
        EXPECT_EQ(Find(menu.get(), "aForward")->isEnabled(), c.forward);
        // What has no action is left out; every item says what it does in Russian.
        EXPECT_EQ(Find(menu.get(), "aSavePdf"), nullptr);
        EXPECT_EQ(Find(menu.get(), "aAddFavourite"), nullptr);
        EXPECT_EQ(Find(menu.get(), "aPrint")->text(), QStringLiteral("Печать"));
    }
    // Built from the link row, whose context carries the point (5, 7); open link must pass that
    // point on rather than the address.
    std::unique_ptr<QMenu> menu(MakePaneMenu(cases[2].context, actions, nullptr));
    Find(menu.get(), "aOpenLink")->trigger();
    EXPECT_EQ(opened, QPoint(5, 7));
    Find(menu.get(), "aCopyLink")->trigger();
    // Copying the link puts the address on the clipboard without its "about:" prefix:
    // "about:<idorg>9" gives "<idorg>9".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<idorg>9"));
    // reset deletes the link menu before the menu for the text row takes its place.
    menu.reset(MakePaneMenu(cases[1].context, actions, nullptr));
    Find(menu.get(), "aBack")->trigger();
    EXPECT_EQ(backs, 1);
}

TEST(PaneMenu, RightClickOnALinkOpensItAsAClickWould) {
    QTemporaryDir dir;
    WebProfile profile(dir.path() + QLatin1Char('/'));
    WebPane pane(profile);
    pane.resize(800, 600);
    pane.Prepare();
    QStringList routed;
    // Returning true keeps the navigation from going on, so the list records what reached the
    // router and nothing is loaded.
    pane.onBeforeNavigate = [&routed](const QString& url, const QByteArray&) {
        routed << url;
        return true; // the router took it
    };
    AttachPaneMenu(pane, {});
    pane.show();
    // With no margin the link's 300 by 100 block starts at the pane's top-left corner, so the
    // right click at (50, 50) lands on it; the escaped href reaches the router as
    // "about:<idorg>9".
    ASSERT_TRUE(WriteAndWait(pane, QStringLiteral("<html><body style='margin:0'><a href=\"&lt;idorg&gt;9\" "
                                                  "style='display:block;width:300px;height:100px'>x</a>"
                                                  "</body></html>")));
    // The click goes to the widget that takes input for the pane when the pane hands its focus to
    // one.
    QWidget* target = pane.focusProxy() ? pane.focusProxy() : &pane;
    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(50, 50));
    QMenu* menu = nullptr;
    // The menu does not appear at once, so the test polls for up to ten seconds for a visible
    // child menu named mPane.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menu = pane.findChild<QMenu*>(QStringLiteral("mPane"));
            return menu && menu->isVisible();
        },
        10000));
    EXPECT_TRUE(routed.isEmpty()) << "a right click opens nothing";
    QAction* open = Find(menu, "aOpenLink");
    ASSERT_TRUE(open && open->isEnabled());
    open->trigger();
    // Opening the link also reaches the router later, so this waits again.
    ASSERT_TRUE(QTest::qWaitFor([&routed] { return !routed.isEmpty(); }, 10000));
    EXPECT_EQ(routed, QStringList{QStringLiteral("about:<idorg>9")});
}

} // namespace
