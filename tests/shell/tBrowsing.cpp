// What a reader of pages expects of the main window: find in page, zoom, the history keys and mouse
// buttons, F5, Ctrl+L, Ctrl+P, saving as PDF, the window's state and sharp drawn pictures.
#include "SampleWindow.h"
#include "catalogue/uCatalogueTrees.h"
#include "shell/uAppIcon.h"
#include "shell/uBrowsing.h"
#include "shell/uFindBar.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uPdfSave.h"
#include "shell/uPrompts.h"
#include "shell/uWindowState.h"
#include "shell/uZoom.h"
#include "support/Recorders.h"
#include "support/RecordingPrompts.h"
#include "util/uCodePage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Types text into w key by key, Cyrillic included (QTest::keyClicks knows only ASCII).
void Type(QWidget* w, const QString& text) {
    // Each character goes out as a press and a release with key code 0, carrying only its text, so
    // the edit inserts it from the text alone.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

class BrowsingTest : public SampleWindowTest {
protected:
    void SetUp() override {
        userFolder.clear();
        SampleWindowTest::SetUp();
        MakeEmptyDatabase();
    }

    WebPane& Pane() { return *window->WebBrowser(); }
    // ShowPage(body) and wait until it is on screen.
    void Show(const QString& body) {
        // The spy exists before ShowPage, so a written signal that fires quickly is not missed.
        QSignalSpy spy(&Pane(), &WebPane::written);
        window->Pages().Display().ShowPage(body);
        ASSERT_TRUE(spy.wait(10000));
    }
    QString BodyText() { return Eval(Pane(), QStringLiteral("document.body.innerText")).toString(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to the focused widget so that shortcuts tied to it fire. When nothing has focus,
        // the window receives them.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // The widget of the pane that the engine paints in and the mouse reaches.
    QWidget* PaneSurface() { return Pane().focusProxy() ? Pane().focusProxy() : &Pane(); }
};

} // namespace

TEST_F(BrowsingTest, FindBarMarksMatchesWhateverTheirCaseAndSaysWhenThereIsNone) {
    Start();
    Show(QStringLiteral("<p>Кирпичный завод «Бердский кирпич».</p><p>Облицовочный КИРПИЧ и блоки.</p>"));
    FindBar& bar = window->Browsing().Find();
    EXPECT_TRUE(bar.isHidden());
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_FALSE(bar.isHidden());
    EXPECT_TRUE(bar.Edit()->hasFocus());

    QSignalSpy searched(&bar, &FindBar::searched);
    // Clears the spy, runs the action, then waits for searched. On a timeout it returns a marker
    // string, so a failure shows as that marker rather than a stale count.
    auto find = [&](auto act) {
        searched.clear();
        act();
        return searched.wait(5000) ? bar.ResultText() : QStringLiteral("(no answer)");
    };
    // Typed in capitals, found in every case; Enter goes on, Shift+Enter back.
    EXPECT_EQ(find([&] { Type(bar.Edit(), QStringLiteral("КиРпИч")); }), QStringLiteral("1 из 3"));
    EXPECT_EQ(find([&] { Key(Qt::Key_Return); }), QStringLiteral("2 из 3"));
    EXPECT_EQ(find([&] { Key(Qt::Key_Return); }), QStringLiteral("3 из 3"));
    // Shift+Enter steps backward, from 3 to 2.
    EXPECT_EQ(find([&] { Key(Qt::Key_Return, Qt::ShiftModifier); }), QStringLiteral("2 из 3"));
    EXPECT_EQ(find([&] {
                  bar.Edit()->clear();
                  Type(bar.Edit(), QStringLiteral("бетон"));
              }),
              QStringLiteral("не найдено"));
    Key(Qt::Key_Escape);
    EXPECT_TRUE(bar.isHidden());

    // Opened again with its text; Esc in the page closes it too.
    Key(Qt::Key_F, Qt::ControlModifier);
    // When the bar reopens it selects its old text, so anything typed replaces it.
    EXPECT_EQ(bar.Edit()->selectedText(), QStringLiteral("бетон"));
    PaneSurface()->setFocus();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(BrowsingTest, EscInThePageIsThePagesOwnWhileTheFindBarIsClosed) {
    Start();
    Show(QStringLiteral("<p>Прайс-лист</p>"));
    // The page counts every Escape keydown it receives, so the test can tell whether the bar or
    // the page took the key.
    Eval(Pane(), QStringLiteral("window.escapes = 0; document.addEventListener('keydown', e => { if (e.key "
                                "=== 'Escape') ++window.escapes; });"));
    PaneSurface()->setFocus();
    Key(Qt::Key_Escape);
    // The wait is polled because the key reaches the page's script asynchronously.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Eval(Pane(), QStringLiteral("window.escapes")).toInt() == 1; }, 5000))
        << "the closed find bar took the key";

    // Open, the bar takes it; closed again, the page has it back.
    FindBar& bar = window->Browsing().Find();
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_FALSE(bar.isHidden());
    PaneSurface()->setFocus();
    // With the bar open, the first Esc only closes the bar and the count stays at 1. The next Esc
    // reaches the page and makes it 2.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(bar.isHidden());
    PaneSurface()->setFocus();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Eval(Pane(), QStringLiteral("window.escapes")).toInt() == 2; }, 5000));
}

