#pragma once

// The CSV export of the organisation list without its window: the columns (`CsvColumns`), the lines
// (`CsvExport::BuildLines`), the file text and the whole "Создать" action (`CsvExport::Export`).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <bitset>

class Connection;
class Log;
class ToolPrompts;

// The check boxes of the export window in their fixed order, which is also the order of the columns.
enum CsvBox {
    cbid,
    cbName,
    cbSName,
    cbAdres,
    cbTelefon,
    cbSite,
    cbMail,
    cbRukovoditel,
    cbAdrDost,
    cbRekv,
    cbRazdel
};
inline constexpr int kCsvBoxCount = cbRazdel + 1;

struct CsvColumn {
    const char* box;   // the check box's name
    QString caption;   // the check box's caption
    bool adminOnly;    // shown and written in administrator mode only
    QStringList names; // the organisation columns written (none for the sections)
};

// The eleven columns, indexed by CsvBox.
const std::array<CsvColumn, kCsvBoxCount>& CsvColumns();

// The checked boxes, indexed by CsvBox.
using CsvChoice = std::bitset<kCsvBoxCount>;

// What an export wrote: the file and the number of lines (organisations) in it; an empty path when
// nothing was written.
struct CsvWritten {
    QString path;
    qsizetype rows = 0;
};

// Builds the export lines from the catalogue database and writes them to the file the user names.
class CsvExport {
public:
    // adminMode: the program runs with "/edit"; every organisation and the administrator's columns are
    // exported. log may be null.
    CsvExport(Connection& db, bool adminMode, const Log* log = nullptr);

    // The folder the save dialog opens in; the user's documents folder unless set.
    void SetFolder(const QString& folder) { folder_ = folder; }
    // The name the save dialog proposes: "организации.csv" in that folder.
    QString ProposedName() const;

    // One line per exported organisation in the table's own order: the checked columns in their fixed
    // order, each value followed by ";". Outside administrator mode organisations whose cd, lowered, is
    // not "y" are left out. Throws DbError.
    QStringList BuildLines(const CsvChoice& checked) const;

    // "Создать": builds the lines, asks for a file name (the dialog adds ".csv" to a name without an
    // extension, before it asks whether to replace an existing file) and writes the file. A database error or
    // a write error is logged and shown, and leaves no file; cancelling the dialog writes nothing.
    CsvWritten Export(const CsvChoice& checked, ToolPrompts& prompts) const;

    // A value as the file holds it: as stored, or between double quotes with its quotes doubled when
    // it holds ";", a double quote or a line break.
    static QString CsvValue(const QString& value);
    // Every line followed by CR LF, in Windows-1251 without a byte-order mark.
    static QByteArray FileText(const QStringList& lines);
    // Writes bytes to a temporary file beside path and renames it to path when complete, so a failed
    // write leaves any earlier file as it was. Throws std::runtime_error with the reason.
    static void WriteFile(const QString& path, const QByteArray& bytes);

private:
    void WriteLog(const QString& line) const;

    Connection& db_;
    bool adminMode_;
    const Log* log_;
    QString folder_;
};
