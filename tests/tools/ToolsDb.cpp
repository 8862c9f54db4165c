/*
 * Makes a fresh arch.db in a temporary folder. The tables are created through a raw sqlite handle
 * in one transaction, and that handle is closed. Only then is the path given to the Connection
 * that every later Exec and Value uses, each through a DBCrate of its own. Org, Section and Link
 * are thin INSERTs over Exec.
 */
#include "ToolsDb.h"

#include "database/uCodecs.h"

#include "Schema.h"

#include <sqlite3.h>

ToolsDb::ToolsDb() {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(Path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // No disk syncs: the tests make many small files.
    sqlite3_exec(raw, "PRAGMA journal_mode=MEMORY; BEGIN;", nullptr, nullptr, nullptr);
    schema::CreateTables(raw);
    sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    connection_.SetDatabase(Path());
    // SQLite keeps this setting per connection, so it is run through connection_ after
    // SetDatabase, not on the raw handle closed above.
    Exec(QStringLiteral("PRAGMA synchronous=OFF;"));
}

void ToolsDb::Exec(const QString& sql, const QVariantList& params) {
    auto q = DBCrate(connection_);
    q->Add(sql);
    q->ExecSQL(params);
}

QString ToolsDb::Value(const QString& sql) {
    auto q = DBCrate(connection_);
    q->Add(sql);
    q->Open();
    return q->Field(0);
}

void ToolsDb::Org(int id, const QString& name, const QMap<QString, QString>& columns) {
    QMap<QString, QString> all = columns;
    all.insert(QStringLiteral("name_org"), name);
    if (!all.contains(QStringLiteral("cd")))
        all.insert(QStringLiteral("cd"), QStringLiteral("y"));
    // id_org comes first, then the map's keys in their sorted order. Org(2, "Кровля", {cd: "Y"})
    // gives "INSERT INTO organizations (id_org, cd, name_org) VALUES (?, ?, ?)" with 2, "Y",
    // "Кровля".
    QStringList names{QStringLiteral("id_org")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{id};
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    Exec(QStringLiteral("INSERT INTO organizations (%1) VALUES (%2);")
             .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
         values);
}

void ToolsDb::Section(int stat, const QString& name) {
    Exec(QStringLiteral(
             "INSERT INTO tvCatalogORG (Name, Imag, Kode, stat, v, tag) VALUES (?, 1, 0, ?, 1, '');"),
         {strtohex(name), stat});
}

void ToolsDb::Link(int razd, int id) {
    Exec(QStringLiteral("INSERT INTO orginrazd (id_razd, id_org) VALUES (?, ?);"), {razd, id});
}
