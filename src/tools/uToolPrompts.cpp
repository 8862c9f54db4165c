/*
 * Shows the dialogs behind ToolPrompts as modal Qt dialogs parented to parent_: information and
 * error boxes, a save-file dialog, and a three-way choice for an open transaction.
 */
#include "tools/uToolPrompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

void QtToolPrompts::ShowMessage(const QString& text) {
    QMessageBox::information(parent_, QString(), text);
}

void QtToolPrompts::ShowError(const QString& text) {
    QMessageBox::critical(parent_, QString(), text);
}

QString QtToolPrompts::SaveFileName(const QString& initialName, const QString& filter,
                                    const QString& defaultSuffix) {
    const QFileInfo initial(initialName);
    // The dialog opens in the folder of initialName with its file name preselected. It returns an
    // empty string when cancelled.
    QFileDialog dialog(parent_, QString(), initial.absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(initial.fileName());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

// The first button takes the accept role and is the default; the last takes the reject role and
// answers Escape; any between are destructive. The return value is the index of the clicked
// button.
int ChoiceBox(QWidget* parent, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
    QList<QPushButton*> added;
    for (int i = 0; i < buttons.size(); ++i)
        added << box.addButton(buttons[i], i == 0                    ? QMessageBox::AcceptRole
                                           : i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                     : QMessageBox::DestructiveRole);
    if (!added.isEmpty()) {
        box.setDefaultButton(added.first());
        box.setEscapeButton(added.last());
    }
    box.exec();
    const auto chosen = added.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    // Closing the box without a button returns the last index.
    return chosen >= 0 ? static_cast<int>(chosen) : static_cast<int>(buttons.size()) - 1;
}

ToolPrompts::TransactionChoice QtToolPrompts::AskOpenTransaction(const QString& text) {
    // Index 0 is COMMIT and 1 is ROLLBACK. Отмена, or closing the box (which returns 2), both give
    // Cancel.
    switch (ChoiceBox(parent_, text,
                      {QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK"), QStringLiteral("Отмена")})) {
    case 0:
        return TransactionChoice::Commit;
    case 1:
        return TransactionChoice::Rollback;
    default:
        return TransactionChoice::Cancel;
    }
}
