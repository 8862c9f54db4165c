/*
 * Turns Windows-1251 feed text into Unicode and supplies the SQL steps of an import. A byte table
 * built once turns raw bytes into the UTF-8 that is bound. LargePageCache enlarges the page cache
 * when it is made and puts the size it read back when it is destroyed. ItemInserter checks an
 * item's field names against the table's columns and keeps one prepared insert per distinct name
 * list. IndexesSetAside drops a table's indexes, and Restore runs their saved definitions again.
 */
#include "updater/uImportSql.h"

#include <array>
#include <cstdint>

#include "updater/uUpdateTexts.h"
#include "util/uCodePage.h"

namespace importsql {

namespace {

// A field value is stored as Unicode: the body's Windows-1251 bytes turned into UTF-8 through a table.
class Utf8Table {
public:
    // Each of the 256 bytes is decoded once, and its UTF-8 form is kept in a row of four chars
    // with its length beside it.
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            const QByteArray u = QString(cp1251::DecodeByte(static_cast<unsigned char>(b))).toUtf8();
            len_[b] = static_cast<unsigned char>(u.size());
            for (int i = 0; i < u.size(); ++i)
                bytes_[b][i] = u[i];
        }
    }
    void Append(std::string& out, QByteArrayView in) const {
        for (const char c : in) {
            const auto b = static_cast<unsigned char>(c);
            // Bytes below 0x80 are the same in Windows-1251 and UTF-8, so they bypass the table.
            if (b < 0x80)
                out.push_back(c);
            else
                out.append(bytes_[b].data(), len_[b]);
        }
    }

private:
    std::array<std::array<char, 4>, 256> bytes_{};
    std::array<unsigned char, 256> len_{};
};

} // namespace

QString Text(QByteArrayView raw) {
    return cp1251::Decode(raw.toByteArray());
}

void AppendUtf8(std::string& out, QByteArrayView in) {
    // The table is built on the first call; C++ makes this local static's initialisation
    // thread-safe.
    static const Utf8Table table;
    table.Append(out, in);
}

// ---- LargePageCache -----------------------------------------------------------------------------

LargePageCache::LargePageCache(Connection& db) : db_(db) {
    // Neither the size read nor the size set stops an import: it then runs with the cache it has.
    try {
        Statement size(db, "PRAGMA cache_size");
        if (size.Step())
            previous_ = size.Int(0);
    } catch (const DbError&) {
    }
    try {
        // SQLite reads a negative size as KiB, so this asks for 256 MiB.
        Exec(db, QStringLiteral("PRAGMA cache_size = -262144"));
    } catch (const DbError&) {
    }
}

LargePageCache::~LargePageCache() {
    // A destructor must not throw, so a failed restore is ignored.
    try {
        Exec(db_, QStringLiteral("PRAGMA cache_size = %1").arg(previous_));
    } catch (const DbError&) {
    }
}

// ---- Columns and the item insert ---------------------------------------------------------------

Columns::Columns(Connection& db, const QString& table) {
    // Column 1 of table_info is the column name. A missing table gives no rows, so Empty() holds
    // and ItemInserter throws NoTable.
    Statement s(db, QStringLiteral("PRAGMA table_info(\"") + table + QStringLiteral("\")"));
    while (s.Step()) {
        const QString name = s.Text(1);
        byLower_.insert(name.toLower(), name);
    }
}

ItemInserter::ItemInserter(Connection& db, QString table)
    : db_(db), table_(std::move(table)), columns_(db, table_) {
    if (columns_.Empty())
        throw ImportError(updtext::NoTable(table_));
}

bool ItemInserter::Insert(const FeedItem& item, const std::vector<std::string_view>& values, QString* error) {
    Entry* entry = StatementFor(item);
    // An entry with an unknown name never prepared a statement, so this check comes first.
    if (!entry->unknown.isEmpty()) {
        *error = updtext::NoColumn(entry->unknown, table_);
        return false;
    }
    if (!entry->stmt) {
        *error = entry->prepareError;
        return false;
    }
    Statement& s = *entry->stmt;
    for (const std::string_view value : values)
        s.BindUtf8Kept(value);
    return s.TryRun(error);
}

ItemInserter::Entry* ItemInserter::StatementFor(const FeedItem& item) {
    key_.clear();
    // Each name with its length in front, so that no two lists of names share a key.
    for (const FeedField& f : item) {
        // For example, the names "ab","c" give length 2,"ab",length 1,"c". Without the lengths,
        // that key would equal the key of "a","bc".
        const auto n = static_cast<std::uint32_t>(f.name.size());
        key_.append(reinterpret_cast<const char*>(&n), sizeof n);
        key_.append(f.name.data(), static_cast<std::size_t>(f.name.size()));
    }
    const auto found = cache_.find(key_);
    if (found != cache_.end())
        return &found->second;
    // Clearing the cache invalidates earlier Entry pointers. Insert uses its pointer at once,
    // before any later lookup.
    if (cache_.size() >= kMaxStatements)
        cache_.clear();
    Entry entry;
    QString sql = QStringLiteral("insert into ") + table_ + QStringLiteral("(");
    QString marks;
    for (std::size_t i = 0; i < item.size(); ++i) {
        const QString name = Text(item[i].name);
        const QString column = columns_.Find(name);
        if (column.isEmpty()) {
            entry.unknown = name;
            // The entry is cached without a statement, so later items with the same names fail at
            // once with this name.
            break;
        }
        if (i > 0) {
            sql += QStringLiteral(", ");
            marks += QStringLiteral(", ");
        }
        sql += QLatin1Char('"') + column + QLatin1Char('"');
        marks += QLatin1Char('?');
    }
    if (entry.unknown.isEmpty()) {
        sql += QStringLiteral(") values (") + marks + QStringLiteral(");");
        try {
            entry.stmt.emplace(db_, sql);
        } catch (const DbError& e) {
            // A failed prepare is cached as well, and its message is returned for every item with
            // this name list.
            entry.prepareError = QString::fromUtf8(e.what());
        }
    }
    return &cache_.emplace(key_, std::move(entry)).first->second;
}

// ---- IndexesSetAside ---------------------------------------------------------------------------

IndexesSetAside::IndexesSetAside(Connection& db, const QString& table) : db_(db) {
    std::vector<QString> names;
    {
        // Indexes that SQLite makes for UNIQUE or PRIMARY KEY have a null sql and cannot be
        // dropped, so they are left in place.
        Statement list(db, "select name, sql from sqlite_master where type = 'index' "
                           "and tbl_name = ?1 and sql is not null");
        list.Bind(table);
        while (list.Step()) {
            names.push_back(list.Text(0));
            definitions_.push_back(list.Text(1));
        }
    }
    for (QString index : names) {
        // Double quotes are doubled so that the name stays one quoted identifier.
        index.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        Exec(db, QStringLiteral("DROP INDEX \"") + index + QLatin1Char('"'));
    }
}

void IndexesSetAside::Restore() {
    // Run after all rows are in and before the commit, so that each index is built in one pass.
    for (const QString& sql : definitions_)
        Exec(db_, sql);
}

} // namespace importsql
