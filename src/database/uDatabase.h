#pragma once

// The SQLite toolkit: the connection (`Connection`), its text query (`Query`, made by `DBCrate`), a
// prepared statement (`Statement`), the transaction guard (`Transaction`), `Exec` of SQL text, the one
// error type `DbError` and the binding of values. No other folder of the program touches the engine's handle.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the database: what() is the engine's own message (UTF-8) when the engine failed, else
// what went wrong; Code() the engine's primary result code (SQLITE_ERROR, 1, for a failure found outside
// the engine).
class DbError : public std::runtime_error {
public:
    static constexpr int kGenericCode = 1;
    explicit DbError(const std::string& message, int code = kGenericCode)
        : std::runtime_error(message), code_(code) {}
    explicit DbError(const char* message, int code = kGenericCode)
        : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }
    // The database was locked by another connection (SQLITE_BUSY).
    bool Busy() const;

private:
    int code_;
};

// A connection to one SQLite file, always opened for reading and writing.
class Connection {
public:
    // How Connect opens the file.
    enum class OpenMode {
        // The catalogue's file (ZConnection): never created, a missing file is an error; read at once so
        // that a file that is no database fails at Connect; a large page cache.
        Catalogue,
        // A file of the program's own (the document index): created when missing, the engine's own
        // settings.
        OwnFile,
    };

    Connection() = default;
    explicit Connection(OpenMode mode) : mode_(mode) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Takes effect at the next Connect.
    void SetDatabase(const QString& path) { path_ = path; }
    QString Database() const { return path_; }
    // "sqlite-3"; recorded.
    void SetProtocol(const QString& p) { protocol_ = p; }
    QString Protocol() const { return protocol_; }
    // Recorded only: the update import writes in every mode.
    void SetReadOnly(bool ro) { readOnly_ = ro; }
    bool ReadOnly() const { return readOnly_; }

    bool Connected() const { return db_ != nullptr; }
    // Opens the file (nothing happens when already connected). Throws DbError when the file cannot be
    // opened: for the catalogue's, also when it is missing or is not a database.
    void Connect();
    // Closes the file; the next Connect opens it again.
    void Disconnect();

    // While connected: whether a transaction is open on the connection.
    bool InTransaction();
    // While connected: the rowid of the last row inserted on the connection.
    qint64 LastInsertId();
    // While connected: the rows written on the connection since it was opened.
    qint64 TotalChanges();

    // The open handle, or nullptr while not connected. The program reaches the engine through this
    // folder only; the handle is for the tools beside it (the sample-data generator, tests, benchmarks).
    sqlite3* Handle() { return db_.get(); }

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    OpenMode mode_ = OpenMode::Catalogue;
    QString path_;
    QString protocol_;
    bool readOnly_ = false;
    std::unique_ptr<sqlite3, Closer> db_;
};

// SQL text as lines and the result of its SELECT, read as text. Several queries may be open on one
// connection at the same time: an opened result is held in memory.
class Query {
public:
    explicit Query(Connection& connection) : connection_(&connection) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void Clear() { lines_.clear(); }
    void Add(const QString& line) { lines_.append(line); }
    // The lines joined by "\n".
    QString Text() const { return lines_.join(QLatin1Char('\n')); }

    // Runs the text (normally one SELECT; `?` placeholders take params in order) and reads all rows
    // of its last statement that returns columns; the first row becomes current. Any statement
    // before it runs as in ExecSQL. On failure the query is closed and DbError thrown.
    void Open(const QVariantList& params = {});
    void First() { current_ = 0; }
    void Next() {
        if (current_ < RecordCount())
            ++current_;
    }
    bool Eof() const { return current_ >= RecordCount(); }
    // Every row of the open result; 0 while closed.
    int RecordCount() const { return static_cast<int>(rows_.size()); }

    // The value in the current row as text: NULL is empty text, an integer its decimal digits.
    // Names compare without regard to case. Empty text when there is no current row; DbError for a
    // column the result does not have.
    QString FieldByName(const QString& name) const;
    QString Field(int index) const;
    int FieldCount() const { return static_cast<int>(columns_.size()); }
    // The result column name as the engine reports it (the alias of an expression).
    QString FieldName(int index) const;
    // The index of the named column (case-insensitive), or -1.
    int FieldIndex(const QString& name) const;
    bool Active() const { return active_; }

    // Ends the open result; the text stays.
    void Close();

    // Runs every statement of the text in order; `?` placeholders take params in order across the
    // statements. Stops at the first failing statement with DbError; when the text itself began a
    // transaction that is still open at that point, the transaction is rolled back first.
    void ExecSQL(const QVariantList& params = {});

private:
    void Run(const QVariantList& params, bool keepRows);

