/*
 * SqlConsole keeps its own SQLite connection, opened for reading and writing without creating the
 * file. Its busy handler retries a locked database and its progress handler aborts a statement
 * once stop_ is set. Run prepares and steps each statement of a text in turn and formats only the
 * last statement's rows, by the type class SqlColumnFor derives from each declared type. If
 * anything fails, it rolls back a transaction that the text itself began. SqlRunner calls Run on a
 * QThread and delivers the outcome through a queued connection tagged with a run number, which
 * lets Cancel drop a run's delivery.
 */
#include "tools/uSqlConsole.h"

#include "database/uDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <sqlite3.h>

namespace {

constexpr int kBusyWaitMs = 10;
constexpr int kBusyTries = 500;       // 5 s of a locked database before "database is locked"
constexpr int kProgressSteps = 10000; // virtual machine steps between two looks at the stop flag
const QString kInterrupted = QStringLiteral("interrupted");

// A statement is finalised when its Stmt leaves scope, including when fail throws in the middle of
// Run's loop.
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// The message travels as UTF-8 bytes; SqlRunner turns e.what() back with fromUtf8, so non-ASCII
// text survives.
[[noreturn]] void Fail(const QString& message) {
    throw DbError(message.toUtf8().toStdString());
}

// True when text from pos to end holds another statement (one that compiles or one that does not);
// false when only blanks, comments and empty statements are left.
bool MoreStatements(sqlite3* db, const char* pos, const char* end) {
    // Each remaining statement is only compiled and then discarded. A statement that fails to
    // compile also counts. So "CREATE TABLE t(x); SELECT * FROM t;" keeps the CREATE from being
    // last: the SELECT cannot compile before t exists.
    while (pos < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, pos, static_cast<int>(end - pos), &raw, &tail);
        Stmt stmt(raw);
        if (rc != SQLITE_OK || stmt)
            return true;
        // A tail that did not move stands on a NUL character, where the engine stops reading.
        if (!tail || tail <= pos)
            return false;
        pos = tail;
    }
    return false;
}

// The host's number, date and time formats.
struct Formats {
    Formats() : locale(QLocale::system()) {
        // Numbers print without thousands separators. The time format is the locale's long one
        // with its 't' specifiers dropped.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        time = locale.timeFormat(QLocale::LongFormat);
        time.remove(QLatin1Char('t')); // no time zone
        time = time.trimmed();
    }
    QLocale locale;
    QString time;
};

QString FloatText(double v, const Formats& f) {
    // Fifteen significant digits in the locale's notation: 0.1 prints as "0.1", and 3.0 as "3".
    return f.locale.toString(v, 'g', 15);
}

QString DateTimeText(const QDateTime& dt, const Formats& f) {
    const QString date = f.locale.toString(dt.date(), QLocale::ShortFormat);
    // A value at midnight prints as its date alone.
    if (dt.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + f.locale.toString(dt.time(), f.time);
}

// A date-time number: days since 30 December 1899, the fraction the time of day.
QDateTime FromDayNumber(double days) {
    // Example: 1.5 is 129600000 ms, which is 31 December 1899, 12:00. Negative numbers go back
    // before the base date.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qRound64(days * 86400000.0));
}

// Formats with a time are tried before date-only ones, and a date alone becomes midnight. ISO is
// the last attempt; if it fails too, the result is invalid and ValueText prints the stored text.
QDateTime ParseDateTime(const QString& text) {
    static const char* const withTime[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                                           "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm"};
    static const char* const dateOnly[] = {"yyyy-MM-dd", "dd.MM.yyyy"};
    const QString t = text.trimmed();
    for (const char* format : withTime) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    for (const char* format : dateOnly) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(format));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return QDateTime::fromString(t, Qt::ISODate);
}

QString StoredText(sqlite3_stmt* s, int c) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    // The byte count is read after sqlite3_column_text, so it is the length of the UTF-8 form just
    // returned.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, c)) : QString();
}

