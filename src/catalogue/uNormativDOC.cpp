#include "catalogue/uNormativDOC.h"

#include <QFormLayout>
#include <QHBoxLayout>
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

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bOk_ = new QPushButton(QStringLiteral("Добавть"), this);
    bOk_->setObjectName(QStringLiteral("bOk"));
    bOk_->setDefault(true);
    bCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel_->setObjectName(QStringLiteral("bCancel"));
    buttons->addWidget(bOk_);
    buttons->addWidget(bCancel_);
    column->addLayout(buttons);
    connect(bOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel_, &QPushButton::clicked, this, &QDialog::reject);
}
