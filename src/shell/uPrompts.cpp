/*
 * Shows the Prompts questions as untitled modal Qt message boxes over the parent set.
 */
#include "shell/uPrompts.h"

#include "tools/uToolPrompts.h"

#include <QMessageBox>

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
    // ChoiceBox returns the index of the button pressed: 0 retries, 1 discards, and any other
    // value cancels.
    switch (ChoiceBox(
        parent_, text,
        {QStringLiteral("Повторить"), QStringLiteral("Закрыть без сохранения"), QStringLiteral("Отмена")})) {
    case 0:
        return SaveChoice::Retry;
    case 1:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}