QString HexText(sqlite3_stmt* s, int c) {
    const void* bytes = sqlite3_column_blob(s, c);
    const int size = sqlite3_column_bytes(s, c);
    if (!bytes || size <= 0)
        return QString();
    // Lower-case hex, two characters per byte. An empty blob prints as nothing, the same as NULL.
    return QString::fromLatin1(QByteArray::fromRawData(static_cast<const char*>(bytes), size).toHex());
}

// The value of column c as the console prints it for its type class. A value stored in another form
// than its class expects is printed as stored, never as a made-up number.
QString ValueText(sqlite3_stmt* s, int c, const SqlColumn& column, const Formats& f) {
    const int type = sqlite3_column_type(s, c);
    if (type == SQLITE_NULL)
        return QString();
    // A blob value is printed as hex whatever the column's class. A blob-class column is printed
    // as hex whatever the stored type.
    if (type == SQLITE_BLOB || column.typeClass == QLatin1String("ftBlob"))
        return HexText(s, c);
    const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    if (column.typeClass == QLatin1String("ftInteger")) {
        // An integer column holding text, such as 'abc', falls through and prints "abc". A float
        // stored there keeps its fraction.
        if (type == SQLITE_INTEGER)
            return QString::number(sqlite3_column_int64(s, c));
        if (type == SQLITE_FLOAT)
            return FloatText(sqlite3_column_double(s, c), f);
    } else if (column.typeClass == QLatin1String("ftFloat")) {
        // An integer stored in a float column goes through FloatText: 3 prints as "3".
        if (number)
            return FloatText(sqlite3_column_double(s, c), f);
    } else if (column.typeClass == QLatin1String("ftDateTime")) {
        if (number)
            return DateTimeText(FromDayNumber(sqlite3_column_double(s, c)), f);
        const QString text = StoredText(s, c);
        const QDateTime dt = ParseDateTime(text);
        return dt.isValid() ? DateTimeText(dt, f) : text;
    }
    return StoredText(s, c);
}

} // namespace

// Checks run in order on the lowered type. "DATETIME" gives ftDateTime, "varchar(40)" gives
// ftString with size 40, "double precision" gives ftFloat, and "NUMERIC" or "bigint" give ftString
// with size 0.
SqlColumn SqlColumnFor(const QString& name, const QString& declaredType) {
    SqlColumn column{name, declaredType.toLower(), QStringLiteral("ftString"), 0};
    const QString& t = column.declType;
    if (t.contains(QLatin1String("integer"))) {
        column.typeClass = QStringLiteral("ftInteger");
    } else if (t.contains(QLatin1String("double"))) {
        column.typeClass = QStringLiteral("ftFloat");
    } else if (t.contains(QLatin1String("date"))) {
        column.typeClass = QStringLiteral("ftDateTime");
    } else if (t.contains(QLatin1String("char"))) {
        // Takes the first digits after an opening parenthesis: "char( 12 )" gives 12, and
        // "char(10,2)" gives 10.
        static const QRegularExpression size(QStringLiteral("\\(\\s*(\\d+)"));
        const QRegularExpressionMatch m = size.match(t);
        if (m.hasMatch())
            column.size = m.captured(1).toInt();
    } else if (t.contains(QLatin1String("clob"))) {
        column.typeClass = QStringLiteral("ftMemo");
    } else if (t.contains(QLatin1String("blob"))) {
        column.typeClass = QStringLiteral("ftBlob");
    }
    return column;
}

// Example: column id declared INTEGER gives "id:integer:ftInteger:0 | ".
QString SqlHeaderLine(const QList<SqlColumn>& columns) {
    QString line;
    // Joined, not formatted with arg(): a column name may hold "%3" (an expression's LIKE pattern).
    for (const SqlColumn& c : columns)
        line += c.name + QLatin1Char(':') + c.declType + QLatin1Char(':') + c.typeClass + QLatin1Char(':') +
                QString::number(c.size) + QLatin1String(" | ");
    return line;
}

