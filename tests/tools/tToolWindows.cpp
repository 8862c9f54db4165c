// The two tool windows over real database files, with recording message boxes.
#include "ToolsDb.h"

#include "tools/uListCSV.h"
#include "tools/uSQL.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

namespace {

QCheckBox* Box(QWidget& w, const char* name) {
    return w.findChild<QCheckBox*>(QString::fromLatin1(name));
}

QPlainTextEdit* Memo(QWidget& w, const char* name) {
    return w.findChild<QPlainTextEdit*>(QString::fromLatin1(name));
}

QPushButton* ButtonOf(QWidget& w, const char* name) {
    return w.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Presses the button and waits (bounded) for the run it starts to end.
bool PressAndWait(TfSQL& w, const char* button) {
    bool ended = false;
    auto c = QObject::connect(&w, &TfSQL::RunFinished, [&] { ended = true; });
    ButtonOf(w, button)->click();
    QDeadlineTimer deadline(20000);
    while (!ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(c);
    return ended;
}

// Plays the user at the save dialog that a window opens modally: types name over the proposed one and
// presses "Save"; answers "No" to the dialog's question whether to replace a file, then cancels the
// dialog. Keeps what the dialog proposed and what it asked. Gives up (cancels) after ten seconds.
class SaveDialogUser : public QObject {
public:
    explicit SaveDialogUser(QString name) : name_(std::move(name)) {
        connect(&timer_, &QTimer::timeout, this, &SaveDialogUser::Look);
        timer_.start(20);
        waited_.start();
    }

    QString proposed; // the folder and the name the dialog opened with
    QStringList questions;

private:
    void Look() {
        QWidget* top = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            questions << box->text();
            box->button(QMessageBox::No)->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(top);
        if (!dialog)
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (typed_ || !edit || waited_.hasExpired(10000)) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        typed_ = true;
        proposed = dialog->directory().absolutePath() + QLatin1Char('/') + edit->text();
        edit->setText(name_);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }

    QString name_;
    bool typed_ = false;
    QTimer timer_;
    QElapsedTimer waited_;
};

} // namespace

TEST(ListCSVWindow, AdministratorBoxesShowOnlyInAdministratorModeAndBoxesKeepTheirState) {
    ToolsDb db;
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "/edit" : "user");
        TfListCSV w(db.Db(), admin, nullptr);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("CSV"));
        QTimer::singleShot(0, &w, [&w] {
            Box(w, "cbName")->setChecked(true);
            ButtonOf(w, "sBitBtn2")->click(); // "Закрыть"
        });
        w.ShowModal();
        for (const char* name : {"cbid", "cbAdrDost", "cbRekv"})
            EXPECT_EQ(Box(w, name)->isHidden(), !admin) << name;
        for (const char* name :
             {"cbName", "cbSName", "cbAdres", "cbTelefon", "cbSite", "cbMail", "cbRukovoditel", "cbRazdel"})
            EXPECT_FALSE(Box(w, name)->isHidden()) << name;
        EXPECT_EQ(Box(w, "cbRazdel")->text(), QStringLiteral("Разделы"));
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        w.ShowModal();
        EXPECT_TRUE(Box(w, "cbName")->isChecked());
        EXPECT_FALSE(Box(w, "cbTelefon")->isChecked());
    }
}

TEST(ListCSVWindow, CreateWritesTheCheckedColumns) {
    ToolsDb db;
    db.Org(1, QStringLiteral("Кровля"), {{QStringLiteral("phone_org"), QStringLiteral("123")}});
    TfListCSV w(db.Db(), false, nullptr);
    RecordingToolPrompts prompts;
    prompts.fileName = db.Folder() + QStringLiteral("list.csv");
    w.SetPrompts(&prompts);
    Box(w, "cbTelefon")->setChecked(true);
    ButtonOf(w, "sBitBtn1")->click(); // "Создать"
    QFile f(prompts.fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("123;\r\n"));
}

