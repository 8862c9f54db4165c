/*
 * Builds the section dialog's widgets: a caption line edit and two integer boxes (code and type)
 * in a form, with the accept and cancel buttons from AddDialogButtons below them in one column.
 * The constructor keeps the widget pointers that the header's accessors return, so callers read
 * and preset the values through them.
 */
#include "catalogue/uAddORG.h"

#include "catalogue/uDialogButtons.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace {

QSpinBox* IntegerBox(const QString& name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // The full int range means any stored code or type can be shown without being clamped; each
    // box starts at 0.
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

    const DialogButtons buttons = AddDialogButtons(this, column);
    bOk_ = buttons.bOk;
    bCancel_ = buttons.bCancel;
}
