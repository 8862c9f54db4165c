// The CSV export without its window: the lines, the file and the "Создать" action.
#include "ToolsDb.h"

#include "tools/uCsvExport.h"
#include "util/uCodePage.h"
#include "util/uLog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Sets each listed box in a default CsvChoice; an empty list leaves it as it was made.
CsvChoice Boxes(std::initializer_list<CsvBox> boxes) {
    CsvChoice c;
    for (CsvBox b : boxes)
        c.set(b);
    return c;
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file fails the
// comparison rather than stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three organisations in the table's order 3, 1, 2; 1 is hidden ("n"), 2 published as "Y".
void ThreeOrgs(ToolsDb& db) {
    // Inserted first, so the table order is 3, 1, 2. It alone has values in the other columns and
    // links to sections that have nodes.
    db.Org(3, QStringLiteral("Кирпичный завод"),
           {{QStringLiteral("phone_org"), QStringLiteral("222-33-44")},
            {QStringLiteral("short_name_org"), QStringLiteral("КЗ")},
            {QStringLiteral("dost_org"), QStringLiteral("по городу")},
            {QStringLiteral("addr_dost_org"), QStringLiteral("склад 1")},
            {QStringLiteral("mycomment_org"), QStringLiteral("ИНН 540")}});
    db.Org(1, QStringLiteral("Скрытая"), {{QStringLiteral("cd"), QStringLiteral("n")}});
    db.Org(2, QStringLiteral("Кровля"), {{QStringLiteral("cd"), QStringLiteral("Y")}});
    db.Section(5, QStringLiteral("Кирпич и блоки"));
    db.Section(7, QStringLiteral("Кровельные материалы"));
    db.Section(5, QStringLiteral("Кирпич и блоки")); // the same section under a second locality
    db.Link(5, 3);
    db.Link(7, 3);
    db.Link(5, 3);  // a duplicate link names its section once
    db.Link(99, 2); // a section without a node gives an empty name
}

} // namespace

TEST(CsvExport, LinesFollowTheCheckedColumnsTheModeAndTheTableOrder) {
    struct Case {
        const char* what;
        bool admin;
        CsvChoice checked;
        QStringList lines;
    };
    // Every written value is followed by ";". In the sections case, organisation 3 is linked to 5,
    // 7 and 5 again, giving "Кирпич и блоки, Кровельные материалы, ". Organisation 2, linked only
    // to 99, gives ", ". Organisation 1 ("n") appears only in administrator mode, where cbAdrDost
    // fills two columns: "по городу;склад 1".
    const Case cases[] = {
        {"name and phone",
         false,
         Boxes({cbName, cbTelefon}),
         {QStringLiteral("Кирпичный завод;222-33-44;"), QStringLiteral("Кровля;;")}},
        {"nothing checked: one empty line per organisation", false, {}, {QString(), QString()}},
        {"administrator mode exports every organisation",
         true,
         Boxes({cbName}),
         {QStringLiteral("Кирпичный завод;"), QStringLiteral("Скрытая;"), QStringLiteral("Кровля;")}},
        {"sections, each followed by a comma",
         false,
         Boxes({cbSName, cbRazdel}),
         {QStringLiteral("КЗ;Кирпич и блоки, Кровельные материалы, ;"), QStringLiteral(";, ;")}},
        {"administrator's columns are not written outside administrator mode",
         false,
         Boxes({cbid, cbName, cbAdrDost, cbRekv}),
         {QStringLiteral("Кирпичный завод;"), QStringLiteral("Кровля;")}},
        {"administrator's columns in their places",
         true,
         Boxes({cbid, cbName, cbAdrDost, cbRekv, cbRazdel}),
         {QStringLiteral(
              "3;Кирпичный завод;по городу;склад 1;ИНН 540;Кирпич и блоки, Кровельные материалы, ;"),
          QStringLiteral("1;Скрытая;;;;;"), QStringLiteral("2;Кровля;;;;, ;")}},
    };
    ToolsDb db;
    ThreeOrgs(db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CsvExport(db.Db(), c.admin).BuildLines(c.checked), c.lines);
    }
}

TEST(CsvExport, ValuesWithSeparatorsQuotesOrLineBreaksAreQuoted) {
    // An inner quote is doubled and the whole value is quoted. A ";" or a CR LF also forces
    // quotes, while a comma or "|" alone does not.
    EXPECT_EQ(CsvExport::CsvValue(QStringLiteral("ООО \"Сибирь\"")),
              QStringLiteral("\"ООО \"\"Сибирь\"\"\""));
    EXPECT_EQ(CsvExport::CsvValue(QStringLiteral("a;b")), QStringLiteral("\"a;b\""));
    EXPECT_EQ(CsvExport::CsvValue(QStringLiteral("a\r\nb")), QStringLiteral("\"a\r\nb\""));
    EXPECT_EQ(CsvExport::CsvValue(QStringLiteral("ул. Ленина, 1 | 2")), QStringLiteral("ул. Ленина, 1 | 2"));
}

