#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

// The button row of the editing dialogs: "Добавть" (default, accepts) and "Отмена" (rejects), right-aligned,
// added to the dialog's column layout.
struct DialogButtons {
    QPushButton* bOk;
    QPushButton* bCancel;
};
DialogButtons AddDialogButtons(QDialog* dialog, QBoxLayout* column);
