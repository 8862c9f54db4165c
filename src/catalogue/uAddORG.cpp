#include "catalogue/uAddORG.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace {

QSpinBox* IntegerBox(const QString& name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    box->setValue(0);
    return box;
}

} // namespace

TfCatalogORG::TfCatalogORG(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fCatalogORG"));
    setWindowTitle(QStringLiteral("Раздел:"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eName_ = new QLineEdit(this);
    eName_->setObjectName(QStringLiteral("eName"));
    eName_->setMinimumWidth(280);
    iKod_ = IntegerBox(QStringLiteral("iKod"), this);
    iType_ = IntegerBox(QStringLiteral("iType"), this);
    form->addRow(QStringLiteral("Название:"), eName_);
    form->addRow(QStringLiteral("Код:"), iKod_);
    form->addRow(QStringLiteral("Тип:"), iType_);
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