// ---- SqlConsole ------------------------------------------------------------------------------

void SqlConsole::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

SqlConsole::SqlConsole(qint64 maxShownRows) : maxShownRows_(maxShownRows) {}

SqlConsole::~SqlConsole() = default;

// Returning 0 makes the waiting statement fail as busy; 1 makes SQLite call again with count one
// higher. After Interrupt, the handler gives up at once.
int SqlConsole::Busy(void* self, int count) {
    const auto* console = static_cast<SqlConsole*>(self);
    if (console->stop_ || count >= kBusyTries)
        return 0;
    QThread::msleep(kBusyWaitMs);
    return 1;
}

void SqlConsole::Open(const QString& path) {
    Close();
    openError_.clear();
    sqlite3* raw = nullptr;
    const QByteArray file = path.toUtf8();
    // The serialized (full mutex) mode lets the connection be used from the worker during a run
    // and from the window's thread around it, by InTransaction and by the closing COMMIT.
    const int rc =
        sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The handle is wrapped before rc is checked, because SQLite may return a handle even on
    // failure and it must still be closed. The error message is read from it before it is closed.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        openError_ =
            QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory") + QStringLiteral(": ") + path;
        return;
    }
    sqlite3_busy_handler(raw, &SqlConsole::Busy, this);
    // A nonzero return from this handler aborts the running statement as interrupted. It is
    // checked every kProgressSteps virtual machine steps.
    sqlite3_progress_handler(
        raw, kProgressSteps, [](void* self) -> int { return static_cast<SqlConsole*>(self)->stop_ ? 1 : 0; },
        this);
    // Statements of the catalogue write their string values in double quotes.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 1, static_cast<int*>(nullptr));
    db_ = std::move(db);
}

void SqlConsole::Close() {
    db_.reset();
}

void SqlConsole::Interrupt() {
    // stop_ is set first so the checks between statements, the busy handler and the progress
    // handler all see it. sqlite3_interrupt then aborts a step that is already running.
    stop_ = true;
    if (db_)
        sqlite3_interrupt(db_.get());
}

bool SqlConsole::InTransaction() const {
    // Autocommit off means a transaction is open; with no connection the answer is false.
    return db_ && sqlite3_get_autocommit(db_.get()) == 0;
}