TEST(CsvExport, FileIsWindows1251WithCrLfAfterEveryLineAndNoHeader) {
    ToolsDb db;
    ThreeOrgs(db);
    RecordingToolPrompts prompts;
    // The dialog answers with this name. The export proposes организации.csv in the folder given
    // to SetFolder, with the CSV filter and the suffix csv.
    prompts.fileName = db.Folder() + QStringLiteral("out.csv");
    CsvExport exporter(db.Db(), false);
    exporter.SetFolder(db.Folder());
    const CsvWritten written = exporter.Export(Boxes({cbName, cbTelefon}), prompts);
    EXPECT_EQ(written.path, prompts.fileName);
    // Two rows, because the hidden organisation 1 is left out outside administrator mode.
    EXPECT_EQ(written.rows, 2);
    EXPECT_EQ(prompts.asked, QStringList{db.Folder() + QStringLiteral("организации.csv|CSV (*.csv)")});
    EXPECT_EQ(prompts.suffixes, QStringList{QStringLiteral("csv")});
    EXPECT_TRUE(prompts.errors.isEmpty());
    // Every line, the last one included, ends with CR LF, and the bytes are Windows-1251, not
    // UTF-8.
    EXPECT_EQ(ReadAll(prompts.fileName),
              cp1251::Encode(QStringLiteral("Кирпичный завод;222-33-44;\r\nКровля;;\r\n")));
    // Only the file itself is left in the folder: no temporary file beside it.
    EXPECT_EQ(QDir(db.Folder()).entryList({QStringLiteral("out*")}, QDir::Files),
              QStringList{QStringLiteral("out.csv")});
}

TEST(CsvExport, CancellingTheDialogWritesNothing) {
    ToolsDb db;
    ThreeOrgs(db);
    // fileName is left empty, which the recording dialog answers as a cancel.
    RecordingToolPrompts prompts; // answers an empty name
    EXPECT_TRUE(CsvExport(db.Db(), false).Export(Boxes({cbName}), prompts).path.isEmpty());
    EXPECT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(QDir(db.Folder()).entryList({QStringLiteral("*.csv")}, QDir::Files), QStringList());
}

TEST(CsvExport, WriteErrorIsShownAndLoggedAndLeavesNoFile) {
    ToolsDb db;
    ThreeOrgs(db);
    // A Log in the same folder; its file for today is read below to find the failing path.
    Log log(db.Folder(), true);
    RecordingToolPrompts prompts;
    // The subfolder "missing" is never created, so the file cannot be written.
    prompts.fileName = db.Folder() + QStringLiteral("missing/out.csv");
    EXPECT_TRUE(CsvExport(db.Db(), false, &log).Export(Boxes({cbName}), prompts).path.isEmpty());
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].startsWith(QStringLiteral("Не удалось записать файл ") + prompts.fileName));
    EXPECT_FALSE(QFile::exists(prompts.fileName));
    const QByteArray logged = ReadAll(log.Folder() + Log::FileName(QDate::currentDate()));
    EXPECT_TRUE(logged.contains("out.csv")) << logged.constData();
}

TEST(CsvExport, DatabaseErrorIsShownAndNoFileIsAskedFor) {
    ToolsDb db;
    // Without tvCatalogORG the section names cannot be read. Building the lines fails before any
    // file name is asked for, and the error carries SQLite's own message.
    db.Exec(QStringLiteral("DROP TABLE tvCatalogORG;"));
    db.Org(1, QStringLiteral("Кровля"));
    db.Link(5, 1);
    RecordingToolPrompts prompts;
    prompts.fileName = db.Folder() + QStringLiteral("out.csv");
    EXPECT_TRUE(CsvExport(db.Db(), false).Export(Boxes({cbName, cbRazdel}), prompts).path.isEmpty());
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("no such table")))
        << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_FALSE(QFile::exists(prompts.fileName));
}

// A standard CSV reader with ";" as delimiter finds every value in its own column.
TEST(CsvExport, StandardReaderReadsAwkwardValuesIntoTheirColumns) {
    // The file is read back by Python's csv module; the test fails when python3 is absent.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed to read the file back";
    ToolsDb db;
    // The name holds quotes and a ";", the address a comma and a CR LF, and the section caption a
    // ";", so each needs the quoting checked above.
    db.Org(1, QStringLiteral("ООО \"Сибирь; Запад\""),
           {{QStringLiteral("addr_org"), QStringLiteral("ул. Ленина, 1\r\nофис 2")},
            {QStringLiteral("phone_org"), QStringLiteral("123")}});
    db.Org(2, QStringLiteral("Простая"), {{QStringLiteral("phone_org"), QStringLiteral("456")}});
    db.Section(5, QStringLiteral("Кирпич; блоки"));
    db.Link(5, 1);
    RecordingToolPrompts prompts;
    prompts.fileName = db.Folder() + QStringLiteral("out.csv");
    CsvExport(db.Db(), false).Export(Boxes({cbName, cbAdres, cbTelefon, cbRazdel}), prompts);

    QProcess reader;
    // The script decodes the file as cp1251 with newline='' so that the CR LF inside a quoted
    // value stays in that value. It then prints all the rows as JSON.
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import csv, json, sys\n"
                                         "with open(sys.argv[1], newline='', encoding='cp1251') as f:\n"
                                         "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"),
                          prompts.fileName});
    // Gives the interpreter thirty seconds to start and finish; a timeout fails the test before
    // the exit code is read.
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 2);
    const QJsonArray first = rows[0].toArray();
    ASSERT_EQ(first.size(), 5); // four values and the empty field after the last ";"
    EXPECT_EQ(first[0].toString(), QStringLiteral("ООО \"Сибирь; Запад\""));
    EXPECT_EQ(first[1].toString(), QStringLiteral("ул. Ленина, 1\r\nофис 2"));
    EXPECT_EQ(first[2].toString(), QStringLiteral("123"));
    // The section column keeps the ", " written after each section name.
    EXPECT_EQ(first[3].toString(), QStringLiteral("Кирпич; блоки, "));
    // The second row has an empty address, so its phone is in the third column.
    EXPECT_EQ(rows[1].toArray().at(0).toString(), QStringLiteral("Простая"));
    EXPECT_EQ(rows[1].toArray().at(2).toString(), QStringLiteral("456"));
}
