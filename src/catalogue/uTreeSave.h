#pragma once

// Writing a tree back to its table: the nodes as the save sees them (`SavedNode`), the rows they become
// (`SaveTreeLevel`) and the one-transaction rewrite of the tables (`WriteTreeTables`).

#include <QString>
#include <vector>

class Query;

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

// A tree table and the rows it is to hold.
struct TreeTable {
    QString table;
    std::vector<TreeTableRow> rows;
};

// Replaces the rows of each table with its new rows, all in one transaction on db's connection. In
// each table the rows left over by an interrupted save (v 0) go, the new rows go in with v 0, the
// previous rows (v other than 0) go and the new rows take the largest mark the previous rows had (at
// least 1), so the article number that tvINFO's marks carry for the update survives the save. A
// failure at any point rolls everything back and throws DbError: every table keeps its previous tree.
void WriteTreeTables(Query& db, const std::vector<TreeTable>& tables);
// The same for one table.
void WriteTreeTable(Query& db, const QString& table, const std::vector<TreeTableRow>& rows);
