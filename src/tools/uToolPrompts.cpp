#include "tools/uToolPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

void QtToolPrompts::ShowMessage(const QString& text) {
    QMessageBox::information(parent_, QString(), text);
}

void QtToolPrompts::ShowError(const QString& text) {
    QMessageBox::critical(parent_, QString(), text);
}

QString QtToolPrompts::SaveFileName(const QString& initialName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent_, QString(), initialName, filter);
}

ToolPrompts::TransactionChoice QtToolPrompts::AskOpenTransaction(const QString& text) {
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent_);
    QPushButton* commit = box.addButton(QStringLiteral("COMMIT"), QMessageBox::AcceptRole);
    QPushButton* rollback = box.addButton(QStringLiteral("ROLLBACK"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(commit);
    box.exec();
    if (box.clickedButton() == commit)
        return TransactionChoice::Commit;
    if (box.clickedButton() == rollback)
        return TransactionChoice::Rollback;
    return TransactionChoice::Cancel;
}
