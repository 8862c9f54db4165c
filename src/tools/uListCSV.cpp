/*
 * Builds the export window from CsvColumns: one check box per column, named and captioned from
 * that table and kept in boxes_ by CsvBox index, a hidden result label and two buttons. "Создать"
 * passes the checked boxes to CsvExport::Export and shows the line count and the path. prompts_
 * points at the window's own QtToolPrompts or at one given by SetPrompts. The boxes live as long
 * as the window, so their checks persist between calls of ShowModal.
 */
#include "tools/uListCSV.h"

#include "tools/uToolPrompts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfListCSV::TfListCSV(Connection& db, bool adminMode, const Log* log, QWidget* parent)
    : QDialog(parent), adminMode_(adminMode), export_(db, adminMode, log),
      ownPrompts_(std::make_unique<QtToolPrompts>(this)), prompts_(ownPrompts_.get()) {
    setObjectName(QStringLiteral("fListCSV"));
    setWindowTitle(QStringLiteral("CSV"));

    auto* column = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("sPanel1"));
    auto* boxes = new QVBoxLayout(panel);
    const auto& columns = CsvColumns();
    for (int box = 0; box < kCsvBoxCount; ++box) {
        auto* check = new QCheckBox(columns[box].caption, panel);
        check->setObjectName(QString::fromLatin1(columns[box].box));
        // The administrator's boxes start hidden; PrepareBoxes shows them in administrator mode. A
        // hidden box still reports its state to Checked, and BuildLines clears it outside that
        // mode.
        check->setVisible(!columns[box].adminOnly);
        boxes->addWidget(check);
        boxes_[box] = check;
    }
    boxes_[cbMail]->setAccessibleName(QStringLiteral("Электронная почта (E-mail)"));
    column->addWidget(panel);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("lResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_->hide();
    column->addWidget(result_);

    auto* buttons = new QHBoxLayout;
    auto* create = new QPushButton(QStringLiteral("Создать"), this);
    create->setObjectName(QStringLiteral("sBitBtn1"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("sBitBtn2"));
    buttons->addWidget(create);
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(create, &QPushButton::clicked, this, &TfListCSV::sBitBtn1Click);
    connect(close, &QPushButton::clicked, this, &TfListCSV::sBitBtn2Click);
}

TfListCSV::~TfListCSV() = default;

void TfListCSV::PrepareBoxes() {
    const auto& columns = CsvColumns();
    for (int box = 0; box < kCsvBoxCount; ++box)
        if (columns[box].adminOnly)
            boxes_[box]->setVisible(adminMode_);
}

void TfListCSV::ShowModal() {
    PrepareBoxes();
    // exec blocks until the window is closed.
    exec();
}

void TfListCSV::sBitBtn1Click() {
    const CsvWritten written = export_.Export(Checked(), *prompts_);
    // An empty path means nothing was written; any earlier result text stays as it was.
    if (written.path.isEmpty())
        return;
    result_->setText(QStringLiteral("Записано строк: %1 в файл %2").arg(written.rows).arg(written.path));
    result_->show();
}

void TfListCSV::sBitBtn2Click() {
    close();
}

CsvChoice TfListCSV::Checked() const {
    CsvChoice checked;
    for (int box = 0; box < kCsvBoxCount; ++box)
        checked.set(box, boxes_[box]->isChecked());
    return checked;
}

void TfListCSV::SetPrompts(ToolPrompts* prompts) {
    // A null prompts pointer restores the window's own QtToolPrompts.
    prompts_ = prompts ? prompts : ownPrompts_.get();
}
