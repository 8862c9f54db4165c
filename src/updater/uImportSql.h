#pragma once

// The SQL machinery under the imports, on the database toolkit (uDatabase): a large page cache while an
// import writes, the check of feed field names against a table's columns with a cache of insert
// statements, the UTF-8 values bound to them, and the indexes set aside while a table is replaced.
// Failures are thrown as DbError (importsql::ImportError for the import's own), which ends the import and
// rolls its transaction back.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/uDatabase.h"
#include "updater/uFeedReader.h"

namespace importsql {

// Ends the import: the transaction is rolled back by its guard and the message reaches the log.
class ImportError : public DbError {
public:
    explicit ImportError(const QString& message) : DbError(message.toUtf8().toStdString()) {}
};

// A raw feed text (Windows-1251) as Unicode.
QString Text(QByteArrayView raw);
// The Windows-1251 bytes of `in` appended to `out` as UTF-8.
void AppendUtf8(std::string& out, QByteArrayView in);

// A large page cache for as long as an import writes, the connection's own size put back afterwards; made
// before the import's transaction, so that it outlives it.
// Rows arrive in feed order, so every index of the table is filled at scattered places; with the default
// cache of about 2 MB the same index pages are written out and read back again and again.
class LargePageCache {
public:
    explicit LargePageCache(Connection& db);
    ~LargePageCache();
    LargePageCache(const LargePageCache&) = delete;
    LargePageCache& operator=(const LargePageCache&) = delete;

private:
    Connection& db_;
    qint64 previous_ = -2000;
};

// The columns of a table as the database reports them, by lowered name.
class Columns {
public:
    Columns(Connection& db, const QString& table);
    // The column's own spelling, or empty when the table has no such column.
    QString Find(const QString& name) const { return byLower_.value(name.toLower()); }
    bool Empty() const { return byLower_.isEmpty(); }

private:
    QHash<QString, QString> byLower_;
};

// The generic insert of feeds 1, 2 and 4: "insert into T(" + the item's field names + ") values (...)",
// every value bound. One prepared statement per distinct list of names (feeds send one list for all
// items), each name checked against the table's columns first.
class ItemInserter {
public:
    ItemInserter(Connection& db, QString table);
    // Inserts the item with the given values (UTF-8, one per field). False with a reason when a name is
    // no column of the table or the engine refuses the row.
    bool Insert(const FeedItem& item, const std::vector<std::string_view>& values, QString* error);

private:
    struct Entry {
        std::optional<Statement> stmt;
        QString unknown;
        QString prepareError;
    };
    static constexpr std::size_t kMaxStatements = 64;
    Entry* StatementFor(const FeedItem& item);

    Connection& db_;
    QString table_;
    Columns columns_;
    std::string key_;
    std::unordered_map<std::string, Entry> cache_;
};

// The UTF-8 text of every value of an item, kept in one buffer while the item's statement runs.
class ValueBuffer {
public:
    // `clean` may turn each raw value into another before it is converted (feed 4).
    template <typename Clean> const std::vector<std::string_view>& Fill(const FeedItem& item, Clean clean) {
        text_.clear();
        ends_.clear();
        for (const FeedField& f : item) {
            AppendUtf8(text_, clean(f.value));
            ends_.push_back(text_.size());
        }
        views_.clear();
        std::size_t begin = 0;
        for (const std::size_t end : ends_) {
            views_.emplace_back(text_.data() + begin, end - begin);
            begin = end;
        }
        return views_;
    }
    const std::vector<std::string_view>& Fill(const FeedItem& item) {
        return Fill(item, [](QByteArrayView v) { return v; });
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
    std::vector<std::string_view> views_;
};

// The indexes of a table that is replaced whole: dropped before the rows go in and made again from their
// stored definitions once all are in, inside the same transaction. Building an index from a million rows
// in one sort costs a fraction of keeping it in order row by row.
class IndexesSetAside {
public:
    IndexesSetAside(Connection& db, const QString& table);
    void Restore();

private:
    Connection& db_;
    std::vector<QString> definitions_;
};

} // namespace importsql
