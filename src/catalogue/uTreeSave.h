#pragma once

// Writing a tree back to its table: the nodes as the save sees them (`SavedNode`), the rows they become
// (`SaveTreeLevel`), the digest that tells whether a table changed since its tree was read (`TreeDigest`)
// and the one-transaction rewrite of the tables (`WriteTreeTables`).

#include "database/uDatabase.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// A node of a tree as it is saved, in display order (each node followed by its descendants).
struct SavedNode {
    QString caption;
    int image = 0;
    int state = 0;
    QString tag;      // FTag of the node's data record; empty when it has none
    int level = 0;    // 0 for a top-level node
    int children = 0; // direct children
};

// One row of a tree table as written: Name and tag in hex text. An end-of-children row has an empty
// Name, Imag 0, Kode -1, stat 0 and no tag (NULL).
struct TreeTableRow {
    QString Name;
    int Imag = 0;
    int Kode = 0;
    int stat = 0;
    QString tag;
    bool end = false;

    bool operator==(const TreeTableRow&) const = default;
};

// The rows of the nodes from the given level on, in the order the loader reads them back: each node's
// row (caption without its double quotes, in hex text; Kode the number of its direct children), its
// descendants' rows and, when it has children, an end-of-children row after them. The top level gets
// no end-of-children row.
std::vector<TreeTableRow> SaveTreeLevel(const std::vector<SavedNode>& nodes, int level = 0);

// A digest of the rows of a tree table as the loader reads them (Name, Imag, Kode, stat and tag of each
// row, in the table's stored order): equal digests, same table.
class TreeDigest {
public:
    // Adds the current row of db, a query over at least those five columns.
    void AddRow(const Query& db);
    QByteArray Result() const { return hash_.result(); }

private:
    QCryptographicHash hash_{QCryptographicHash::Sha1};
};

// The digest of the whole table as it is now, read with db.
QByteArray ReadTreeDigest(Query& db, const QString& table);

// A tree table and the rows it is to hold. With `loaded` set, the table is written only when its digest
// is still the one its tree was read with.
struct TreeTable {
    QString table;
    std::vector<TreeTableRow> rows;
    std::optional<QByteArray> loaded;
};

// A save that did not go through; what() is the cause. `table` names the table being written when the
// failure came, empty when it came before any (the write lock was not to be had).
class TreeSaveError : public DbError {
public:
    TreeSaveError(const QString& table, const std::string& cause) : DbError(cause), table(table) {}
    QString table;
};

// What a save did: the tables left alone because they changed since their tree was read, and the new
// digests of the tables written.
struct TreeSaveResult {
    QStringList changed;
    std::map<QString, QByteArray> digests;
};

// Called while another connection holds the write lock; true to try again, false to give up. The
// waiting itself (and what the window does meanwhile) is the caller's.
using LockWait = std::function<bool()>;

// Replaces the rows of each table with its new rows, all in one transaction on the connection. In
// each table the rows left over by an interrupted save (v 0) go, the new rows go in with v 0, the
// previous rows (v other than 0) go and the new rows take the largest mark the previous rows had (at
// least 1), so the article number that tvINFO's marks carry for the update survives the save. A table
// whose digest differs from its `loaded` one is left as it is and named in the result. Without
// lockWait the write lock is waited for as by any statement of the connection; with it, every try that
// meets the lock taken asks lockWait, and giving up throws TreeSaveError. A failure at any point rolls
// everything back and throws TreeSaveError: every table keeps its previous tree.
TreeSaveResult WriteTreeTables(Connection& connection, const std::vector<TreeTable>& tables,
                               const LockWait& lockWait = {});
// The same for one table, written whatever it holds now.
void WriteTreeTable(Connection& connection, const QString& table, const std::vector<TreeTableRow>& rows);
