#include "shell/uPrompts.h"

#include <QMessageBox>
#include <QPushButton>

bool QtPrompts::InformationOkCancel(const QString& text) {
    return QMessageBox::information(parent_, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

void QtPrompts::Warning(const QString& text) {
    QMessageBox::warning(parent_, QString(), text, QMessageBox::Ok);
}

void QtPrompts::Error(const QString& text) {
    QMessageBox::critical(parent_, QString(), text, QMessageBox::Ok);
}

Prompts::SaveChoice QtPrompts::AskAfterFailedSave(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, parent_);
    QPushButton* retry = box.addButton(QStringLiteral("Повторить"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Закрыть без сохранения"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    box.exec();
    if (box.clickedButton() == retry)
        return SaveChoice::Retry;
    if (box.clickedButton() == discard)
        return SaveChoice::Discard;
    return SaveChoice::Cancel;
}
