/*
 * Writes the organisation list as CSV. CsvColumns fixes the columns in CsvBox order. BuildLines
 * reads the organizations table, plus one section query when that column is checked. FileText
 * encodes the lines in Windows-1251 with CR LF, and WriteFile commits them through QSaveFile.
 * Export chains these steps with the user's prompts, catching std::exception around building and
 * around writing, logging and showing the reason, and returning an empty CsvWritten. The lines are
 * built before the save dialog opens, so a database failure never asks for a file name.
 */
#include "tools/uCsvExport.h"

#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "tools/uToolPrompts.h"
#include "util/uCodePage.h"
#include "util/uLog.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>
#include <vector>

namespace {

// The index of a column of the open result; a column the table lacks is a database error.
int ColumnIndex(const Query& q, const QString& name) {
    // Throwing here makes a missing column end the export instead of shifting later values into
    // the wrong columns.
    const int index = q.FieldIndex(name);
    if (index < 0)
        throw DbError((QStringLiteral("no such column: ") + name).toStdString());
    return index;
}

// The section names of every linked organisation, each followed by ", ", by the text of id_org. One
// query for all organisations; the names of one organisation keep the order the query gives them. A
// section number stands under every locality with the same name, so the nodes are reduced to their
// distinct numbers and names before the join.
QHash<QString, QString> SectionNames(Connection& db) {
    auto q = DBCrate(db);
    // Example: rows (7, n1) and (7, n2) make names["7"] hextostr(n1) + ", " + hextostr(n2) + ", ",
    // so each list ends with ", ".
    q->Add(QStringLiteral("select DISTINCT orginrazd.id_org, name from orginrazd left outer join "
                          "(select DISTINCT stat, name from tvcatalogorg) on id_razd=stat;"));
    q->Open();
    QHash<QString, QString> names;
    // Several rows may share one organisation, so the record count is only an upper bound for the
    // number of keys.
    names.reserve(q->RecordCount());
    for (q->First(); !q->Eof(); q->Next()) {
        // operator[] creates the entry on an organisation's first row, so rows need no grouping by
        // id_org.
        QString& list = names[q->Field(0)];
        list += hextostr(q->Field(1));
        list += QStringLiteral(", ");
    }
    q->Close();
    return names;
}

} // namespace

const std::array<CsvColumn, kCsvBoxCount>& CsvColumns() {
    // Built once on first call and indexed by CsvBox, so the entries must stay in the enum's
    // order; the delivery address writes two columns, the sections none.
    static const std::array<CsvColumn, kCsvBoxCount> columns{{
        {"cbid", QStringLiteral("id Организции"), true, {QStringLiteral("id_org")}},
        {"cbName", QStringLiteral("Название"), false, {QStringLiteral("name_org")}},
        {"cbSName", QStringLiteral("Короткое название"), false, {QStringLiteral("short_name_org")}},
        {"cbAdres", QStringLiteral("Адрес"), false, {QStringLiteral("addr_org")}},
        {"cbTelefon", QStringLiteral("Телефон"), false, {QStringLiteral("phone_org")}},
        {"cbSite", QStringLiteral("Сайт"), false, {QStringLiteral("site_org")}},
        {"cbMail", QStringLiteral("E-mail"), false, {QStringLiteral("mail_org")}},
        {"cbRukovoditel", QStringLiteral("Руководитель"), false, {QStringLiteral("rukovod_org")}},
        {"cbAdrDost",
         QStringLiteral("Адрес доставки"),
         true,
         {QStringLiteral("dost_org"), QStringLiteral("addr_dost_org")}},
        {"cbRekv", QStringLiteral("Реквизиты"), true, {QStringLiteral("mycomment_org")}},
        {"cbRazdel", QStringLiteral("Разделы"), false, {}},
    }};
    return columns;
}

