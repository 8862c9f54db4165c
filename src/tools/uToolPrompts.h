#pragma once

// The questions and messages of the tool windows: the `ToolPrompts` interface and its Qt implementation.

#include <QString>
#include <QStringList>

class QWidget;

// The message boxes and the save dialog of the tool windows. Tests put a recorder in their place.
class ToolPrompts {
public:
    virtual ~ToolPrompts() = default;
    // An information box with one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // An error box with one OK button.
    virtual void ShowError(const QString& text) = 0;
    // The file name chosen in a save dialog that opens with initialName and filter ("CSV (*.csv)"); empty
    // when the user cancels. A name typed without an extension gets defaultSuffix ("csv") in the dialog,
    // before it asks whether to replace an existing file, so the question is about the file written.
    virtual QString SaveFileName(const QString& initialName, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    // The question when the SQL console closes with a transaction open: commit it, roll it back, or
    // keep the console open.
    enum class TransactionChoice { Commit, Rollback, Cancel };
    virtual TransactionChoice AskOpenTransaction(const QString& text) = 0;
};

// A modal question over parent with the given buttons: the first is the default, the last the one
// Esc and the window's close button stand for. Returns the index of the button chosen.
int ChoiceBox(QWidget* parent, const QString& text, const QStringList& buttons);

// Modal QMessageBox boxes and the QFileDialog save dialog over parent.
class QtToolPrompts : public ToolPrompts {
public:
    explicit QtToolPrompts(QWidget* parent) : parent_(parent) {}
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    // Qt's own save dialog: a platform's native one would ask about replacing the name as typed, and Qt
    // would add the suffix only after it.
    QString SaveFileName(const QString& initialName, const QString& filter,
                         const QString& defaultSuffix) override;
    // "COMMIT", "ROLLBACK", "Отмена".
    TransactionChoice AskOpenTransaction(const QString& text) override;

private:
    QWidget* parent_;
};
