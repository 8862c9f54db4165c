#pragma once

// A fresh arch.db with the catalogue's schema in a temporary folder, feed bodies written from
// tables of fields, and a sink that records what an import reports.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <sqlite3.h>
#include <utility>
#include <vector>

#include "Schema.h"
#include "database/uDatabase.h"
#include "updater/uImport.h"
#include "util/uCodePage.h"

// Readable failures for QString values.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace updtest {

// Creates `path` with every table and index of the catalogue.
inline void CreateDb(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    schema::CreateTables(db);
    schema::CreateIndexes(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

using Field = std::pair<const char*, QString>;

// One "<item>" of fields; names and values written in Windows-1251.
inline QByteArray Item(std::initializer_list<Field> fields) {
    QByteArray out = "<item>";
    for (const auto& [name, value] : fields)
        out += "<el name=\"" + QByteArray(name) + "\">" + cp1251::Encode(value) + "</el>";
    return out + "</item>\r\n";
}

class RecordingSink : public ImportSink {
public:
    void Log(const QString& line) override { lines << line; }
    void Gauge(int value) override { gauges.push_back(value); }
    void WriteLog(const QString& text) override { diag += text; }
    bool WriteLogEnabled() const override { return true; }
    QStringList lines;
    std::vector<int> gauges;
    QString diag;
};

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("arch.db"));
        CreateDb(path_);
        connection_.SetDatabase(path_);
    }

    void Exec(const QString& sql) {
        auto q = DBCrate(connection_);
        q->Add(sql);
        q->ExecSQL();
    }
    // Every row of a SELECT, its values as text joined by "|".
    QStringList Rows(const QString& sql) {
        auto q = DBCrate(connection_);
        q->Add(sql);
        q->Open();
        QStringList rows;
        for (; !q->Eof(); q->Next()) {
            QStringList values;
            for (int i = 0; i < q->FieldCount(); ++i)
                values << q->Field(i);
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

    QTemporaryDir dir_;
    QString path_;
    Connection connection_;
    RecordingSink sink_;
};

} // namespace updtest