// The dialog proposes "организации.csv" in the documents folder; a name without an extension gets
// ".csv"; the window says how many lines went to which file.
TEST(ListCSVWindow, NameWithoutExtensionGetsCsvAndTheWindowSaysWhatWasWritten) {
    ToolsDb db;
    db.Org(1, QStringLiteral("Кровля"));
    db.Org(2, QStringLiteral("Кирпич"));
    TfListCSV w(db.Db(), false, nullptr);
    w.SetFolder(db.Folder());
    Box(w, "cbName")->setChecked(true);
    SaveDialogUser user(QStringLiteral("список"));
    ButtonOf(w, "sBitBtn1")->click();
    EXPECT_EQ(user.proposed, db.Folder() + QStringLiteral("организации.csv"));
    EXPECT_TRUE(user.questions.isEmpty());
    EXPECT_TRUE(QFile::exists(db.Folder() + QStringLiteral("список.csv")));
    EXPECT_FALSE(QFile::exists(db.Folder() + QStringLiteral("список")));
    auto* result = w.findChild<QLabel*>(QStringLiteral("lResult"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(),
              QStringLiteral("Записано строк: 2 в файл ") + db.Folder() + QStringLiteral("список.csv"));
}

// The name typed without an extension names an existing file once ".csv" is added: the dialog asks
// before it is replaced, and "No" leaves it as it was.
TEST(ListCSVWindow, ExistingFileIsNotReplacedWithoutTheDialogsQuestion) {
    ToolsDb db;
    db.Org(1, QStringLiteral("Кровля"));
    const QString existing = db.Folder() + QStringLiteral("список.csv");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    TfListCSV w(db.Db(), false, nullptr);
    w.SetFolder(db.Folder());
    Box(w, "cbName")->setChecked(true);
    SaveDialogUser user(QStringLiteral("список"));
    ButtonOf(w, "sBitBtn1")->click();
    ASSERT_EQ(user.questions.size(), 1);
    EXPECT_TRUE(user.questions[0].contains(QStringLiteral("список.csv"))) << user.questions[0].toStdString();
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier\r\n"));
    EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("lResult"))->isHidden());
}

TEST(SqlWindow, ExecPrintsTheResultAndErrorsLeaveTheOutput) {
    ToolsDb db;
    db.Org(1, QStringLiteral("Кровля"));
    db.Link(5, 1);
    TfSQL w(db.Path());
    RecordingToolPrompts prompts;
    w.SetPrompts(&prompts);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("SQL"));
    w.show();

    // Every organisation has a section: only the header line.
    ASSERT_TRUE(PressAndWait(w, "sButton1"));
    EXPECT_EQ(
        Memo(w, "Memo1")->toPlainText(),
        QStringLiteral("select * from organizations where not id_org in (select id_org from orginrazd)"));
    EXPECT_TRUE(Memo(w, "Memo2")->toPlainText().startsWith(QStringLiteral("id_org:integer:ftInteger:0 | ")));
    EXPECT_EQ(Memo(w, "Memo2")->document()->blockCount(), 1);
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(
        w.findChild<QLabel*>(QStringLiteral("lStatus"))->text().startsWith(QStringLiteral("OK. Строк: 0")));

    Memo(w, "Memo1")->setPlainText(QStringLiteral("selec 1"));
    ASSERT_TRUE(PressAndWait(w, "sBitBtn1"));
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("near \"selec\": syntax error")});
    EXPECT_TRUE(Memo(w, "Memo2")->toPlainText().startsWith(QStringLiteral("id_org:"))) << "output kept";
    EXPECT_TRUE(ButtonOf(w, "sBitBtn1")->isEnabled());
}

TEST(SqlWindow, LongResultIsPrintedWhole) {
    ToolsDb db;
    TfSQL w(db.Path());
    RecordingToolPrompts prompts;
    w.SetPrompts(&prompts);
    w.show();
    // More lines than one batch of the printing.
    Memo(w, "Memo1")
        ->setPlainText(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                      "i < 12345) SELECT i FROM n"));
    ASSERT_TRUE(PressAndWait(w, "sBitBtn1"));
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(Memo(w, "Memo2")->document()->blockCount(), 12346);
    EXPECT_EQ(Memo(w, "Memo2")->toPlainText(), w.LastResult().text);
    EXPECT_TRUE(w.LastResult().text.endsWith(QStringLiteral("\n12344 | \n12345 | ")));
}

TEST(SqlWindow, UpdateAndDeleteActOnTheFileAndLeaveTheOutput) {
    ToolsDb db;
    db.Org(1, QStringLiteral("a"), {{QStringLiteral("cd"), QStringLiteral("n")}});
    TfSQL w(db.Path());
    RecordingToolPrompts prompts;
    w.SetPrompts(&prompts);
    w.show();
    Memo(w, "Memo2")->setPlainText(QStringLiteral("earlier"));
    ASSERT_TRUE(PressAndWait(w, "bUpdate"));
    EXPECT_EQ(db.Value(QStringLiteral("select cd from organizations")), QStringLiteral("y"));
    ASSERT_TRUE(PressAndWait(w, "bDelete"));
    EXPECT_EQ(db.Value(QStringLiteral("select count(*) from organizations")), QStringLiteral("0"));
    EXPECT_EQ(prompts.messages, (QStringList{QStringLiteral("OK"), QStringLiteral("OK")}));
    EXPECT_EQ(Memo(w, "Memo2")->toPlainText(), QStringLiteral("earlier"));
}

