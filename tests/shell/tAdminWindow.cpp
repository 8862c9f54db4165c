// Administrator mode in the real main window: the trees' menus and dialogs, the bar and the save at close.
#include "catalogue/uAddORG.h"
#include "catalogue/uEditPrompts.h"
#include "catalogue/uNormativDOC.h"
#include "catalogue/uTreeNodes.h"
#include "database/uCodecs.h"
#include "shell/uAdminBar.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uPrompts.h"
#include "support/Recorders.h"
#include "support/RecordingEditPrompts.h"
#include "support/RecordingPrompts.h"
#include "tools/uSQL.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// On failure sqlite's error text is printed. The ASSERT leaves only this function, so callers go
// on after it.
void Exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

// arch.db with locality 12 "Новосибирск" and its sections 5 and 7, and two organisations.
void MakeCatalogue(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Both organisations are in locality 12; Альфа is listed under section 5 and Бета under
    // section 7, so the catalogue counts two in all.
    QString sql =
        QStringLiteral("CREATE TABLE organizations (id_org INTEGER, name_org TEXT, short_name_org TEXT, "
                       "razdel_org TEXT, city_org INTEGER, cd TEXT);\n"
                       "CREATE TABLE orginrazd (id_razd INTEGER, id_org INTEGER);\n"
                       "INSERT INTO organizations VALUES (1, 'Альфа', 'Альфа', '5', 12, 'y'), "
                       "(2, 'Бета', 'Бета', '7', 12, 'n');\n");
    // All five tree tables share one layout, and only tvCatalogORG gets rows; the other trees load
    // empty.
    for (const char* tree : {"tvCatalogORG", "tvNormativDOC", "tvFair", "tvINFO", "tvStrRINOK"})
        sql +=
            QStringLiteral("CREATE TABLE %1 (Name TEXT, Imag INTEGER, Kode INTEGER, stat INTEGER, v INTEGER, "
                           "tag TEXT);\n")
                .arg(QLatin1String(tree));
    // Names are stored through strtohex, as the program's tree tables hold them; v is always 1 and
    // tag is empty.
    auto row = [](const QString& name, int imag, int kode, int stat) {
        return QStringLiteral("INSERT INTO tvCatalogORG VALUES ('%1', %2, %3, %4, 1, '');\n")
            .arg(strtohex(name))
            .arg(imag)
            .arg(kode)
            .arg(stat);
    };
    // The locality gets Imag 0, Kode 2 and stat 12; the two sections get Imag 1, Kode 0 and their
    // stat 5 and 7. The last row has an empty name and Kode -1.
    sql += row(QStringLiteral("Новосибирск"), 0, 2, 12) + row(QStringLiteral("Кирпич и блоки"), 1, 0, 5) +
           row(QStringLiteral("Кровельные материалы"), 1, 0, 7) + row(QString(), 0, -1, 0);
    Exec(db, sql);
    sqlite3_close(db);
}

// Walks the menu along path by action text. Example: {"Добавить в", "Папку"} finds "Добавить в",
// descends into its submenu, and returns "Папку" there.
QAction* MenuItem(QMenu* menu, const QStringList& path) {
    for (int p = 0; menu && p < path.size(); ++p) {
        QMenu* next = nullptr;
        for (QAction* a : menu->actions()) {
            // If two actions share a text, the submenu of the last one is followed.
            if (a->text() != path[p])
                continue;
            if (p + 1 == path.size())
                return a;
            next = a->menu();
        }
        menu = next;
    }
    // Null when a step is missing or an action on the way has no submenu.
    return nullptr;
}

