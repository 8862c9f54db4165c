#pragma once

// The CSV export window `TfListCSV` (caption "CSV"): a check box per column, "Создать" and "Закрыть".

#include "tools/uCsvExport.h"

#include <QDialog>
#include <array>
#include <memory>

class Connection;
class Log;
class QCheckBox;
class QLabel;
class ToolPrompts;

// Export of the organisation list to a CSV file. The boxes keep their state between openings; the
// administrator's boxes (id, delivery address, requisites) are shown only in administrator mode.
class TfListCSV : public QDialog {
    Q_OBJECT
public:
    // db: the main window's connection; adminMode: "/edit"; log may be null.
    TfListCSV(Connection& db, bool adminMode, const Log* log, QWidget* parent = nullptr);
    ~TfListCSV() override;

    // The main window's "csv" button: shows the administrator's boxes in administrator mode, then
    // shows the window modally.
    void ShowModal();
    // Shows or hides the administrator's boxes for the program's mode.
    void PrepareBoxes();

    // "Создать": builds the lines, asks for a file name and writes the file.
    void sBitBtn1Click();
    // "Закрыть".
    void sBitBtn2Click();

    CsvChoice Checked() const;
    // The folder the save dialog opens in (the user's documents folder unless set).
    void SetFolder(const QString& folder) { export_.SetFolder(folder); }
    // The message boxes and the save dialog; tests give a recorder. Not owned; null restores the
    // window's own.
    void SetPrompts(ToolPrompts* prompts);

private:
    bool adminMode_;
    CsvExport export_;
    std::unique_ptr<ToolPrompts> ownPrompts_;
    ToolPrompts* prompts_;
    std::array<QCheckBox*, kCsvBoxCount> boxes_{};
    QLabel* result_; // how many lines went to which file
};