TEST_F(BrowsingTest, ZoomIsKeptAcrossPagesAndRuns) {
    Start();
    // The width is measured at zoom 1.0 so it can be compared after zooming.
    const double width = Eval(Pane(), QStringLiteral("window.innerWidth")).toDouble();
    Key(Qt::Key_Plus, Qt::ControlModifier);
    Key(Qt::Key_Plus, Qt::ControlModifier);
    // Two Ctrl++ steps through the levels: 1.0 to 1.1, then 1.1 to 1.25.
    EXPECT_DOUBLE_EQ(window->Browsing().Zoom().Factor(), 1.25);
    // A delta of -120 is one wheel notch toward the user. With Ctrl held it zooms out one level,
    // from 1.25 to 1.1.
    QWheelEvent out(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(PaneSurface(), &out);
    EXPECT_DOUBLE_EQ(window->Browsing().Zoom().Factor(), 1.1);

    // The next page is shown at the same zoom: fewer CSS pixels fit across the pane.
    Show(QStringLiteral("<p>Вторая страница</p>"));
    EXPECT_DOUBLE_EQ(Pane().zoomFactor(), 1.1);
    // At 1.1 the CSS viewport is about width/1.1 ≈ 0.91 of the old width, which is under the 0.95
    // threshold. The check is polled because the page relayouts asynchronously.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Eval(Pane(), QStringLiteral("window.innerWidth")).toDouble() < width * 0.95; }, 5000));

    // And in the next run.
    Start();
    EXPECT_DOUBLE_EQ(Pane().zoomFactor(), 1.1);
    Key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(Pane().zoomFactor(), 1.0);
    // Ctrl+0 resets the zoom, and 1.0 is written to settings at once.
    EXPECT_DOUBLE_EQ(settings->value(PaneZoom::Key()).toDouble(), 1.0);
}

TEST(ZoomSteps, StepThroughTheLevelsAndStopAtTheEnds) {
    const struct {
        double from;
        int direction;
        double to;
    } cases[] = {{1.0, +1, 1.1}, {1.0, -1, 0.9},   {1.05, +1, 1.1}, {1.05, -1, 1.0},
                 {3.0, +1, 3.0}, {0.25, -1, 0.25}, {0.0, +1, 1.1},  {100, -1, 2.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PaneZoom::Step(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST_F(BrowsingTest, HistoryKeysAndMouseButtonsWalkThePageHistory) {
    Start();
    for (const char* page : {"Страница А", "Страница Б", "Страница В"})
        Show(QString::fromUtf8(page));
    PageDisplay& display = window->Pages().Display();
    // After three pages are shown, the next index is 3, one past the last entry.
    ASSERT_EQ(display.indexNextPage(), 3);

    auto step = [&](auto act) {
        QSignalSpy spy(&Pane(), &WebPane::written);
        act();
        return spy.wait(10000) ? BodyText() : QStringLiteral("(nothing written)");
    };
    auto mouse = [&](Qt::MouseButton button) {
        // The press lists its button among the held buttons. The release lists none, because the
        // button is no longer down.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 40), QPointF(40, 40), button, button,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 40), QPointF(40, 40), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(PaneSurface(), &press);
        QApplication::sendEvent(PaneSurface(), &release);
    };
    EXPECT_TRUE(step([&] { Key(Qt::Key_Left, Qt::AltModifier); }).contains(QStringLiteral("Страница Б")));
    EXPECT_TRUE(step([&] { mouse(Qt::BackButton); }).contains(QStringLiteral("Страница А")));
    // Two steps back from 3 leave the index at 1.
    EXPECT_EQ(display.indexNextPage(), 1);
    EXPECT_TRUE(step([&] { mouse(Qt::ForwardButton); }).contains(QStringLiteral("Страница Б")));
    EXPECT_TRUE(step([&] { Key(Qt::Key_Right, Qt::AltModifier); }).contains(QStringLiteral("Страница В")));
    EXPECT_EQ(display.indexNextPage(), 3);
    // At the newest page the forward button sbNext is disabled.
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("sbNext"))->isEnabled());

    // In the real-estate section the search bar and its buttons are hidden: the keys and the mouse buttons
    // step through the section's own addresses, as its back and forward links do, not the page history.
    window->findChild<QAbstractButton*>(QStringLiteral("bTabNedv"))->click();
    // These addresses go into the section's own list, which indexNextPageStr tracks separately
    // from the page history.
    display.RecordAddress(QStringLiteral("about:?PageNextDomList=1&SortDom="));
    display.RecordAddress(QStringLiteral("about:?PageNextDomList=2&SortDom="));
    Key(Qt::Key_Left, Qt::AltModifier);
    // In this list each step back raises indexNextPageStr by one and each step forward lowers it:
    // 1, then 2, then 1 again.
    EXPECT_EQ(display.indexNextPageStr(), 1);
    mouse(Qt::BackButton);
    EXPECT_EQ(display.indexNextPageStr(), 2);
    Key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(display.indexNextPageStr(), 1);
    // The page history index is untouched by the section steps and stays at 3.
    EXPECT_EQ(display.indexNextPage(), 3);
}

TEST_F(BrowsingTest, F5WritesThePageAgainAndCtrlLGoesToTheSearchBox) {
    Start();
    Show(QStringLiteral("<p id=x>Прайс-лист</p>"));
    // The DOM is changed directly, so finding the old text afterwards shows that F5 wrote the page
    // again from its source.
    Eval(Pane(), QStringLiteral("document.getElementById('x').textContent = 'изменено';"));
    const int entries = window->Pages().Display().stNextPage().size();
    QSignalSpy spy(&Pane(), &WebPane::written);
    Key(Qt::Key_F5);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(BodyText().contains(QStringLiteral("Прайс-лист")));
    EXPECT_EQ(window->Pages().Display().stNextPage().size(), entries); // not a new history entry

    auto* search = window->findChild<QLineEdit*>(QStringLiteral("eSearch"));
    search->setText(QStringLiteral("кровля"));
    Pane().setFocus();
    // Ctrl+L from the page moves focus to the search box and selects its text, so typing replaces
    // it.
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->selectedText(), QStringLiteral("кровля"));
}

TEST_F(BrowsingTest, PdfHoldsTheWholePageWithItsCyrillicText) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // pdftotext pulls the PDF's text out so the test can read it, and the test fails rather than
    // skips when the tool is missing.
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is installed by scripts/setup.sh";
    Start();
    // A listing longer than several printed pages.
    QString body;
    // The 150 entries span several printed pages, so finding entries 1, 77 and 150 and the closing
    // line shows that no page was dropped.
    for (int i = 1; i <= 150; ++i)
        body += QStringLiteral("<p>Организация %1: ООО «Сибирский кирпич», Новосибирск</p>").arg(i);
    body += QStringLiteral("<p>Конец списка организаций</p>");
    Show(body);

    // Ctrl+Shift+S asks for the file with the save dialog.
    const QString path = dir.path() + QStringLiteral("/листинг.pdf");
    // Polled from inside the dialog's own event loop: it opens once the page has told its heading.
    QTimer poll;
    // The timer runs inside the modal dialog's exec loop, which is the only loop turning while the
    // dialog is open.
    poll.setInterval(50);
    // Answered one tick after it is first seen, once it has settled, through its name field (selectFile on
    // a shown dialog keeps the name it offered).
    QPointer<QFileDialog> seen;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The dialog is handled only on the second tick it is seen, because the first tick just
        // stores it in seen.
        if (dialog && dialog == seen) {
            poll.stop();
            dialog->setDirectory(QFileInfo(path).absolutePath());
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(path).fileName());
            // The call by name runs accept as a slot inside the dialog's own loop.
            QMetaObject::invokeMethod(dialog, "accept");
        }
        seen = dialog;
    });
    poll.start();
    QSignalSpy saved(&window->Browsing().Pdf(), &PdfSaver::finished);
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // finished carries the path and a success flag, checked below as arguments 0 and 1.
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_EQ(saved.first().at(0).toString(), path);
    EXPECT_TRUE(saved.first().at(1).toBool());

    QProcess p;
    p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    for (const char* expected :
         {"Организация 1: ООО «Сибирский кирпич»",
          "Организация 77:", "Организация 150:", "Конец списка организаций", "Справочный каталог «Velomar»"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // A successful save shows no prompt.
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// The file offered is named after the page's heading, made safe for a file name (a heading is the
// catalogue's text); a page without one is offered as "Velomar".
TEST_F(BrowsingTest, PdfIsOfferedUnderThePagesHeading) {
    Start();
    const auto offered = [this] {
        QString name;
        // Polled from inside the dialog's own event loop: the dialog opens once the page has told its
        // heading.
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&name, &poll] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                poll.stop();
                // The file name the dialog offers is read from its first selected file.
                name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                // The reject is queued, so the dialog closes after this timer slot returns and not
                // from inside it.
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            }
        });
        poll.start();
        window->Browsing().Pdf().SaveAs();
        EXPECT_TRUE(QTest::qWaitFor([&name] { return !name.isEmpty(); }, 10000));
        QTest::qWait(50); // the dialog closes
        return name;
    };
    Show(QStringLiteral("<h2>Кирпич: цены/прайс \"2026\"</h2><p>текст</p>"));
    // Colon, slash and double quotes each become "_" and spaces stay, so "Кирпич: цены/прайс
    // \"2026\"" gives "Кирпич_ цены_прайс _2026_".
    EXPECT_EQ(offered(), QStringLiteral("Кирпич_ цены_прайс _2026_.pdf"));
    Show(QStringLiteral("<h3>..\u0001скрытый</h3>"));
    // The leading dots and the control character leave a single "_" in front of the name.
    EXPECT_EQ(offered(), QStringLiteral("_скрытый.pdf"));
    Show(QStringLiteral("<p>без заголовка</p>"));
    // With no heading on the page, the default name is offered.
    EXPECT_EQ(offered(), QStringLiteral("Velomar.pdf"));
}

