// The suggestions under the search box, end to end on the sample catalogue: typed into eSearch, the list
// opens; Down and Enter open the organisation's card in the main pane; Esc closes the list.
#include "WebTestSupport.h"
#include "catalogue/uSuggestBox.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "support/Recorders.h"
#include "support/RecordingPrompts.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Types text into the box as keys with their text (QTest's key clicks take ASCII only).
void Type(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

TEST(SuggestWindow, TypeArrowDownAndOpenTheCard) {
    QTemporaryDir dir;
    QSettings settings(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Start Page"), 1);
    RecordingPrompts prompts;
    RecordingDesktop desktop;
    MainCore core({QStringLiteral(VELOMAR_DIST_DIR "/"), CommandLine(), &settings, &prompts, {}, &desktop});
    TfMain window(core);
    QSignalSpy written(window.WebBrowser(), &WebPane::written);
    window.FormCreate();
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(written.wait(10000));

    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("eSearch"));
    auto* list = window.findChild<QListWidget*>(QStringLiteral("lSuggest"));
    ASSERT_TRUE(edit && list);
    edit->setFocus();
    Type(edit, QStringLiteral("бердск"));
    // The index is built on its thread at the first start; the list opens once it answers.
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible() && list->count() > 1; }, 60000));
    // The first row is a heading, the second the organisation.
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
    const QString screenshots = qEnvironmentVariable("VELOMAR_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        QTest::qWait(1500); // the engine paints the page under the list
        QDir().mkpath(screenshots);
        EXPECT_TRUE(window.grab().save(screenshots + QStringLiteral("/suggestions.png")));
    }
    // Esc closes it; typing opens it again.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    QTest::keyClick(edit, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible() && list->count() > 1; }, 30000));

    QTest::keyClick(edit, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);
    const QString chosen = list->item(1)->data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(chosen.contains(QStringLiteral("Бердск"))) << chosen.toStdString();
    written.clear();
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(written.wait(10000));
    EXPECT_FALSE(list->isVisible());
    const QString body = Eval(*window.WebBrowser(), QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(body.contains(chosen.section(QChar(0x00AB), 1).section(QChar(0x00BB), 0, 0)))
        << body.left(400).toStdString();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
}

} // namespace
