/*
 * Keeps a searchable index of documents in an SQLite file. A files table holds each file's folder,
 * name, size, modification time, title and compressed letter runs. An FTS5 trigram table holds the
 * same runs, keyed by the file id. IndexStore opens or creates the file, and remakes it when it
 * cannot be read or has another layout. Put, Forget and Remove keep both tables in step, and
 * Holding answers which file ids contain a word. Statement wraps one prepared statement, and
 * Transaction groups writes between BEGIN and COMMIT.
 */
#include "catalogue/uIndexStore.h"

#include <QByteArray>
#include <QFile>
#include <sqlite3.h>

namespace {

// The layout of the file; a file of another layout is made anew.
constexpr int kLayout = 2;

// The letter runs of each file are kept once, compressed, in files.runs; the trigram table holds no copy of
// them (contentless), and a file's old runs are what its entry is taken out of the table with.
const char* const kSchema =
    "CREATE TABLE files(id INTEGER PRIMARY KEY, folder TEXT NOT NULL, name TEXT NOT NULL, "
    "size INTEGER NOT NULL, modified INTEGER NOT NULL, title TEXT, runs BLOB NOT NULL, UNIQUE(folder, name));"
    "CREATE VIRTUAL TABLE texts USING fts5(runs, content='', tokenize='trigram case_sensitive 1');"
    "CREATE TABLE state(key TEXT PRIMARY KEY, value TEXT);"
    "PRAGMA user_version = 2;";

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// One prepared statement with its values bound in order.
class Statement {
public:
    // Any SQL error in preparing, a missing table included, throws IndexError; Open relies on that
    // to notice an unusable file.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
            throw IndexError(sqlite3_errmsg(db));
        stmt_.reset(raw);
    }
    // Parameters are numbered from 1 in the order of the Bind calls, so the calls must follow the
    // order of the ? marks.
    Statement& Bind(qint64 v) {
        sqlite3_bind_int64(stmt_.get(), ++bound_, v);
        return *this;
    }
    Statement& Bind(const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when Bind returns.
        sqlite3_bind_text(stmt_.get(), ++bound_, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(const QByteArray& v) {
        sqlite3_bind_blob(stmt_.get(), ++bound_, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // An empty optional is stored as NULL, which Entries reads back as no title.
    Statement& Bind(const std::optional<QString>& v) {
        if (v)
            return Bind(*v);
        sqlite3_bind_null(stmt_.get(), ++bound_);
        return *this;
    }
    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_ROW)
            return true;
        // Any result other than a row or the end, such as a UNIQUE constraint failure, becomes an
        // exception.
        if (rc != SQLITE_DONE)
            throw IndexError(sqlite3_errmsg(db_));
        return false;
    }
    qint64 Int(int col) const { return sqlite3_column_int64(stmt_.get(), col); }
    bool Null(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }
    QByteArray Blob(int col) const {
        // For an empty blob the pointer can be null; the QByteArray is then empty, since the size
        // is 0.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_.get(), col));
        return QByteArray(data, sqlite3_column_bytes(stmt_.get(), col));
    }
    QString Text(int col) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt_.get(), col));
    }

private:
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt_;
    int bound_ = 0;
};

// Removes the database file together with the write-ahead log, shared-memory and rollback journal
// files SQLite may keep beside it; missing ones are ignored.
void RemoveFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

void IndexStore::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

IndexStore::IndexStore(const QString& path) {
    // A log left beside a deleted index belongs to that index, not to the one made now.
    if (!QFile::exists(path))
        RemoveFiles(path);
    // A file that cannot be opened or read, or that has another layout, is deleted and made anew.
    // The connection is closed first so that its files can be removed. A second failure propagates
    // to the caller.
    try {
        Open(path);
    } catch (const IndexError&) {
        db_.reset();
        RemoveFiles(path);
        Open(path);
    }
}

IndexStore::~IndexStore() = default;

void IndexStore::Open(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is stored even on failure, so that the handle SQLite may return is closed by the
    // Closer.
    db_.reset(raw);
    if (rc != SQLITE_OK)
        throw IndexError(raw ? sqlite3_errmsg(raw) : "cannot open the index");
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(raw, 5000);
    qint64 layout = 0;
    {
        Statement version(raw, "PRAGMA user_version;");
        if (version.Step())
            layout = version.Int(0);
    }
    // A user_version of 0 means a new, empty file. The schema, whose last statement sets
    // user_version to 2, is created in one transaction so that no half-made layout stays. WAL mode
    // is set before BEGIN, because the journal mode cannot change inside a transaction.
    if (layout == 0) {
        Exec("PRAGMA journal_mode = WAL;");
        Exec("BEGIN;");
        Exec(kSchema);
        Exec("COMMIT;");
    } else if (layout != kLayout) {
        throw IndexError("another index layout");
    }
    // A cache: a crash may lose the last writes, never the file's consistency (write-ahead log).
    Exec("PRAGMA synchronous = NORMAL;");
    // Reading from files makes a damaged or foreign file throw here, inside the constructor's try,
    // so that it is remade.
    Statement check(raw, "SELECT count(*) FROM files WHERE id = 0;");
    check.Step();
}

