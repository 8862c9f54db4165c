#include "catalogue/uTreeSave.h"

#include "database/uCodecs.h"
#include "database/uNoLockWait.h"

#include <QVariantList>
#include <algorithm>
#include <optional>

namespace {

// Rows per INSERT statement: few statements to prepare, well below the engine's parameter limit.
constexpr std::size_t kRowsPerInsert = 100;

TreeTableRow NodeRow(const SavedNode& n) {
    QString caption = n.caption;
    caption.remove(QLatin1Char('"'));
    return {strtohex(caption), n.image, n.children, n.state, strtohex(n.tag), false};
}

TreeTableRow EndRow() {
    return {QString(), 0, -1, 0, QString(), true};
}

// The rewrite of one table inside the transaction.
void ReplaceRows(Connection& connection, const QString& table, const std::vector<TreeTableRow>& rows) {
    bool ok = false;
    qlonglong previous = 0;
    {
        Statement marks(connection, QStringLiteral("SELECT max(v) AS mark FROM ") + table +
                                        QStringLiteral(" WHERE v!=0;"));
        if (marks.Step())
            previous = marks.Text(0).toLongLong(&ok);
    }
    const qlonglong mark = ok ? std::max<qlonglong>(previous, 1) : 1;

    Exec(connection, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE v=0;"));
    const QString insert =
        QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (Name,Imag,Kode,stat,v,tag) VALUES ");
    for (std::size_t first = 0; first < rows.size(); first += kRowsPerInsert) {
        const std::size_t last = std::min(rows.size(), first + kRowsPerInsert);
        QString sql = insert;
        QVariantList params;
        params.reserve(static_cast<qsizetype>((last - first) * 5));
        for (std::size_t i = first; i < last; ++i) {
            const TreeTableRow& r = rows[i];
            sql += i == first ? QStringLiteral("(?,?,?,?,0,?)") : QStringLiteral(",(?,?,?,?,0,?)");
            // Empty text stays text: only the end row's tag is NULL.
            params << (r.Name.isNull() ? QStringLiteral("") : r.Name) << r.Imag << r.Kode << r.stat
                   << (r.end ? QVariant() : QVariant(r.tag.isNull() ? QStringLiteral("") : r.tag));
        }
        sql += QLatin1Char(';');
        Exec(connection, sql, params);
    }
    Exec(connection, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE v!=0;"));
    Exec(connection, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET v=?;"), {mark});
}

} // namespace

std::vector<TreeTableRow> SaveTreeLevel(const std::vector<SavedNode>& nodes, int level) {
    std::vector<TreeTableRow> rows;
    rows.reserve(nodes.size() + nodes.size() / 4);
    // The nodes whose children are being written, innermost last: each gets its end row once the
    // walk leaves its level.
    std::vector<int> open;
    for (const SavedNode& n : nodes) {
        if (n.level < level)
            break; // the walk has left the level it was asked for
        while (!open.empty() && open.back() >= n.level) {
            open.pop_back();
            rows.push_back(EndRow());
        }
        rows.push_back(NodeRow(n));
        if (n.children > 0)
            open.push_back(n.level);
    }
    while (!open.empty()) {
        open.pop_back();
        rows.push_back(EndRow());
    }
    return rows;
}

void TreeDigest::AddRow(const Query& db) {
    for (const char* column : {"Name", "Imag", "Kode", "stat", "tag"}) {
        const QByteArray value = db.FieldByName(QLatin1String(column)).toUtf8();
        // Each value with its length before it: no two different rows give the same bytes.
        hash_.addData(QByteArray::number(value.size()));
        hash_.addData(QByteArrayView(":"));
        hash_.addData(value);
    }
    hash_.addData(QByteArrayView(";"));
}

QByteArray ReadTreeDigest(Query& db, const QString& table) {
    db.Close();
    db.Clear();
    db.Add(QStringLiteral("SELECT Name,Imag,Kode,stat,tag FROM ") + table);
    db.Open();
    TreeDigest digest;
    for (db.First(); !db.Eof(); db.Next())
        digest.AddRow(db);
    db.Close();
    return digest.Result();
}

namespace {

// One try at the write lock without waiting for it: false when another connection holds it.
bool TryBegin(Connection& connection, std::optional<Transaction>& transaction) {
    const NoLockWait noWait(connection);
    try {
        transaction.emplace(connection, Transaction::Lock::Immediate);
        return true;
    } catch (const DbError& e) {
        if (e.Busy())
            return false;
        throw;
    }
}

void Begin(Connection& connection, std::optional<Transaction>& transaction, const LockWait& lockWait) {
    if (!lockWait) {
        transaction.emplace(connection, Transaction::Lock::Immediate);
        return;
    }
    while (!TryBegin(connection, transaction)) {
        if (!lockWait())
            throw TreeSaveError(QString(), "database is locked");
    }
}

} // namespace

TreeSaveResult WriteTreeTables(Connection& connection, const std::vector<TreeTable>& tables,
                               const LockWait& lockWait) {
    TreeSaveResult result;
    std::unique_ptr<Query> db;
    // Taking the write lock at the start: a save never waits half done for another writer. The guard
    // rolls everything back unless the save commits.
    std::optional<Transaction> transaction;
    try {
        connection.Connect(); // the tries at the lock must find the connection open
        db = DBCrate(connection);
        Begin(connection, transaction, lockWait);
    } catch (const TreeSaveError&) {
        throw;
    } catch (const DbError& e) {
        throw TreeSaveError(QString(), e.what());
    }
    QString current;
    try {
        for (const TreeTable& t : tables) {
            current = t.table;
            if (t.loaded && ReadTreeDigest(*db, t.table) != *t.loaded) {
                result.changed << t.table;
                continue;
            }
            ReplaceRows(connection, t.table, t.rows);
            result.digests[t.table] = ReadTreeDigest(*db, t.table);
        }
        current.clear();
        transaction->Commit();
    } catch (const DbError& e) {
        throw TreeSaveError(current, e.what());
    }
    return result;
}

void WriteTreeTable(Connection& connection, const QString& table, const std::vector<TreeTableRow>& rows) {
    WriteTreeTables(connection, {{table, rows, std::nullopt}});
}
