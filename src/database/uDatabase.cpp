/*
 * Wraps SQLite. A Connection owns the handle and opens it lazily in Connect. A Query runs a text
 * of one or more statements, binding parameters in order across all of them, and copies a result's
 * rows into its own memory blocks so that fields can be read after stepping has ended. A Statement
 * is one prepared statement with positional binds. A Transaction begins when built and rolls back
 * in its destructor unless Commit succeeded. Failures throw DbError with the engine's code, and
 * NoLockWait sets the busy timeout to zero for its lifetime.
 */
#include "database/uDatabase.h"
#include "database/uNoLockWait.h"

#include <QByteArray>
#include <QMetaType>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

// Set on every handle at Connect and put back by NoLockWait's destructor.
constexpr int kBusyTimeoutMs = 5000;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString EngineMessage(sqlite3* db) {
    // A null handle means sqlite3_open_v2 could not even allocate the connection, so there is no
    // message to ask for.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

[[noreturn]] void Fail(const QString& message, int code = DbError::kGenericCode) {
    throw DbError(message.toUtf8().toStdString(), code);
}

// The engine's message and code of the connection's last failure.
[[noreturn]] void FailEngine(sqlite3* db) {
    // With no handle, the code reported is SQLITE_NOMEM, matching the message EngineMessage gives.
    Fail(EngineMessage(db), db ? sqlite3_errcode(db) : SQLITE_NOMEM);
}

// Bytes to bind: empty bytes are an empty value, never NULL (which the engine makes of a null pointer).
const char* Bytes(const char* data) {
    return data ? data : "";
}

// Rows are kept in blocks that double in size from the first to the largest; a row larger than that gets
// a block of its own. A small result takes one small block.
constexpr std::size_t kFirstBlockBytes = std::size_t(1) << 12;
constexpr std::size_t kLargestBlockBytes = std::size_t(1) << 20;

} // namespace

// Integer types are bound as 64-bit integers, floating types as doubles and QByteArray as a blob.
// A null QVariant becomes NULL, and every other type becomes its toString() as UTF-8 text.
// SQLITE_TRANSIENT makes the engine take its own copy, so the temporary byte arrays may die at
// once. The engine's return code is passed back unchecked.
int BindValue(sqlite3_stmt* stmt, int index, const QVariant& v) {
    if (v.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // A value that does not fit in a signed 64-bit integer, such as 2^63, is bound as the
        // double nearest to it.
        if (u <= static_cast<qulonglong>(std::numeric_limits<sqlite3_int64>::max()))
            return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(u));
        return sqlite3_bind_double(stmt, index, static_cast<double>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

bool DbError::Busy() const {
    // Extended result codes keep their primary code in the low byte, so every SQLITE_BUSY variant
    // counts as busy here.
    return (code_ & 0xff) == SQLITE_BUSY;
}

// ---- Connection ------------------------------------------------------------------------------

void Connection::Closer::operator()(sqlite3* db) const {
    // sqlite3_close_v2 defers the actual close until every statement of the handle has been
    // finalized.
    sqlite3_close_v2(db);
}

Connection::~Connection() = default;

// With a timeout of 0, a statement that meets a taken lock fails at once with SQLITE_BUSY instead
// of waiting.
NoLockWait::NoLockWait(Connection& db) : db_(db) {
    if (sqlite3* handle = db_.Handle())
        sqlite3_busy_timeout(handle, 0);
}

// Puts back kBusyTimeoutMs, whatever the timeout was when this object was made.
NoLockWait::~NoLockWait() {
    if (sqlite3* handle = db_.Handle())
        sqlite3_busy_timeout(handle, kBusyTimeoutMs);
}

void Connection::Connect() {
    // Connect does nothing on an open connection, which is why the functions below may call it
    // before every use.
    if (db_)
        return;
    sqlite3* raw = nullptr;
    const QByteArray path = path_.toUtf8();
    // A catalogue must already exist (no CREATE flag) and gets no per-handle mutex, so each such
    // connection is used from one thread at a time. The other mode creates a missing file.
    const int flags = mode_ == OpenMode::Catalogue ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX
                                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.constData(), &raw, flags, nullptr);
    // The handle is owned from here on, so every Fail below closes it; sqlite3_open_v2 can return
    // a handle even when it fails.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK)
        Fail(EngineMessage(raw) + QStringLiteral(": ") + path_, rc);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    if (mode_ == OpenMode::Catalogue) {
        // A page cache of 64 MB in place of SQLite's 2 MB: searches walk the whole organisations table, and
        // a second search then reads its pages from memory instead of asking the system for each again.
        sqlite3_exec(raw, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        // Statements write their string values in double quotes; keep that accepted whatever the
        // library's build default.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 1, static_cast<int*>(nullptr));
        // Reading the schema tells a database from any other file now rather than at the first query.
        char* err = nullptr;
        if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
            const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(raw));
            sqlite3_free(err);
            Fail(message + QStringLiteral(": ") + path_, sqlite3_errcode(raw));
        }
    }
    // db_ is set only after every check has passed, so a failed Connect leaves the connection
    // closed and a later call tries again.
    db_ = std::move(db);
}

