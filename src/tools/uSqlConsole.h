#pragma once

// The SQL console without its window: its own connection to arch.db (`SqlConsole`), the result of a run
// printed as text (`SqlResult`), the type classes of declared types (`SqlColumnFor`), and the runs on a
// worker thread (`SqlRunner`).

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

struct sqlite3;
class QThread;

// A result column: its name, its declared type lowered (empty for an expression), the type class and
// the size ("char" types with a number in parentheses; 0 otherwise).
struct SqlColumn {
    QString name;
    QString declType;
    QString typeClass;
    int size = 0;
};

// The column with the type class its declared type gives: the first of "integer" (ftInteger), "double"
// (ftFloat), "date" (ftDateTime), "char" (ftString, with its size), "clob" (ftMemo), "blob" (ftBlob)
// that the lowered type contains; ftString otherwise.
SqlColumn SqlColumnFor(const QString& name, const QString& declaredType);

// "%s:%s:%s:%d | " for every column; empty text for no column.
QString SqlHeaderLine(const QList<SqlColumn>& columns);

// What a run gives: the columns of the last statement and the text the console prints.
struct SqlResult {
    QList<SqlColumn> columns;
    // The header line, then one line per row ("%s | " per value) when there is a column, then a line
    // saying how many rows were left out when there were more than the console prints. Lines end with
    // "\n" except the last.
    QString text;
    qint64 rows = 0;    // rows of the last statement
    qint64 shown = 0;   // of them printed
    qint64 changes = 0; // rows inserted, updated or deleted by the whole text
    qint64 elapsedMs = 0;
};

// The console's own connection to the database file, apart from the main window's.
class SqlConsole {
public:
    // maxShownRows: rows printed at most; the rest are counted.
    explicit SqlConsole(qint64 maxShownRows = 100000);
    SqlConsole(const SqlConsole&) = delete;
    SqlConsole& operator=(const SqlConsole&) = delete;
    ~SqlConsole();

    // Opens path for reading and writing; a missing file is not created. A failure is kept and every
    // later Run fails with its message. Closes any connection opened before.
    void Open(const QString& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // A transaction that a run began is still open on the connection (its changes are not in the file
    // yet, and closing the connection rolls them back). Not while a run is under way.
    bool InTransaction() const;

    // Runs every statement of text in turn and prints the rows of the last one. Throws DbError with the
    // database's message ("interrupted" after Interrupt). When the text began a transaction that is
    // still open at a failure, it is rolled back. One run at a time, from any one thread.
    SqlResult Run(const QString& text);
    // From any thread: ends the run under way, including its waits for a locked database.
    void Interrupt();
    // Forgets an earlier Interrupt; called before a run starts.
    void ClearInterrupt() { stop_ = false; }
    bool Interrupted() const { return stop_; }

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    static int Busy(void* self, int count);

    qint64 maxShownRows_;
    std::unique_ptr<sqlite3, Closer> db_;
    QString openError_;
    std::atomic<bool> stop_{false};
};

// The end of a run: the result, or the message of its error.
struct SqlOutcome {
    bool ok = false;
    QString error;
    SqlResult result;
};

// Runs the console's texts on a worker thread, one at a time, so the window never waits for them.
class SqlRunner : public QObject {
    Q_OBJECT
public:
    explicit SqlRunner(SqlConsole& console, QObject* parent = nullptr);
    // Cancels the run under way.
    ~SqlRunner() override;

    bool Busy() const { return thread_ != nullptr; }
    // Starts text; false while another run is under way. Finished follows on this object's thread.
    bool Start(const QString& text);
    // Interrupts the run under way; Finished follows with the error "interrupted".
    void Stop();
    // Interrupts the run under way and waits for its end; its Finished is not delivered. The console
    // then runs further texts as usual.
    void Cancel();

signals:
    void Finished(const SqlOutcome& outcome);

private:
    void Deliver(int run);

    SqlConsole& console_;
    QThread* thread_ = nullptr; // child of this object while it runs
    int run_ = 0;
    SqlOutcome outcome_; // written by the worker, read after it has ended
};