TEST_F(BrowsingTest, PdfThatCannotBeWrittenIsNamedAndNothingIsLeft) {
    Start();
    // The parent folder does not exist, so the write has to fail.
    const QString path = dir.path() + QStringLiteral("/нет такой папки/страница.pdf");
    QSignalSpy saved(&window->Browsing().Pdf(), &PdfSaver::finished);
    window->Browsing().Pdf().Save(path);
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_FALSE(saved.first().at(1).toBool());
    ASSERT_EQ(prompts.shown.size(), 1);
    // The message starts with the fixed text followed by the path.
    EXPECT_TRUE(prompts.shown.front().startsWith(QStringLiteral("Не удалось сохранить PDF: ") + path));
    // A failed save leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(BrowsingTest, CtrlPOpensThePrintPreviewThatAlsoSavesAsPdf) {
    Start();
    Key(Qt::Key_P, Qt::ControlModifier);
    QPrintPreviewDialog* preview = nullptr;
    // The preview opens asynchronously as a top-level window, so the visible top-level widgets are
    // polled until it appears.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible())
                    preview = d;
            return preview != nullptr;
        },
        10000));
    // The preview carries an extra action, aPreviewSavePdf.
    EXPECT_NE(preview->findChild<QAction*>(QStringLiteral("aPreviewSavePdf")), nullptr);
    preview->close();
}