void Connection::Disconnect() {
    db_.reset();
}

bool Connection::InTransaction() {
    // With autocommit off, a transaction is open; a closed connection reports none.
    return db_ && sqlite3_get_autocommit(db_.get()) == 0;
}

qint64 Connection::LastInsertId() {
    return db_ ? sqlite3_last_insert_rowid(db_.get()) : 0;
}

qint64 Connection::TotalChanges() {
    return db_ ? sqlite3_total_changes64(db_.get()) : 0;
}

// ---- Query -----------------------------------------------------------------------------------

void Query::Open(const QVariantList& params) {
    // The previous result is dropped first, so a failing Open leaves no stale rows behind.
    Close();
    Run(params, true);
    active_ = true;
    current_ = 0;
}

void Query::ExecSQL(const QVariantList& params) {
    Run(params, false);
}

void Query::Close() {
    active_ = false;
    columns_.clear();
    // Assigning empty containers releases their memory, not just their contents.
    blocks_ = decltype(blocks_)();
    blockFree_ = nullptr;
    blockLeft_ = 0;
    blockSize_ = 0;
    rows_ = decltype(rows_)();
    current_ = 0;
}

// Hands out space from the current block, bump-style. A request that does not fit starts a new
// block; the rest of the old block is left unused.
char* Query::Reserve(std::size_t bytes) {
    if (bytes > blockLeft_) {
        const std::size_t size =
            std::max(bytes, std::min(kLargestBlockBytes, std::max(kFirstBlockBytes, 2 * blockSize_)));
        blockSize_ = size;
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        blockFree_ = blocks_.back().get();
        blockLeft_ = size;
    }
    char* at = blockFree_;
    blockFree_ += bytes;
    blockLeft_ -= bytes;
    return at;
}

// A stored row is a header of one uint32 end offset per column, followed by all the cell bytes run
// together. ("ab", NULL, 42) becomes the ends 2, 2, 4 followed by "ab42". NULL and empty text both
// end up as empty cells.
bool Query::KeepRow(sqlite3_stmt* stmt, int columns) {
    // Each column is read once: an integer as its decimal digits, written here (the engine's own
    // conversion to text costs several times as much and gives the same digits), anything else as the
    // engine's text (NULL gives none). The texts stay valid until the next step.
    std::size_t total = 0;
    char* digits = digits_.data();
    for (int c = 0; c < columns; ++c) {
        const char* text;
        int bytes;
        // Each column has its own kDigitsBytes slot in digits_, so several integer cells of one
        // row never overwrite one another before they are copied.
        if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
            const auto [end, ec] =
                std::to_chars(digits, digits + kDigitsBytes, sqlite3_column_int64(stmt, c));
            text = digits;
            bytes = static_cast<int>(end - digits);
            digits += kDigitsBytes;
        } else {
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            bytes = text ? sqlite3_column_bytes(stmt, c) : 0;
        }
        cells_[c] = {text, bytes};
        total += static_cast<std::size_t>(bytes);
    }
    // End offsets are 32-bit, so a row whose cells total more than 4 GB cannot be laid out, and
    // the caller fails.
    if (total > std::numeric_limits<std::uint32_t>::max())
        return false;
    const std::size_t header = sizeof(std::uint32_t) * static_cast<std::size_t>(columns);
    char* row = Reserve(header + total);
    char* out = row + header;
    std::uint32_t end = 0;
    for (int c = 0; c < columns; ++c) {
        const auto [text, bytes] = cells_[c];
        if (bytes > 0)
            std::memcpy(out + end, text, static_cast<std::size_t>(bytes));
        end += static_cast<std::uint32_t>(bytes);
        // memcpy writes the offset whatever the row's alignment.
        std::memcpy(row + sizeof(std::uint32_t) * c, &end, sizeof end);
    }
    rows_.push_back(row);
    return true;
}