// Once dialog is up (modally), act on it; bounded.
void WhenShown(QWidget* dialog, std::function<void()> act) {
    // The timer is a child of the dialog, so it goes with the dialog even if it is never stopped.
    auto* poll = new QTimer(dialog);
    // The lambda is copied by value and runs on every tick, so the tries counter lives outside it
    // to persist between ticks.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, dialog, [=] {
        // The timer ticks inside the dialog's own modal loop; act waits until that dialog is the
        // active modal widget, so it never acts on a dialog that is not yet up.
        if (QApplication::activeModalWidget() == dialog) {
            poll->stop();
            poll->deleteLater();
            // act runs after the timer has stopped, so it runs once even if it spins an event loop
            // itself.
            act();
        } else if (++*tries > 500) {
            // Never a test stuck in a modal loop: whatever is open is cancelled.
            poll->stop();
            poll->deleteLater();
            // About 5 s (500 ticks of 10 ms) with no sign of the dialog: any open modal is closed,
            // so the blocking call in the test can return.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    // Started before the call that opens the dialog, because that call does not return until the
    // dialog closes.
    poll->start(10);
}

// Builds its own small catalogue instead of the sample frame, so it knows each tree row.
class AdminWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/prog/");
        QDir().mkpath(folder);
        MakeCatalogue(folder + QStringLiteral("arch.db"));
        settings =
            std::make_unique<QSettings>(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        settings->setValue(QStringLiteral("Start Page"), 1);
        settings->setValue(QStringLiteral("StartUpdate"), 1);
    }
    void Start(const QStringList& args) {
        // The old window goes before its core is replaced, since the window holds a reference to
        // the core.
        window.reset();
        core = std::make_unique<MainCore>(
            MainCore::Options{folder, CommandLine(args), settings.get(), &prompts, {}, &desktop});
        window = std::make_unique<TfMain>(*core);
        // FormCreate loads the trees from arch.db; the window is not shown here.
        window->FormCreate();
    }
    void TearDown() override {
        window.reset();
        core.reset();
    }
    // The first exact match, searched at every depth of the catalogue tree.
    QTreeWidgetItem* Find(const QString& caption) const {
        const auto found = window->Tree(0)->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void RightClick(QTreeWidgetItem* item) {
        QTreeWidget* tree = window->Tree(0);
        // Scrolled first, so that the item's rect lies within the viewport where the clicks land.
        tree->scrollToItem(item);
        // A real press and release on the viewport, so the tree opens its context menu as it does
        // for the user.
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item).center());
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item).center());
    }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<QSettings> settings;
    SilentPrompts prompts;
    RecordingDesktop desktop;
    std::unique_ptr<MainCore> core;
    std::unique_ptr<TfMain> window;
};

TEST_F(AdminWindowTest, SectionAddedThroughTheMenuIsThereAfterARestart) {
    Start({QStringLiteral("/edit")});
    {
        // The dialogs, made after the window as at start, go before it.
        TfCatalogORG fCatalogORG(window.get());
        TfNormativDOC fNormativDOC(window.get());
        TfSQL fSQL(folder + QStringLiteral("arch.db"), window.get());
        RecordingEditPrompts boxes; // answers Yes
        // The admin bar opens these dialogs instead of making its own.
        window->Admin().SetWindows(&fCatalogORG, &fNormativDOC, &fSQL);
        window->Admin().SetPrompts(boxes);
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        // The counters come with the timer's ticks.
        auto* lInfo1 = window->findChild<QLabel*>(QStringLiteral("lInfo1"));
        // The counters are empty until the first timer tick fills them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lInfo1->text().isEmpty(); }, 5000));
        // The two organisations of MakeCatalogue.
        EXPECT_EQ(lInfo1->text(), QStringLiteral("Количество всего: 2"));
        // The counters stand in two columns: 1 over 2 on the left, 3 over 4 on the right.
        QPoint at[5];
        for (int i = 1; i <= 4; ++i)
            at[i] = window->findChild<QLabel*>(QStringLiteral("lInfo%1").arg(i))->pos();
        EXPECT_EQ(at[1].x(), at[2].x());
        EXPECT_LT(at[1].y(), at[2].y());
        EXPECT_EQ(at[3].x(), at[4].x());
        EXPECT_LT(at[3].y(), at[4].y());
        EXPECT_EQ(at[1].y(), at[3].y());
        EXPECT_LT(at[1].x(), at[3].x());

        // "Добавить в" / "Папку" on the locality: the dialog opens with the clipboard's text.
        QGuiApplication::clipboard()->setText(QStringLiteral("Фасадные системы"));
        RightClick(Find(QStringLiteral("Новосибирск")));
        QMenu* pmORG = window->findChild<QMenu*>(QStringLiteral("pmORG"));
        ASSERT_NE(pmORG, nullptr);
        QString offered;
        // Registered before the trigger, which opens the dialog modally and returns only after bOk
        // closes it.
        WhenShown(&fCatalogORG, [&] {
            offered = fCatalogORG.eName()->text();
            // Kode 77 and image 1 are checked again after the restart, as the new node's state and
            // image.
            fCatalogORG.iKod()->setValue(77);
            fCatalogORG.iType()->setValue(1);
            QTest::mouseClick(fCatalogORG.bOk(), Qt::LeftButton);
        });
        MenuItem(pmORG, {QStringLiteral("Добавить в"), QStringLiteral("Папку")})->trigger();
        EXPECT_EQ(offered, QStringLiteral("Фасадные системы"));
        QTreeWidgetItem* added = Find(QStringLiteral("Фасадные системы"));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->parent(), Find(QStringLiteral("Новосибирск")));

        // "Удалить" on a section, answered Yes: gone from the table once the window has closed.
        RightClick(Find(QStringLiteral("Кровельные материалы")));
        MenuItem(pmORG, {QStringLiteral("Удалить")})->trigger();
        // Exactly one question, with its exact wording and the section's name in brackets.
        EXPECT_EQ(boxes.asked,
                  QStringList{QStringLiteral("Вы хотите удалиьт раздел? [Кровельные материалы]")});

        // "ShowSQL" opens the console window modally.
        bool consoleShown = false;
        WhenShown(&fSQL, [&] {
            consoleShown = true;
            // The console is rejected so that the click on sBitBtn2 can return.
            fSQL.reject();
        });
        window->findChild<QAbstractButton*>(QStringLiteral("sBitBtn2"))->click();
        EXPECT_TRUE(consoleShown);

        // "ReLinkRazd" rebuilds the links and says so.
        window->findChild<QAbstractButton*>(QStringLiteral("sBitBtn1"))->click();
        EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("Good")});

        // Closing in administrator mode saves the trees to arch.db.
        window->close();
    }
    // A reading-mode window on the same arch.db, so everything it shows comes from what the close
    // saved.
    Start({});
    QTreeWidgetItem* city = Find(QStringLiteral("Новосибирск"));
    ASSERT_NE(city, nullptr);
    // Two sections: the deleted one is gone and the added one follows Кирпич и блоки.
    ASSERT_EQ(city->childCount(), 2);
    EXPECT_EQ(city->child(0)->text(0), QStringLiteral("Кирпич и блоки"));
    EXPECT_EQ(city->child(1)->text(0), QStringLiteral("Фасадные системы"));
    EXPECT_EQ(node::State(city->child(1)), 77);
    EXPECT_EQ(node::Image(city->child(1)), 1);
    // Reading mode hides the administrator's panel.
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("pEdit"))->isHidden());
    // The save at close raised no message through the window's prompts.
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
}

