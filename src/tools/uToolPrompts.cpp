#include "tools/uToolPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

void QtToolPrompts::ShowMessage(const QString& text) {
    QMessageBox::information(parent_, QString(), text);
}

void QtToolPrompts::ShowError(const QString& text) {
    QMessageBox::critical(parent_, QString(), text);
}

QString QtToolPrompts::SaveFileName(const QString& initialName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent_, QString(), initialName, filter);
}
