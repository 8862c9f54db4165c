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

QString EngineMessage(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

QString Text(QByteArrayView raw) {
    return cp1251::Decode(raw.toByteArray());
}

void AppendUtf8(std::string& out, QByteArrayView in) {
    static const Utf8Table table;
    table.Append(out, in);
}

Stmt Prepare(sqlite3* db, const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        throw ImportError{EngineMessage(db)};
    }
    return Stmt(raw);
}

bool StepDone(sqlite3* db, sqlite3_stmt* stmt, QString* error) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    if (error)
        *error = EngineMessage(db);
    sqlite3_clear_bindings(stmt);
    return false;
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw ImportError{message};
    }
}

// ---- LargePageCache, Transaction ---------------------------------------------------------------

LargePageCache::LargePageCache(sqlite3* db) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &raw, nullptr) == SQLITE_OK) {
        const Stmt stmt(raw);
        if (sqlite3_step(raw) == SQLITE_ROW)
            previous_ = sqlite3_column_int64(raw, 0);
    }
    sqlite3_exec(db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
}

LargePageCache::~LargePageCache() {
    const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(previous_);
    sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
}

Transaction::Transaction(sqlite3* db) : cache_(db), db_(db) {
    if (!sqlite3_get_autocommit(db))
        throw ImportError{QStringLiteral("a transaction is already open on the connection")};
    Exec(db, "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    Exec(db_, "COMMIT");
    done_ = true;
}

// ---- Columns and the item insert ---------------------------------------------------------------

Columns::Columns(sqlite3* db, const QString& table) {
    Stmt s = Prepare(db, QStringLiteral("PRAGMA table_info(\"") + table + QStringLiteral("\")"));
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
        byLower_.insert(name.toLower(), name);
    }
}

ItemInserter::ItemInserter(sqlite3* db, QString table)
    : db_(db), table_(std::move(table)), columns_(db, table_) {
    if (columns_.Empty())
        throw ImportError{updtext::NoTable(table_)};
}

bool ItemInserter::Insert(const FeedItem& item, const std::vector<std::string_view>& values, QString* error) {
    Entry* entry = StatementFor(item);
    if (!entry->unknown.isEmpty()) {
        *error = updtext::NoColumn(entry->unknown, table_);
        return false;
    }
    if (!entry->stmt) {
        *error = entry->prepareError;
        return false;
    }
    sqlite3_stmt* s = entry->stmt.get();
    for (std::size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text64(s, static_cast<int>(i + 1), values[i].data(), values[i].size(), SQLITE_STATIC,
                            SQLITE_UTF8);
    return StepDone(db_, s, error);
}

ItemInserter::Entry* ItemInserter::StatementFor(const FeedItem& item) {
    key_.clear();
    // Each name with its length in front, so that no two lists of names share a key.
    for (const FeedField& f : item) {
        const auto n = static_cast<std::uint32_t>(f.name.size());
        key_.append(reinterpret_cast<const char*>(&n), sizeof n);
        key_.append(f.name.data(), static_cast<std::size_t>(f.name.size()));
    }
    const auto found = cache_.find(key_);
    if (found != cache_.end())
        return &found->second;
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
            entry.stmt = Prepare(db_, sql);
        } catch (const ImportError& e) {
            entry.prepareError = e.message;
        }
    }
    return &cache_.emplace(key_, std::move(entry)).first->second;
}

// ---- IndexesSetAside ---------------------------------------------------------------------------

IndexesSetAside::IndexesSetAside(sqlite3* db, const QString& table) : db_(db) {
    Stmt list = Prepare(db, QStringLiteral("select name, sql from sqlite_master where type = 'index' "
                                           "and tbl_name = ?1 and sql is not null"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(list.get(), 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    std::vector<QByteArray> names;
    while (sqlite3_step(list.get()) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
        definitions_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1)));
    }
    list.reset();
    for (const QByteArray& index : names) {
        QByteArray quoted = index;
        quoted.replace('"', "\"\"");
        Exec(db, ("DROP INDEX \"" + quoted + "\"").constData());
    }
}

void IndexesSetAside::Restore() {
    for (const QByteArray& sql : definitions_)
        Exec(db_, sql.constData());
}

} // namespace importsql