void IndexStore::Exec(const char* sql) {
    char* error = nullptr;
    // The message SQLite allocates is copied before sqlite3_free releases it.
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "index statement failed";
        sqlite3_free(error);
        throw IndexError(text);
    }
}

bool IndexStore::Complete() {
    Statement s(db_.get(), "SELECT value FROM state WHERE key = 'complete';");
    // No state row, or any value other than "1", counts as incomplete.
    return s.Step() && s.Text(0) == QLatin1String("1");
}

void IndexStore::SetComplete() {
    Exec("INSERT OR REPLACE INTO state(key, value) VALUES('complete', '1');");
}

QHash<QString, IndexEntry> IndexStore::Entries(const QString& folder) {
    Statement s(db_.get(), "SELECT name, id, size, modified, title FROM files WHERE folder = ?;");
    s.Bind(folder);
    QHash<QString, IndexEntry> entries;
    while (s.Step()) {
        // Maps each name in the folder to its id, size, modification time and title; a NULL title
        // stays nullopt.
        IndexEntry e{s.Int(1), s.Int(2), s.Int(3), std::nullopt};
        if (!s.Null(4))
            e.title = s.Text(4);
        entries.insert(s.Text(0), e);
    }
    return entries;
}

qint64 IndexStore::Put(const QString& folder, const QString& name, qint64 size, qint64 modified,
                       const DocumentDigest& digest, qint64 id) {
    const QByteArray runs = digest.runs.toUtf8();
    // For an existing id, the old entry must leave the trigram table first. Only then does files
    // still hold the old runs it is deleted with; after the UPDATE those runs are gone.
    if (id != 0) {
        Forget(id);
        Statement(db_.get(), "UPDATE files SET size = ?, modified = ?, title = ?, runs = ? WHERE id = ?;")
            .Bind(size)
            .Bind(modified)
            .Bind(digest.title)
            .Bind(qCompress(runs, 1))
            .Bind(id)
            .Step();
    } else {
        Statement(db_.get(),
                  "INSERT INTO files(folder, name, size, modified, title, runs) VALUES(?, ?, ?, ?, ?, ?);")
            .Bind(folder)
            .Bind(name)
            .Bind(size)
            .Bind(modified)
            .Bind(digest.title)
            .Bind(qCompress(runs, 1))
            .Step();
        // A duplicate folder and name breaks the UNIQUE constraint, and Step throws before this
        // line is reached.
        id = sqlite3_last_insert_rowid(db_.get());
    }
    // The new runs are indexed under the file's id, so Holding returns file ids.
    Statement(db_.get(), "INSERT INTO texts(rowid, runs) VALUES(?, ?);").Bind(id).Bind(digest.runs).Step();
    return id;
}

void IndexStore::Forget(qint64 id) {
    Statement old(db_.get(), "SELECT runs FROM files WHERE id = ?;");
    old.Bind(id);
    // An unknown id has nothing to take out.
    if (!old.Step())
        return;
    const QString runs = QString::fromUtf8(qUncompress(old.Blob(0)));
    // The contentless table keeps no text, so an entry is deleted with its 'delete' command and
    // the exact runs it was indexed with.
    Statement(db_.get(), "INSERT INTO texts(texts, rowid, runs) VALUES('delete', ?, ?);")
        .Bind(id)
        .Bind(runs)
        .Step();
}

void IndexStore::Remove(qint64 id) {
    Forget(id);
    Statement(db_.get(), "DELETE FROM files WHERE id = ?;").Bind(id).Step();
}

QSet<qint64> IndexStore::Holding(const QString& word) {
    QSet<qint64> ids;
    // Example: "abcd" is searched as the quoted phrase "abcd", whose trigrams abc and bcd must
    // appear next to each other. Matching is case-sensitive, because the table was made with
    // case_sensitive 1.
    if (word.size() >= kTrigram) {
        // A phrase of the word's trigrams, at consecutive places: the word as a substring of the runs.
        Statement s(db_.get(), "SELECT rowid FROM texts WHERE texts MATCH ?;");
        s.Bind(QLatin1Char('"') + word + QLatin1Char('"'));
        while (s.Step())
            ids.insert(s.Int(0));
        return ids;
    }
    // Too short for a trigram: looked for in every file's runs (UTF-8 bytes hold the same substrings).
    const QByteArray needle = word.toUtf8();
    // Every row is read and decompressed, so a short word costs a full scan.
    Statement s(db_.get(), "SELECT id, runs FROM files;");
    while (s.Step()) {
        if (qUncompress(s.Blob(1)).contains(needle))
            ids.insert(s.Int(0));
    }
    return ids;
}

IndexStore::Transaction::Transaction(IndexStore& store) : store_(store) {
    store_.Exec("BEGIN;");
}

// A transaction that was not committed is rolled back; errors are swallowed, because a destructor
// must not throw.
IndexStore::Transaction::~Transaction() {
    if (open_) {
        try {
            store_.Exec("ROLLBACK;");
        } catch (...) {
        }
    }
}

void IndexStore::Transaction::Commit() {
    // Cleared before COMMIT, so the destructor issues no ROLLBACK once Commit has been called.
    open_ = false;
    store_.Exec("COMMIT;");
}
