#pragma once

// The document dialog of administrator mode: `TfNormativDOC`.

#include <QDialog>

class QLineEdit;
class QPushButton;

// The document dialog ("NormativDOC") of the document, INFO and market trees: a node's caption and the
// page it opens, relative to the program folder. Created once; its boxes keep their values from one use
// to the next. "Добавть" accepts, "Отмена" cancels.
class TfNormativDOC : public QDialog {
    Q_OBJECT
public:
    explicit TfNormativDOC(QWidget* parent = nullptr);

    QLineEdit* eName() const { return eName_; }
    QLineEdit* eFile() const { return eFile_; }
    QPushButton* bOk() const { return bOk_; }
    QPushButton* bCancel() const { return bCancel_; }

private:
    QLineEdit* eName_;
    QLineEdit* eFile_;
    QPushButton* bOk_;
    QPushButton* bCancel_;
};