// Example: a;b becomes "a;b" in quotes, and He said "hi" becomes "He said ""hi""" in quotes;
// leading or trailing spaces do not cause quoting.
QString CsvExport::CsvValue(const QString& value) {
    bool quote = false;
    for (QChar c : value)
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    if (!quote)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList CsvExport::BuildLines(const CsvChoice& checked) const {
    const auto& columns = CsvColumns();
    CsvChoice written = checked;
    // The administrator's boxes are cleared outside administrator mode even when checked, so their
    // columns are never written there.
    if (!adminMode_)
        for (int box = 0; box < kCsvBoxCount; ++box)
            if (columns[box].adminOnly)
                written.reset(box);

    auto q = DBCrate(db_);
    q->Add(QStringLiteral("select * from organizations;"));
    q->Open();
    // All column lookups happen before the first row is read, so a missing column throws before
    // any line is built; -1 marks a lookup that was not needed.
    const int cd = adminMode_ ? -1 : ColumnIndex(*q, QStringLiteral("cd"));
    const int id = written.test(cbRazdel) ? ColumnIndex(*q, QStringLiteral("id_org")) : -1;
    // The result columns of the written boxes in their order; -1 marks the sections.
    std::vector<int> fields;
    for (int box = 0; box < kCsvBoxCount; ++box) {
        if (!written.test(box))
            continue;
        // The sections box has no names, so the -1 is its only field.
        if (box == cbRazdel)
            fields.push_back(-1);
        for (const QString& name : columns[box].names)
            fields.push_back(ColumnIndex(*q, name));
    }
    const QHash<QString, QString> sections =
        written.test(cbRazdel) ? SectionNames(db_) : QHash<QString, QString>();

    QStringList lines;
    lines.reserve(q->RecordCount());
    for (q->First(); !q->Eof(); q->Next()) {
        // "Y" and "y" are kept; any other value, the empty one included, leaves the organisation
        // out.
        if (cd >= 0 && q->Field(cd).toLower() != QStringLiteral("y"))
            continue;
        QString line;
        for (int field : fields) {
            // An organisation missing from sections gets an empty value; the lookup uses the id
            // field's raw text, which must match the id_org text that SectionNames used as its
            // key.
            line += CsvValue(field < 0 ? sections.value(q->Field(id)) : fUnicodeToString(q->Field(field)));
            line += QLatin1Char(';');
        }
        lines.append(line);
    }
    return lines;
}

QByteArray CsvExport::FileText(const QStringList& lines) {
    qsizetype size = 0;
    // The reserve counts one byte per UTF-16 unit plus two for CR LF, so it is only an estimate of
    // the encoded size.
    for (const QString& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QString& line : lines) {
        bytes += cp1251::Encode(line);
        bytes += "\r\n";
    }
    return bytes;
}

void CsvExport::WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // cancelWriting discards the temporary file, so the target keeps whatever it held; the reason
    // is taken before cancelling.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(reason.toStdString());
    }
    // The target is replaced only when commit succeeds.
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

CsvExport::CsvExport(Connection& db, bool adminMode, const Log* log)
    : db_(db), adminMode_(adminMode), log_(log),
      folder_(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) {
    // With no documents folder known, the home folder is used.
    if (folder_.isEmpty())
        folder_ = QDir::homePath();
}

QString CsvExport::ProposedName() const {
    return QDir(folder_).filePath(QStringLiteral("организации.csv"));
}

CsvWritten CsvExport::Export(const CsvChoice& checked, ToolPrompts& prompts) const {
    QStringList lines;
    try {
        lines = BuildLines(checked);
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        WriteLog(QStringLiteral("CSV: ") + reason);
        prompts.ShowError(QStringLiteral("Не удалось прочитать базу данных:\n") + reason);
        return {};
    }
    const QString path =
        prompts.SaveFileName(ProposedName(), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    // An empty path means the dialog was cancelled; nothing is written or shown.
    if (path.isEmpty())
        return {};
    try {
        WriteFile(path, FileText(lines));
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        WriteLog(QStringLiteral("CSV: ") + path + QStringLiteral(": ") + reason);
        prompts.ShowError(QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(":\n") +
                          reason);
        return {};
    }
    // rows is the number of lines, one per exported organisation.
    return {path, lines.size()};
}

void CsvExport::WriteLog(const QString& line) const {
    if (log_)
        log_->WriteLog(line);
}
