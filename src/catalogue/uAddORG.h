#pragma once

// The section dialog of administrator mode: `TfCatalogORG`.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

// The section dialog ("Раздел:"): a node's caption, its state value (the section number or locality
// code) and its image index (0 locality, 1 section). Created once; its boxes keep their values from
// one use to the next. "Добавть" accepts, "Отмена" cancels.
class TfCatalogORG : public QDialog {
    Q_OBJECT
public:
    explicit TfCatalogORG(QWidget* parent = nullptr);

    QLineEdit* eName() const { return eName_; }
    QSpinBox* iKod() const { return iKod_; }
    QSpinBox* iType() const { return iType_; }
    QPushButton* bOk() const { return bOk_; }
    QPushButton* bCancel() const { return bCancel_; }

private:
    QLineEdit* eName_;
    QSpinBox* iKod_;
    QSpinBox* iType_;
    QPushButton* bOk_;
    QPushButton* bCancel_;
};