// Prepares and runs the statements of the text one after another. When keepRows is set, each
// statement that has columns discards the rows kept before it, so only the last such statement's
// rows remain. Parameters are taken in order across all the statements, and their number must
// match the total exactly.
void Query::Run(const QVariantList& params, bool keepRows) {
    connection_->Connect();
    sqlite3* db = connection_->Handle();
    const QByteArray sql = Text().toUtf8();
    const char* pos = sql.constData();
    // The text ends at a NUL character, as the engine reads it.
    const char* const end = pos + qstrnlen(pos, static_cast<std::size_t>(sql.size()));
    qsizetype nextParam = 0;
    bool ownTransaction = false;

    // Leaves no transaction that this text began half done, then reports the failure.
    auto fail = [&](const QString& message, int code = DbError::kGenericCode) {
        // Rolls back only a transaction that a statement of this text began. A transaction already
        // open before the call is left to its owner.
        if (ownTransaction && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (keepRows)
            Close();
        Fail(message, code);
    };

    while (pos < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int prc = sqlite3_prepare_v2(db, pos, static_cast<int>(end - pos), &raw, &tail);
        Stmt stmt(raw);
        if (prc != SQLITE_OK)
            fail(EngineMessage(db), sqlite3_errcode(db));
        // Moves pos to the next statement. A null tail ends the loop.
        pos = tail ? tail : end;
        if (!stmt) // blank text or a comment
            continue;

        const int wanted = sqlite3_bind_parameter_count(raw);
        // For example, two statements with one '?' each and a single parameter: the first runs,
        // and the second fails here.
        if (params.size() - nextParam < wanted)
            fail(QStringLiteral("not enough parameters for statement: ") +
                 QString::fromUtf8(sqlite3_sql(raw)));
        for (int i = 1; i <= wanted; ++i)
            if (BindValue(raw, i, params.at(nextParam++)) != SQLITE_OK) {
                const QString message = EngineMessage(db);
                const int code = sqlite3_errcode(db);
                // The statement is finalized before fail so that no statement is still in progress
                // when the rollback runs.
                stmt.reset();
                fail(message, code);
            }

        const int columns = sqlite3_column_count(raw);
        const bool collect = keepRows && columns > 0;
        if (collect) {
            Close();
            for (int c = 0; c < columns; ++c)
                columns_.append(QString::fromUtf8(sqlite3_column_name(raw, c)));
            cells_.assign(static_cast<std::size_t>(columns), {nullptr, 0});
            digits_.resize(kDigitsBytes * static_cast<std::size_t>(columns));
        }

        // Comparing autocommit before and after each statement tracks whether this text opened the
        // current transaction. A BEGIN sets the flag and a COMMIT or ROLLBACK clears it, so
        // "BEGIN; INSERT ...; bad" is rolled back while a committed earlier part stays.
        const bool autocommitBefore = sqlite3_get_autocommit(db) != 0;
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            if (collect && !KeepRow(raw, columns)) {
                stmt.reset();
                fail(QStringLiteral("a row of the result is larger than 4 GB"));
            }
        }
        if (rc != SQLITE_DONE) {
            const QString message = EngineMessage(db);
            const int code = sqlite3_errcode(db);
            stmt.reset(); // no statement in progress when rolling back
            fail(message, code);
        }
        const bool autocommitAfter = sqlite3_get_autocommit(db) != 0;
        if (autocommitBefore && !autocommitAfter)
            ownTransaction = true;
        else if (autocommitAfter)
            ownTransaction = false;
    }
    // Too many parameters is only found after every statement has run, so only work still inside a
    // transaction this text began is undone.
    if (nextParam < params.size())
        fail(QStringLiteral("%1 parameters given, %2 used").arg(params.size()).arg(nextParam));
}

