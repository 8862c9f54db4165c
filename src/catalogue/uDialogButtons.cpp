/*
 * Adds a right-aligned row with a default accept button and a cancel button to a dialog's column
 * layout, and wires them to accept and reject. The returned pointers let the caller change either
 * button.
 */
#include "catalogue/uDialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

DialogButtons AddDialogButtons(QDialog* dialog, QBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Добавть"), dialog);
    ok->setObjectName(QStringLiteral("bOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancel->setObjectName(QStringLiteral("bCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    column->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {ok, cancel};
}