// A save at close that fails (another connection holds the write lock past the lock wait) is shown,
// and the close asks: "Отмена" keeps the window and the edits, "Повторить" saves once the lock is free.
TEST_F(AdminWindowTest, CloseAfterAFailedSaveAsksAndKeepsTheEdits) {
    // With a 300 ms lock wait, the blocked save fails quickly instead of stalling the test.
    settings->setValue(QStringLiteral("Admin/SaveLockWaitMs"), 300);
    Start({QStringLiteral("/edit")});
    RecordingEditPrompts boxes; // answers Yes
    window->Admin().SetPrompts(boxes);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // An unsaved edit that the close must either save or keep.
    Find(QStringLiteral("Кирпич и блоки"))->setText(0, QStringLiteral("Кирпич"));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder + QStringLiteral("arch.db")).toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the other connection and holds it until COMMIT.
    Exec(other, QStringLiteral("BEGIN IMMEDIATE;"));
    prompts.saveChoice = Prompts::SaveChoice::Cancel;
    window->close();
    // Cancel aborts the close, so the window stays up.
    EXPECT_TRUE(window->isVisible());
    // The failed save itself is reported once, naming the tree and the busy database.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].contains(QStringLiteral("«Каталог строительных организаций»")) &&
                boxes.shown[0].contains(QStringLiteral("база данных занята")))
        << boxes.shown[0].toStdString();
    // The close then asks once, offering a retry.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("Повторить")));
    EXPECT_NE(Find(QStringLiteral("Кирпич")), nullptr);

    // "Повторить" while the other writer ends: the second try takes the lock and the window closes.
    prompts.saveChoice = Prompts::SaveChoice::Retry;
    // The commit runs 500 ms on, from the event loop during the close, and frees the lock for the
    // retry.
    QTimer::singleShot(500, [&] { Exec(other, QStringLiteral("COMMIT;")); });
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Closed before the reopen, so the new window reads the database without the other connection
    // open.
    sqlite3_close(other);
    Start({});
    // The renamed section was written by the retried save.
    EXPECT_NE(Find(QStringLiteral("Кирпич")), nullptr);
}

} // namespace