SqlResult SqlConsole::Run(const QString& text) {
    QElapsedTimer timer;
    timer.start();
    if (!db_)
        Fail(openError_.isEmpty() ? QStringLiteral("the database is not open") : openError_);
    sqlite3* db = db_.get();
    const QByteArray sql = text.toUtf8();
    const char* pos = sql.constData();
    const char* const end = pos + sql.size();
    // Records whether a transaction was already open. fail then rolls back only a transaction this
    // text began and leaves one from an earlier run open.
    const bool autocommitAtStart = sqlite3_get_autocommit(db) != 0;
    // The connection's running total of inserted, updated and deleted rows: 10 before and 13 after
    // gives changes 3.
    const qint64 changesBefore = sqlite3_total_changes64(db);

    // Leaves no transaction that this text began half done, then reports the failure.
    auto fail = [&](const QString& message) {
        if (autocommitAtStart && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        Fail(message);
    };

    const Formats formats;
    SqlResult result;
    while (pos < end) {
        // Checked between statements as well, so a stop between short statements takes effect
        // without waiting for the progress handler.
        if (stop_)
            fail(kInterrupted);
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int prc = sqlite3_prepare_v2(db, pos, static_cast<int>(end - pos), &raw, &tail);
        Stmt stmt(raw);
        if (prc != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
        if (!stmt) {
            // Blank text or a comment; a tail that did not move is a NUL character, where the engine
            // stops reading.
            if (!tail || tail <= pos)
                break;
            pos = tail;
            continue;
        }
        pos = tail ? tail : end;

        // Only the last statement's rows are printed.
        const bool last = !MoreStatements(db, pos, end);
        // Statements other than the last are stepped to the end but their rows are not formatted.
        const int count = last ? sqlite3_column_count(raw) : 0;
        if (last) {
            result.columns.clear();
            for (int c = 0; c < count; ++c)
                result.columns.append(SqlColumnFor(QString::fromUtf8(sqlite3_column_name(raw, c)),
                                                   QString::fromUtf8(sqlite3_column_decltype(raw, c))));
            result.text = SqlHeaderLine(result.columns);
        }
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            if (count == 0)
                continue;
            // Every row is counted but only the first maxShownRows_ are written. With the default
            // 100000, 100005 rows give shown 100000 and a note of 5 rows left out.
            if (++result.rows > maxShownRows_)
                continue;
            result.text += QLatin1Char('\n');
            for (int c = 0; c < count; ++c) {
                result.text += ValueText(raw, c, result.columns.at(c), formats);
                result.text += QLatin1String(" | ");
            }
        }
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            stmt.reset(); // no statement in progress when rolling back
            fail(message);
        }
    }
    result.shown = qMin(result.rows, maxShownRows_);
    if (result.rows > result.shown)
        result.text += QStringLiteral("\n... не показано строк: %1 (выведены первые %2 из %3)")
                           .arg(result.rows - result.shown)
                           .arg(result.shown)
                           .arg(result.rows);
    result.changes = sqlite3_total_changes64(db) - changesBefore;
    result.elapsedMs = timer.elapsed();
    return result;
}

// ---- SqlRunner -------------------------------------------------------------------------------

SqlRunner::SqlRunner(SqlConsole& console, QObject* parent) : QObject(parent), console_(console) {}

SqlRunner::~SqlRunner() {
    Cancel();
}

// A run number is taken for each start. Deliver ignores a finished signal whose number is no
// longer current.
bool SqlRunner::Start(const QString& text) {
    if (thread_)
        return false;
    console_.ClearInterrupt();
    const int run = ++run_;
    outcome_ = SqlOutcome();
    // The text is captured by value, so the worker does not depend on the caller's string.
    thread_ = QThread::create([this, text] {
        SqlOutcome outcome;
        try {
            outcome.result = console_.Run(text);
            outcome.ok = true;
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        } catch (...) {
            outcome.error = QStringLiteral("unknown error");
        }
        outcome_ = std::move(outcome);
    });
    // As a child, the thread is deleted with the runner if it is still there.
    thread_->setParent(this);
    // finished is emitted on the worker thread; the queued connection runs Deliver on the runner's
    // thread.
    connect(
        thread_, &QThread::finished, this, [this, run] { Deliver(run); }, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void SqlRunner::Stop() {
    if (thread_)
        console_.Interrupt();
}

// The wait ends promptly because the interrupt stops statements and the busy handler gives up once
// stop_ is set. The thread has ended, so it is deleted at once.
void SqlRunner::Cancel() {
    if (!thread_)
        return;
    console_.Interrupt();
    thread_->wait();
    // The run is over: what the connection runs next (a COMMIT asked for on closing) is no part of it.
    console_.ClearInterrupt();
    ++run_; // its queued end is dropped
    delete std::exchange(thread_, nullptr);
}

void SqlRunner::Deliver(int run) {
    if (!thread_ || run != run_)
        return;
    // The finished signal comes just before the thread truly returns; the wait makes sure outcome_
    // is complete.
    thread_->wait();
    // deleteLater, because this runs from a slot connected to that thread's own signal. thread_ is
    // cleared before Finished is emitted, so Busy is false and a slot may start the next run.
    std::exchange(thread_, nullptr)->deleteLater();
    const SqlOutcome outcome = std::move(outcome_);
    outcome_ = SqlOutcome();
    emit Finished(outcome);
}
