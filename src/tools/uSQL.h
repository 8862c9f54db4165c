#pragma once

// The administrator's SQL console window `TfSQL` (caption "SQL"): the SQL text above, the result below,
// and the buttons "exec", "ViewIncorOrg", "Delete", "Update" and "Стоп".

#include "tools/uSqlConsole.h"

#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class ToolPrompts;

// The console opens its own connection to the database when shown and closes it when closed. Every
// text runs on a worker thread and its result is printed a batch of lines at a time; "Стоп" interrupts
// the run or the printing, and the window stays usable meanwhile.
class TfSQL : public QDialog {
    Q_OBJECT
public:
    // databasePath: the program folder's arch.db.
    explicit TfSQL(QString databasePath, QWidget* parent = nullptr);
    ~TfSQL() override;

    // Opens the console's connection.
    void FormShow();
    // Interrupts a run under way and closes the connection.
    void FormClose();

    // "exec": runs Memo1's text and prints the result into Memo2.
    void sBitBtn1Click();
    // "ViewIncorOrg": the organisations without a section.
    void sButton1Click();
    // "Delete": deletes every organisation.
    void bDeleteClick();
    // "Update": publishes every organisation.
    void bUpdateClick();
    // "Стоп": interrupts the run under way, or ends the printing of its result.
    void bStopClick();

    // A run or the printing of its result is under way.
    bool Running() const { return runner_.Busy() || printing_; }
    // The result of the last "exec" that succeeded.
    const SqlResult& LastResult() const { return result_; }
    // The message boxes; tests give a recorder. Not owned; null restores the window's own.
    void SetPrompts(ToolPrompts* prompts);

    // Closing (Esc, the window's close button) stops a run under way; then, with a transaction open,
    // asks whether to commit it or roll it back first, or to stay open.
    void reject() override;

signals:
    // A run has ended and its message has been shown.
    void RunFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Start(const QString& text, bool print);
    void Finished(const SqlOutcome& outcome);
    // Prints the next batch of lines of the result into Memo2; the last one ends the run.
    void PrintNext();
    void StopPrinting();
    // The run has ended well: its figures, then "OK".
    void Done(const SqlResult& r);
    void SetRunning(bool running);
    // The sign lTransaction shows while the console's connection holds an open transaction.
    void ShowTransactionSign();
    // Ends the open transaction as the user chooses; false when the console is to stay open.
    bool EndTransaction();

    QString databasePath_;
    SqlConsole console_;
    SqlRunner runner_;
    SqlResult result_;
    bool print_ = false;
    bool printing_ = false;
    qsizetype printPos_ = 0; // in result_.text: where the next batch begins
    QTimer* printTimer_;
    std::unique_ptr<ToolPrompts> ownPrompts_;
    ToolPrompts* prompts_;
    QPlainTextEdit* memo1_;
    QPlainTextEdit* memo2_;
    QLabel* status_;
    QLabel* transaction_;
    QPushButton* exec_;
    QPushButton* viewIncorOrg_;
    QPushButton* delete_;
    QPushButton* update_;
    QPushButton* stop_;
};
