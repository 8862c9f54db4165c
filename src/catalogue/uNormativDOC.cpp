/*
 * Builds the document dialog: a form with the caption and file boxes, above the shared OK and
 * Cancel row from AddDialogButtons, whose two buttons are kept for the accessors. The object names
 * let the widgets be found by name.
 */
#include "catalogue/uNormativDOC.h"

#include "catalogue/uDialogButtons.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfNormativDOC::TfNormativDOC(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fNormativDOC"));
    setWindowTitle(QStringLiteral("NormativDOC"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eName_ = new QLineEdit(this);
    eName_->setObjectName(QStringLiteral("eName"));
    eName_->setMinimumWidth(320);
    eFile_ = new QLineEdit(this);
    eFile_->setObjectName(QStringLiteral("eFile"));
    form->addRow(QStringLiteral("Название:"), eName_);
    form->addRow(QStringLiteral("Файл:"), eFile_);
    column->addLayout(form);

    const DialogButtons buttons = AddDialogButtons(this, column);
    bOk_ = buttons.bOk;
    bCancel_ = buttons.bCancel;
}