int Query::FieldIndex(const QString& name) const {
    // Names that compare equal without regard to case have the same length (folding goes character by
    // character): the length rules out most columns cheaply.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).size() == name.size() && columns_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A name that is not a column of the result throws instead of giving empty text.
QString Query::FieldByName(const QString& name) const {
    const int index = FieldIndex(name);
    if (index < 0)
        Fail(QStringLiteral("no such column in the result: ") + name);
    return Field(index);
}

QString Query::Field(int index) const {
    if (index < 0 || index >= FieldCount())
        Fail(QStringLiteral("column index out of range: %1").arg(index));
    // Past the last row, every valid column reads as empty text.
    if (Eof())
        return QString();
    const char* row = rows_[static_cast<std::size_t>(current_)];
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // A column starts where the previous one ends, and the first starts at 0. In the row above,
    // column 2 spans 2 to 4 and gives "42".
    if (index > 0)
        std::memcpy(&begin, row + sizeof(std::uint32_t) * (index - 1), sizeof begin);
    std::memcpy(&end, row + sizeof(std::uint32_t) * index, sizeof end);
    const char* text = row + sizeof(std::uint32_t) * columns_.size() + begin;
    return QString::fromUtf8(text, end - begin);
}

QString Query::FieldName(int index) const {
    if (index < 0 || index >= FieldCount())
        Fail(QStringLiteral("column index out of range: %1").arg(index));
    return columns_.at(index);
}

std::unique_ptr<Query> DBCrate(Connection& zConnect) {
    // Connecting here makes a failure to open throw at creation rather than at the first query.
    if (!zConnect.Connected())
        zConnect.Connect();
    auto query = std::make_unique<Query>(zConnect);
    query->Clear();
    return query;
}

// Runs a text that keeps no rows, on a Query that lives only for this call.
void Exec(Connection& db, const QString& sql, const QVariantList& params) {
    Query query(db);
    query.Add(sql);
    query.ExecSQL(params);
}

// ---- Statement -------------------------------------------------------------------------------

void Statement::Finalizer::operator()(sqlite3_stmt* s) const {
    sqlite3_finalize(s);
}

Statement::Statement(Connection& db, const QString& sql) {
    Prepare(db, sql.toUtf8());
}

Statement::Statement(Connection& db, const char* sql) {
    Prepare(db, QByteArrayView(sql));
}

// Only the first statement of the text is prepared, and any text after it is ignored. Text holding
// no statement at all, such as blank text or a comment, throws.
void Statement::Prepare(Connection& db, QByteArrayView sql) {
    db.Connect();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        FailEngine(db.Handle());
    }
    if (!raw)
        Fail(QStringLiteral("no statement in the text"));
    stmt_.reset(raw);
}

Statement::~Statement() = default;

Statement& Statement::Bind(qint64 v) {
    // bound_ counts the binds made so far, so successive Bind calls fill the parameters 1, 2, 3
    // and so on. The engine's return code is not checked.
    sqlite3_bind_int64(stmt_.get(), ++bound_, v);
    return *this;
}

Statement& Statement::Bind(const QString& v) {
    return BindUtf8(v.toUtf8());
}

Statement& Statement::Bind(const std::optional<QString>& v) {
    return v ? Bind(*v) : BindNull();
}

Statement& Statement::BindNull() {
    sqlite3_bind_null(stmt_.get(), ++bound_);
    return *this;
}

