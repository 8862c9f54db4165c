/*
 * The SQL console dialog: it builds two fixed-pitch editors, a button row, a status line and a
 * transaction warning, and it sends each text to a SqlRunner that runs it on console_ on a worker
 * thread. A show that the program asks for opens the connection, and such a hide closes it. Each
 * start disables the action buttons and enables Стоп until Finished arrives. A result meant for
 * printing goes into Memo2 in batches of kPrintBatch lines, through a zero-interval timer. Done
 * then writes the figures and emits RunFinished. Closing while a transaction is open asks through
 * prompts_ whether to commit, roll back or stay open.
 */
#include "tools/uSQL.h"

#include "tools/uToolPrompts.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Lines printed into Memo2 between two turns of the event loop.
constexpr int kPrintBatch = 5000;

// Lines never wrap and both scroll bars stay visible, so a long result row stays on one line and
// scrolls sideways.
QPlainTextEdit* Memo(const QString& name, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return memo;
}

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// runner_ is given console_ and prompts_ reads ownPrompts_. Both are valid because members are
// initialised in the header's declaration order (console_ before runner_, ownPrompts_ before
// prompts_), not in the order written here.
TfSQL::TfSQL(QString databasePath, QWidget* parent)
    : QDialog(parent), databasePath_(std::move(databasePath)), runner_(console_),
      ownPrompts_(std::make_unique<QtToolPrompts>(this)), prompts_(ownPrompts_.get()) {
    setObjectName(QStringLiteral("fSQL"));
    setWindowTitle(QStringLiteral("SQL"));
    setSizeGripEnabled(true);
    resize(800, 600);

    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    exec_ = Button(QStringLiteral("sBitBtn1"), QStringLiteral("exec"), this);
    viewIncorOrg_ = Button(QStringLiteral("sButton1"), QStringLiteral("ViewIncorOrg"), this);
    delete_ = Button(QStringLiteral("bDelete"), QStringLiteral("Delete"), this);
    update_ = Button(QStringLiteral("bUpdate"), QStringLiteral("Update"), this);
    // The captions are the console's own English words; a screen reader says what each does.
    exec_->setAccessibleName(QStringLiteral("Выполнить запрос"));
    viewIncorOrg_->setAccessibleName(QStringLiteral("Организации без раздела"));
    delete_->setAccessibleName(QStringLiteral("Удалить все организации"));
    update_->setAccessibleName(QStringLiteral("Опубликовать все организации"));
    stop_ = Button(QStringLiteral("bStop"), QStringLiteral("Стоп"), this);
    stop_->setEnabled(false);
    // With autoDefault off, pressing Enter in the dialog does not click whichever button last had
    // focus.
    for (QPushButton* b : {exec_, viewIncorOrg_, delete_, update_, stop_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    memo1_ = Memo(QStringLiteral("Memo1"), splitter);
    memo1_->setAccessibleName(QStringLiteral("Текст запроса SQL"));
    memo2_ = Memo(QStringLiteral("Memo2"), splitter);
    memo2_->setAccessibleName(QStringLiteral("Результат запроса"));
    memo2_->setReadOnly(true);
    splitter->addWidget(memo1_);
    splitter->addWidget(memo2_);
    // Extra height is split one part to the query and three parts to the result.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    column->addWidget(splitter, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lStatus"));
    // The text is selectable so that an error message shown here can be copied.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(status_);
    transaction_ = new QLabel(QStringLiteral("Транзакция открыта: изменения не сохранены в базе, пока не "
                                             "выполнен COMMIT (ROLLBACK отменяет их)."),
                              this);
    transaction_->setObjectName(QStringLiteral("lTransaction"));
    transaction_->setStyleSheet(
        QStringLiteral("QLabel { background: rgb(255,235,130); color: rgb(140,0,0); font-weight: bold; "
                       "padding: 3px; }"));
    transaction_->hide();
    column->addWidget(transaction_);

    connect(exec_, &QPushButton::clicked, this, &TfSQL::sBitBtn1Click);
    connect(viewIncorOrg_, &QPushButton::clicked, this, &TfSQL::sButton1Click);
    connect(delete_, &QPushButton::clicked, this, &TfSQL::bDeleteClick);
    connect(update_, &QPushButton::clicked, this, &TfSQL::bUpdateClick);
    connect(stop_, &QPushButton::clicked, this, &TfSQL::bStopClick);
    // SqlRunner emits Finished on this object's thread, so Finished may touch the widgets
    // directly.
    connect(&runner_, &SqlRunner::Finished, this, &TfSQL::Finished);
    // Each PrintNext restarts this single-shot timer while lines remain. The next batch is
    // therefore printed only after pending events have been handled.
    printTimer_ = new QTimer(this);
    printTimer_->setSingleShot(true);
    printTimer_->setInterval(0);
    connect(printTimer_, &QTimer::timeout, this, &TfSQL::PrintNext);
}

// Waits for a worker still running text on console_. runner_ is destroyed before console_, but
// this wait comes first.
TfSQL::~TfSQL() {
    runner_.Cancel();
}

void TfSQL::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example when the window is
    // minimised or restored. Only the program's own show and hide open and close the connection.
    if (!event->spontaneous())
        FormShow();
}

void TfSQL::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

// Open closes any earlier connection first. If opening fails, the error is kept by console_ and
// reported by the first run.
void TfSQL::FormShow() {
    runner_.Cancel();
    StopPrinting();
    console_.Open(databasePath_);
    SetRunning(false);
    ShowTransactionSign();
}

void TfSQL::FormClose() {
    runner_.Cancel();
    StopPrinting();
    console_.Close();
    SetRunning(false);
    ShowTransactionSign();
}

void TfSQL::reject() {
    if (Running()) {
        // The run is stopped first: only then is it known whether a transaction is left open.
        runner_.Cancel();
        StopPrinting();
        SetRunning(false);
        status_->setText(QStringLiteral("Выполнение остановлено."));
        ShowTransactionSign();
    }
    // EndTransaction returns false when the user picks Отмена or the COMMIT/ROLLBACK fails. The
    // dialog then stays open and FormClose does not run.
    if (console_.InTransaction() && !EndTransaction())
        return;
    QDialog::reject();
}

// Runs COMMIT or ROLLBACK synchronously on this thread through console_.Run, bypassing the runner.
// No run is under way here, because reject has cancelled it. If COMMIT throws, Run rolls back
// nothing (the transaction did not begin with that text), so the sign stays visible and the window
// stays open.
bool TfSQL::EndTransaction() {
    const ToolPrompts::TransactionChoice choice = prompts_->AskOpenTransaction(
        QStringLiteral("Транзакция консоли не завершена. Сохранить её изменения в базе (COMMIT) или "
                       "отменить их (ROLLBACK)?"));
    if (choice == ToolPrompts::TransactionChoice::Cancel)
        return false;
    try {
        console_.Run(choice == ToolPrompts::TransactionChoice::Commit ? QStringLiteral("COMMIT;")
                                                                      : QStringLiteral("ROLLBACK;"));
    } catch (const std::exception& e) {
        ShowTransactionSign();
        prompts_->ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    ShowTransactionSign();
    return true;
}

void TfSQL::ShowTransactionSign() {
    transaction_->setVisible(console_.InTransaction());
}

void TfSQL::sBitBtn1Click() {
    Start(memo1_->toPlainText(), true);
}

// The query is written into Memo1 first, so it stays visible and runs and prints exactly like
// "exec".
void TfSQL::sButton1Click() {
    memo1_->setPlainText(
        QStringLiteral("select * from organizations where not id_org in (select id_org from orginrazd)"));
    sBitBtn1Click();
}

// Runs without printing: Finished goes straight to Done, which reports the number of changed rows.
void TfSQL::bDeleteClick() {
    Start(QStringLiteral("DELETE FROM organizations;"), false);
}

void TfSQL::bUpdateClick() {
    Start(QStringLiteral("update organizations set cd = \"y\";"), false);
}

// While the worker runs, Stop only requests the interrupt; the Finished that follows carries the
// error "interrupted". While printing, the remaining batches are dropped and Done reports the
// figures of the whole result, including lines that were never printed.
void TfSQL::bStopClick() {
    if (!printing_) {
        runner_.Stop();
        return;
    }
    StopPrinting();
    QTextCursor end(memo2_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n... вывод остановлен"));
    Done(result_);
}

void TfSQL::SetPrompts(ToolPrompts* prompts) {
    prompts_ = prompts ? prompts : ownPrompts_.get();
}

// Refused while printing or while the runner is busy (runner_.Start returns false then). print_
// tells Finished whether to print.
void TfSQL::Start(const QString& text, bool print) {
    if (printing_ || !runner_.Start(text))
        return;
    print_ = print;
    SetRunning(true);
    status_->setText(QStringLiteral("Выполняется..."));
}

void TfSQL::Finished(const SqlOutcome& outcome) {
    // Updated even after a failure, because a run may have begun or ended a transaction; Run rolls
    // back only one it began itself.
    ShowTransactionSign();
    if (!outcome.ok) {
        SetRunning(false);
        status_->setText(outcome.error);
        prompts_->ShowError(outcome.error);
        emit RunFinished();
        return;
    }
    if (!print_) {
        // result_ is left untouched here, so LastResult keeps the last printed "exec" result.
        Done(outcome.result);
        return;
    }
    result_ = outcome.result;
    memo2_->clear();
    printing_ = true;
    printPos_ = 0;
    status_->setText(QStringLiteral("Вывод..."));
    // The first batch is printed at once; the timer schedules the rest.
    PrintNext();
}

void TfSQL::PrintNext() {
    if (!printing_)
        return;
    const QString& text = result_.text;
    // end starts one before printPos_, so the first search begins at printPos_. Example with
    // "H\na\nb" and a batch of 2: newlines at 1 and 3 give the batch "H\na" and printPos_ 4. The
    // next call finds no newline, so end becomes 5 and "b" is appended after a restored "\n". An
    // empty text gives end 0 and an empty Memo2, then finishes.
    qsizetype end = printPos_ - 1;
    for (int line = 0; line < kPrintBatch && end < text.size(); ++line) {
        end = text.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0)
            end = text.size();
    }
    const QString batch = text.mid(printPos_, end - printPos_);
    if (printPos_ == 0) {
        memo2_->setPlainText(batch);
    } else {
        QTextCursor cursor(memo2_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QLatin1Char('\n') + batch);
    }
    printPos_ = end + 1;
    // end is below size only when the loop stopped on a newline, which means more text follows.
    if (end < text.size()) {
        printTimer_->start();
        return;
    }
    printing_ = false;
    Done(result_);
}

void TfSQL::StopPrinting() {
    printTimer_->stop();
    printing_ = false;
}

void TfSQL::Done(const SqlResult& r) {
    SetRunning(false);
    // Milliseconds become seconds with three decimals in the user's locale, for example 1234 gives
    // "1.234" or "1,234".
    const QString seconds = QLocale().toString(r.elapsedMs / 1000.0, 'f', 3);
    // No columns means the last statement returned no rows, so the changes of the whole text are
    // reported. Otherwise the row count of the last statement is reported, including rows left out
    // of the text.
    status_->setText(r.columns.isEmpty()
                         ? QStringLiteral("OK. Изменено строк: %1. Время: %2 с").arg(r.changes).arg(seconds)
                         : QStringLiteral("OK. Строк: %1. Время: %2 с").arg(r.rows).arg(seconds));
    prompts_->ShowMessage(QStringLiteral("OK"));
    emit RunFinished();
}

// Clearing the status on false is why callers set their status text only after calling this.
void TfSQL::SetRunning(bool running) {
    for (QPushButton* b : {exec_, viewIncorOrg_, delete_, update_})
        b->setEnabled(!running);
    stop_->setEnabled(running);
    if (!running)
        status_->clear();
}
