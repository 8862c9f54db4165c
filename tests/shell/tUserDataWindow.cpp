// The favourites and the history on the real main window and its WebEngine pane: Ctrl+D, the menu button,
// the list page's links clicked as the user clicks them, and both lists across a restart.

#include "SampleWindow.h"
#include "pages/uUserStore.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uUserData.h"
#include "support/Recorders.h"
#include "support/RecordingPrompts.h"
#include "util/uCodePage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

void WriteCp1251(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp1251::Encode(text));
}

class UserDataWindowTest : public SampleWindowTest {
protected:
    void SetUp() override {
        SampleWindowTest::SetUp();
        WriteCp1251(folder + QStringLiteral("info/docs/snip.htm"),
                    QStringLiteral("<h2>СНиП &lt;кровли&gt;</h2><p>Текст документа о кровлях.</p>"));
        MakeEmptyDatabase();
    }

    WebPane& Pane() { return *window->WebBrowser(); }
    QString BodyText() { return Eval(Pane(), QStringLiteral("document.body.innerText")).toString(); }
    // Does what, then waits until the pane shows the page it wrote.
    template <typename F> void AndWait(F what) {
        QSignalSpy spy(&Pane(), &WebPane::written);
        what();
        ASSERT_TRUE(spy.wait(10000));
    }
    void Click(const QString& hrefPart) {
        AndWait([&] {
            ASSERT_TRUE(ClickElement(Pane(), QStringLiteral("Array.from(document.querySelectorAll('a')).find("
                                                            "a => a.getAttribute('href').includes('%1'))")
                                                 .arg(hrefPart)));
        });
    }
    // A key as the user presses it: to the widget with the focus (the pane's surface after a click in it).
    void Key(int key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    }
};

} // namespace

TEST_F(UserDataWindowTest, CtrlDKeepsThePageAcrossARestartAndTheListOpensItThroughTheRouter) {
    Start();
    auto* button = window->findChild<QToolButton*>(QStringLiteral("bFavourites"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Избранное"));

    // A link to the document, clicked in the pane.
    AndWait([&] {
        window->Pages().Display().ShowPage(
            QStringLiteral("<a href=\"<linksearch>info\\docs\\snip.htm\">док</a>"));
    });
    Click(QStringLiteral("snip.htm"));
    EXPECT_TRUE(BodyText().contains(QStringLiteral("Текст документа")));
    // The click gives the pane the focus; on a loaded machine the page written after it may take the focus
    // proxy away for a moment, so the focus is given back the way a second click would.
    const auto paneHasFocus = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == &Pane() || Pane().isAncestorOf(f));
    };
    if (!QTest::qWaitFor(paneHasFocus, 2000))
        Pane().setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor(paneHasFocus, 5000));
    Key(Qt::Key_D);
    EXPECT_EQ(window->User().LastNotice(), QStringLiteral("Добавлено в избранное: «СНиП <кровли>»"));

    // The pane's right-click menu adds it too: it is there already.
    QTest::mouseClick(Pane().focusProxy() ? Pane().focusProxy() : &Pane(), Qt::RightButton, {},
                      QPoint(200, 200));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menu = Pane().findChild<QMenu*>(QStringLiteral("mPane"));
            return menu && menu->isVisible();
        },
        10000));
    if (const QString shots = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(1500); // the engine paints the page
        QDir().mkpath(shots);
        // The menu is a window of its own: drawn over the main window where it stands.
        QPixmap shot = window->grab();
        QPainter painter(&shot);
        painter.drawPixmap(window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
        painter.end();
        EXPECT_TRUE(shot.save(shots + QStringLiteral("/context_menu.png")));
    }
    QAction* add = menu->findChild<QAction*>(QStringLiteral("aAddFavourite"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), QStringLiteral("Добавить в избранное"));
    add->trigger();
    menu->close();
    EXPECT_EQ(window->User().LastNotice(), QStringLiteral("Эта страница уже есть в избранном."));

    Stop();
    {
        UserStore store(dir.path() + QStringLiteral("/user/") + UserData::FileName());
        store.AddFavourite({QStringLiteral("about:<loadrazs>?&razd=5&sity=12"), {}},
                           QStringLiteral("Кирпич и блоки — Новосибирск"), QDateTime::currentDateTime());
        store.AddFavourite({QStringLiteral("about:?ItemDomID=17"), {}},
                           QStringLiteral("2-комнатная квартира, Советский район"),
                           QDateTime::currentDateTime());
    }
    Start(); // the next run
    AndWait([&] { window->User().Action(QStringLiteral("aFavourites"))->trigger(); });
    const QString list = BodyText();
    if (const QString shots = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(1500); // the engine paints the page
        QDir().mkpath(shots);
        EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/favourites.png")));
    }
    EXPECT_TRUE(list.contains(QStringLiteral("СНиП <кровли>"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("Переименовать")));
    Click(QStringLiteral("fav-open"));
    EXPECT_TRUE(BodyText().contains(QStringLiteral("Текст документа")));

    // Ctrl+H: the start pages of both runs and the document twice, newest first.
    AndWait([&] { Key(Qt::Key_H); });
    const QString history = BodyText();
    EXPECT_EQ(history.count(QStringLiteral("СНиП <кровли>")), 2) << history.toStdString();
    EXPECT_TRUE(history.contains(QStringLiteral("Очистить историю")));
    EXPECT_TRUE(history.contains(QStringLiteral("Добро пожаловать")));

    // The page's own search box, typed into and submitted in the pane: "КРОВЛ" finds the document only.
    Eval(Pane(), QStringLiteral("document.querySelector('input[name=q]').value = 'КРОВЛ'"));
    AndWait([&] {
        ASSERT_TRUE(ClickElement(Pane(), QStringLiteral("document.querySelector('input[type=submit]')")));
    });
    const QString found = BodyText();
    EXPECT_EQ(found.count(QStringLiteral("СНиП <кровли>")), 2) << found.toStdString();
    EXPECT_FALSE(found.contains(QStringLiteral("Добро пожаловать"))) << found.toStdString();
    EXPECT_EQ(Eval(Pane(), QStringLiteral("document.querySelector('input[name=q]').value")).toString(),
              QStringLiteral("КРОВЛ"));
}