// Bytes() makes an empty view bind as empty text rather than NULL.
Statement& Statement::BindUtf8(QByteArrayView v) {
    sqlite3_bind_text64(stmt_.get(), ++bound_, Bytes(v.data()), static_cast<sqlite3_uint64>(v.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::BindUtf8Kept(std::string_view v) {
    // With SQLITE_STATIC the engine reads v's memory in place. That memory must outlive the
    // binding: until it is rebound, cleared by Reset, or the statement is destroyed.
    sqlite3_bind_text64(stmt_.get(), ++bound_, Bytes(v.data()), static_cast<sqlite3_uint64>(v.size()),
                        SQLITE_STATIC, SQLITE_UTF8);
    return *this;
}

Statement& Statement::BindBlob(QByteArrayView v) {
    sqlite3_bind_blob64(stmt_.get(), ++bound_, Bytes(v.data()), static_cast<sqlite3_uint64>(v.size()),
                        SQLITE_TRANSIENT);
    return *this;
}

// Returns true for each row and false at the end, without resetting, so the columns of the current
// row can be read between steps.
bool Statement::Step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        FailEngine(sqlite3_db_handle(stmt_.get()));
    return false;
}

void Statement::Reset() {
    // Rewinds the statement and clears its bindings, so the next Bind starts again at index 1 on
    // an empty slate.
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
    bound_ = 0;
}

int Statement::StepAndReset() {
    const int rc = sqlite3_step(stmt_.get());
    // Resets right after the single step. The bound values stay in place, but bound_ returns to 0,
    // so the next Bind calls overwrite them from index 1.
    sqlite3_reset(stmt_.get());
    bound_ = 0;
    return rc;
}

void Statement::Run() {
    const int rc = StepAndReset();
    // Only one step is taken, and a statement that yields a row counts as success.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        FailEngine(sqlite3_db_handle(stmt_.get()));
}

bool Statement::TryRun(QString* error) {
    const int rc = StepAndReset();
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    if (error)
        *error = EngineMessage(sqlite3_db_handle(stmt_.get()));
    // Bindings are cleared only on failure; after a success they stay for the next run.
    sqlite3_clear_bindings(stmt_.get());
    return false;
}

qint64 Statement::Int(int col) const {
    return sqlite3_column_int64(stmt_.get(), col);
}

bool Statement::Null(int col) const {
    return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL;
}

QString Statement::Text(int col) const {
    // The text is fetched before its byte count, the order the engine needs for the count to
    // describe that text. NULL gives empty text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_.get(), col));
}

QByteArrayView Statement::TextBytes(int col) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), col));
    // The view points into the engine's memory and holds only until the next step, reset or
    // finalize. NULL gives a null view.
    return data ? QByteArrayView(data, sqlite3_column_bytes(stmt_.get(), col)) : QByteArrayView();
}

QByteArray Statement::Blob(int col) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_.get(), col));
    return QByteArray(data, sqlite3_column_bytes(stmt_.get(), col));
}

// ---- Transaction -----------------------------------------------------------------------------

Transaction::Transaction(Connection& db, Lock lock) : db_(db) {
    // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here rather than at
    // the first write.
    Exec(db_, lock == Lock::Immediate ? QStringLiteral("BEGIN IMMEDIATE;") : QStringLiteral("BEGIN;"));
}

Transaction::~Transaction() {
    // Nothing to roll back after a successful Commit, or when the engine has already ended the
    // transaction, as Query::Run does when it rolls back on failure.
    if (committed_ || !db_.InTransaction())
        return;
    // A destructor must not throw, so a failed rollback is swallowed.
    try {
        Exec(db_, QStringLiteral("ROLLBACK;"));
    } catch (...) {
        // The transaction ended with the failure that ends the work.
    }
}

void Transaction::Commit() {
    // committed_ is set only after COMMIT succeeds, so a failed COMMIT leaves the rollback to the
    // destructor.
    Exec(db_, QStringLiteral("COMMIT;"));
    committed_ = true;
}