TEST_F(BrowsingTest, WindowComesBackWhereItWasLeftWithItsPanelWidths) {
    auto openWindow = [&] {
        // Stop closes the running window first. Each new window gets a WindowState, which restores
        // the geometry from settings when Show is called.
        Stop();
        core = std::make_unique<MainCore>(
            MainCore::Options{folder, CommandLine(), settings.get(), &prompts, {}, &desktop});
        window = std::make_unique<TfMain>(*core);
        window->FormCreate();
        auto* state = new WindowState(*window, *settings);
        state->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    };
    openWindow();
    // With nothing saved yet, the first start is maximised.
    EXPECT_TRUE(window->isMaximized()); // first start

    // The window is made normal first, because a maximised window would ignore setGeometry.
    window->showNormal();
    window->setGeometry(60, 40, 1000, 700);
    QTest::qWait(50);
    // Drag the handle between the left column and the centre 70 pixels to the right.
    auto* columns = window->findChild<QSplitter*>(QStringLiteral("sColumns"));
    ASSERT_NE(columns, nullptr);
    const int left = columns->sizes().at(0);
    // In QSplitter, handle 0 is never shown, so handle 1 is the one between the left column and
    // the centre.
    QSplitterHandle* handle = columns->handle(1);
    const QPoint at = handle->rect().center();
    // Events go straight to the handle with a matching global position, so the splitter sees a
    // consistent drag.
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, handle->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(70, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(70, 0), Qt::NoButton);
    // A 70-pixel drag widens the left column by exactly 70.
    ASSERT_EQ(columns->sizes().at(0), left + 70);
    const QList<int> sizes = columns->sizes();
    const QRect geometry = window->geometry();
    // Closing the window saves its geometry and splitter sizes.
    window->close();

    openWindow();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->geometry(), geometry);
    EXPECT_EQ(window->findChild<QSplitter*>(QStringLiteral("sColumns"))->sizes(), sizes);

    // Closing while maximised saves that state, and it takes priority over the normal geometry
    // saved before.
    window->showMaximized();
    QTest::qWait(50);
    window->close();
    openWindow();
    EXPECT_TRUE(window->isMaximized());
}

TEST(DrawnPictures, IconsHaveTheirOwnPixelsAtScaleTwo) {
    QList<QIcon> icons = CatalogueIcons() + InfoIcons();
    icons << AppIcon();
    for (const QIcon& icon : icons) {
        // At a device pixel ratio of 2, a 16×16 request must give a 32×32 pixmap marked with ratio
        // 2.
        const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(sharp.size(), QSize(32, 32));
        EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    }
}