TEST(SqlWindow, StopInterruptsAndClosingDuringARunEndsIt) {
    ToolsDb db;
    TfSQL w(db.Path());
    RecordingToolPrompts prompts;
    w.SetPrompts(&prompts);
    w.show();
    const QString endless = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n;");
    Memo(w, "Memo1")->setPlainText(endless);
    bool ended = false;
    QObject::connect(&w, &TfSQL::RunFinished, [&] { ended = true; });
    ButtonOf(w, "sBitBtn1")->click();
    EXPECT_TRUE(w.Running());
    EXPECT_FALSE(ButtonOf(w, "sBitBtn1")->isEnabled());
    EXPECT_TRUE(ButtonOf(w, "bStop")->isEnabled());
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200) // the window keeps handling events meanwhile
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ButtonOf(w, "bStop")->click();
    QDeadlineTimer deadline(20000);
    while (!ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(ended);
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("interrupted")});
    EXPECT_FALSE(ButtonOf(w, "bStop")->isEnabled());

    // Closing the window while a run is under way ends the run and the connection.
    ButtonOf(w, "sBitBtn1")->click();
    EXPECT_TRUE(w.Running());
    w.close();
    EXPECT_FALSE(w.Running());
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.errors.size(), 1) << "a closed window shows nothing of its ended run";

    // Shown again, the console opens a new connection and the texts are still there.
    Memo(w, "Memo1")->setPlainText(QStringLiteral("select 2 as two"));
    w.show();
    ASSERT_TRUE(PressAndWait(w, "sBitBtn1"));
    EXPECT_EQ(Memo(w, "Memo2")->toPlainText(), QStringLiteral("two::ftString:0 | \n2 | "));
}

// A text that leaves a transaction open: the window shows it, and closing asks to commit or roll back
// (or to stay open) instead of rolling back without a word.
TEST(SqlWindow, OpenTransactionIsShownAndClosingAsksHowToEndIt) {
    ToolsDb db;
    db.Org(1, QStringLiteral("a"), {{QStringLiteral("cd"), QStringLiteral("n")}});
    TfSQL w(db.Path());
    RecordingToolPrompts prompts;
    w.SetPrompts(&prompts);
    auto* sign = w.findChild<QLabel*>(QStringLiteral("lTransaction"));
    ASSERT_NE(sign, nullptr);
    struct Case {
        ToolPrompts::TransactionChoice choice;
        const char* cdAfter;
    };
    for (const Case& c : {Case{ToolPrompts::TransactionChoice::Rollback, "n"},
                          Case{ToolPrompts::TransactionChoice::Commit, "y"}}) {
        w.show();
        EXPECT_TRUE(sign->isHidden());
        Memo(w, "Memo1")->setPlainText(QStringLiteral("BEGIN; update organizations set cd = 'y';"));
        ASSERT_TRUE(PressAndWait(w, "sBitBtn1"));
        EXPECT_FALSE(sign->isHidden());

        // "Отмена": the console stays open with its transaction.
        prompts.transactionChoice = ToolPrompts::TransactionChoice::Cancel;
        w.close();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(sign->isHidden());
        prompts.transactionChoice = c.choice;
        w.close();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(db.Value(QStringLiteral("select cd from organizations")), QString::fromLatin1(c.cdAfter));
    }
    EXPECT_EQ(prompts.questions.size(), 4);
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

// Closing while a statement runs stops it, and then asks about the transaction that an earlier text left
// open, as any close does.
TEST(SqlWindow, ClosingDuringARunStopsItAndAsksAboutTheOpenTransaction) {
    ToolsDb db;
    db.Org(1, QStringLiteral("a"), {{QStringLiteral("cd"), QStringLiteral("n")}});
    TfSQL w(db.Path());
    RecordingToolPrompts prompts;
    w.SetPrompts(&prompts);
    w.show();
    Memo(w, "Memo1")->setPlainText(QStringLiteral("BEGIN; update organizations set cd = 'y';"));
    ASSERT_TRUE(PressAndWait(w, "sBitBtn1"));
    Memo(w, "Memo1")
        ->setPlainText(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n;"));

    // "Отмена": the run is over, the console stays open with its transaction.
    ButtonOf(w, "sBitBtn1")->click();
    ASSERT_TRUE(w.Running());
    prompts.transactionChoice = ToolPrompts::TransactionChoice::Cancel;
    w.close();
    EXPECT_FALSE(w.Running());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_FALSE(w.findChild<QLabel*>(QStringLiteral("lTransaction"))->isHidden());
    EXPECT_TRUE(ButtonOf(w, "sBitBtn1")->isEnabled());

    // COMMIT: the window closes and the transaction's change is in the file.
    ButtonOf(w, "sBitBtn1")->click();
    ASSERT_TRUE(w.Running());
    prompts.transactionChoice = ToolPrompts::TransactionChoice::Commit;
    w.close();
    EXPECT_FALSE(w.Running());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompts.questions.size(), 2);
    EXPECT_EQ(db.Value(QStringLiteral("select cd from organizations")), QStringLiteral("y"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("OK")}) << "only the first run ended well";
}
