#include "catalogue/uTreeSave.h"

#include "database/uCodecs.h"
#include "database/uDatabase.h"

#include <QVariantList>
#include <algorithm>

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

// Sends ROLLBACK when the transaction it watches was not committed.
class Rollback {
public:
    explicit Rollback(Query& db) : db_(db) {}
    Rollback(const Rollback&) = delete;
    Rollback& operator=(const Rollback&) = delete;
    ~Rollback() {
        if (done_)
            return;
        try {
            db_.Close();
            db_.Clear();
            db_.Add(QStringLiteral("ROLLBACK;"));
            db_.ExecSQL();
        } catch (...) {
            // Nothing was open any more.
        }
    }
    void Committed() { done_ = true; }

private:
    Query& db_;
    bool done_ = false;
};

void Exec(Query& db, const QString& sql, const QVariantList& params = {}) {
    db.Close();
    db.Clear();
    db.Add(sql);
    db.ExecSQL(params);
}

// The rewrite of one table inside the transaction.
void ReplaceRows(Query& db, const QString& table, const std::vector<TreeTableRow>& rows) {
    db.Close();
    db.Clear();
    db.Add(QStringLiteral("SELECT max(v) AS mark FROM ") + table + QStringLiteral(" WHERE v!=0;"));
    db.Open();
    bool ok = false;
    const qlonglong previous = db.FieldByName(QStringLiteral("mark")).toLongLong(&ok);
    const qlonglong mark = ok ? std::max<qlonglong>(previous, 1) : 1;
    db.Close();

    Exec(db, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE v=0;"));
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
        Exec(db, sql, params);
    }
    Exec(db, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE v!=0;"));
    Exec(db, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET v=?;"), {mark});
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

void WriteTreeTables(Query& db, const std::vector<TreeTable>& tables) {
    // Taking the write lock at the start: a save never waits half done for another writer.
    Exec(db, QStringLiteral("BEGIN IMMEDIATE TRANSACTION;"));
    Rollback rollback(db);
    for (const TreeTable& t : tables)
        ReplaceRows(db, t.table, t.rows);
    Exec(db, QStringLiteral("COMMIT;"));
    rollback.Committed();
}

void WriteTreeTable(Query& db, const QString& table, const std::vector<TreeTableRow>& rows) {
    WriteTreeTables(db, {{table, rows}});
}