    Connection* connection_;
    QStringList lines_;
    bool active_ = false;
    QStringList columns_;
    // Appends the current row of a stepped statement to the rows held; false when it is too large.
    bool KeepRow(sqlite3_stmt* stmt, int columns);
    // Room for bytes more bytes in the current block (a new block when they do not fit).
    char* Reserve(std::size_t bytes);

    // The rows of the open result, each held as it was read, in blocks that never move: the ends of the
    // row's cells (a uint32 each, relative to the end of this header), then the cells' UTF-8 text one
    // after the other. NULL is held as empty text. rows_ points at every row's header.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* blockFree_ = nullptr;
    std::size_t blockLeft_ = 0;
    std::size_t blockSize_ = 0;
    std::vector<const char*> rows_;
    // Per column of the row being read: its text and size, as the engine gave them or as written into
    // digits_ (room for the digits of one 64-bit integer per column).
    std::vector<std::pair<const char*, int>> cells_;
    static constexpr std::size_t kDigitsBytes = 20;
    std::vector<char> digits_;
    int current_ = 0;
};

// Hands out a new query on the connection, connecting it on first use. The caller owns the query.
std::unique_ptr<Query> DBCrate(Connection& zConnect);

// Runs every statement of the SQL text in order, connecting first, as Query::ExecSQL does: `?`
// placeholders take params in order; the first failing statement throws DbError, and a transaction the
// text itself began is then rolled back. The text ends at its first NUL character.
void Exec(Connection& db, const QString& sql, const QVariantList& params = {});

// One prepared statement, finalized when it ends. Values are bound in order, from the first parameter on
// after each Reset or Run; columns are read while a row is current.
class Statement {
public:
    // Prepares the first statement of sql on the connection, connecting it first. Throws DbError with the
    // engine's message when the engine does not take it.
    Statement(Connection& db, const QString& sql);
    // sql: UTF-8 text ending with a NUL.
    Statement(Connection& db, const char* sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    ~Statement();

    Statement& Bind(qint64 v);
    // As UTF-8 text, copied.
    Statement& Bind(const QString& v);
    // Bytes are bound as text (BindUtf8) or as a blob (BindBlob), by name.
    Statement& Bind(const QByteArray& v) = delete;
    // NULL when there is no value.
    Statement& Bind(const std::optional<QString>& v);
    Statement& BindNull();
    // UTF-8 text, copied.
    Statement& BindUtf8(QByteArrayView v);
    // UTF-8 text that is not copied: its bytes must stay as they are until the statement runs.
    Statement& BindUtf8Kept(std::string_view v);
    // A blob, copied.
    Statement& BindBlob(QByteArrayView v);

    // One step: true while a row is current, false at the end. Throws DbError with the engine's message.
    bool Step();
    // Ready to run again from the first row: the values cleared, binding from the first parameter.
    void Reset();
    // Runs the statement once (to its first row or its end) and makes it ready to run again; the values
    // stay bound until bound anew. Throws DbError with the engine's message.
    void Run();
    // As Run, but a failure returns false with the engine's message in *error (when given) and clears the
    // values.
    bool TryRun(QString* error);

    // The current row's column (0-based).
    qint64 Int(int col) const;
    bool Null(int col) const;
    // As UTF-8 text read into Unicode; NULL is empty text.
    QString Text(int col) const;
    // The column's text as its UTF-8 bytes, not copied: valid until the next Step or Reset.
    QByteArrayView TextBytes(int col) const;
    QByteArray Blob(int col) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* s) const;
    };
    void Prepare(Connection& db, QByteArrayView sql);
    // Steps once and resets; the engine's code of the step.
    int StepAndReset();
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
    int bound_ = 0;
};

// A transaction on the connection, rolled back when the guard ends without Commit: nothing half-written
// survives a failure, an exception or an early return.
class Transaction {
public:
    enum class Lock {
        // BEGIN: the locks are taken by the first read and the first write.
        Deferred,
        // BEGIN IMMEDIATE: the write lock is taken at the start (waiting as the connection waits for a
        // lock), so that the work never waits half done for another writer.
        Immediate,
    };
    // Begins the transaction, connecting first. Throws DbError when the engine refuses the start: a
    // transaction already open on the connection, another connection holding the lock (Busy()).
    explicit Transaction(Connection& db, Lock lock = Lock::Immediate);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back unless committed; a failing rollback is not reported.
    ~Transaction();
    // Throws DbError when the engine refuses it; the guard then still rolls back when it ends.
    void Commit();
    bool Committed() const { return committed_; }

private:
    Connection& db_;
    bool committed_ = false;
};

// Binds one value to the statement's parameter index (1-based): null as NULL, integers as integers,
// floating point as real, byte arrays as blobs, anything else as UTF-8 text (copied). Returns SQLite's code.
int BindValue(sqlite3_stmt* stmt, int index, const QVariant& v);
