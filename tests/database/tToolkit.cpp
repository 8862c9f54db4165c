// The SQLite toolkit on real database files: the transaction guard, the prepared statement, Exec and
// DbError.

#include "database/uDatabase.h"
#include "database/uNoLockWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>
#include <typeinfo>

namespace {

// Each test gets a fresh file, created through an OwnFile connection because the default mode will
// not create a missing file. The file holds a table whose column a is unique, and a parent/child
// pair whose foreign key is checked only at commit. db_ and other_ both open that same file.
class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("arch.db"));
        Connection maker(Connection::OpenMode::OwnFile);
        maker.SetDatabase(path_);
        Exec(maker, QStringLiteral("CREATE TABLE t (a INTEGER UNIQUE, b);"
                                   "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                                   "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY "
                                   "DEFERRED);"));
        db_.SetDatabase(path_);
        other_.SetDatabase(path_);
    }

    // Counts rows through a Statement; its single Step must yield a row.
    qint64 Count(const char* table = "t") {
        Statement count(db_, QStringLiteral("select count(*) from ") + QLatin1String(table));
        EXPECT_TRUE(count.Step());
        return count.Int(0);
    }

    QTemporaryDir dir_;
    QString path_;
    Connection db_;
    Connection other_; // another connection to the same file, as the SQL console holds one
};

// How a guarded block ends: Commit called, the block left normally without it, or left by an
// exception.
enum class End { Commit, LeaveUncommitted, Throw };

struct GuardCase {
    const char* label;
    Transaction::Lock lock;
    End end;
    qint64 rowsAfter;
};

TEST_F(ToolkitTest, TheGuardKeepsOnlyWhatItCommitted) {
    const GuardCase cases[] = {
        {"immediate, committed", Transaction::Lock::Immediate, End::Commit, 1},
        {"immediate, left without commit", Transaction::Lock::Immediate, End::LeaveUncommitted, 0},
        {"immediate, left by an exception", Transaction::Lock::Immediate, End::Throw, 0},
        {"deferred, committed", Transaction::Lock::Deferred, End::Commit, 1},
        {"deferred, left without commit", Transaction::Lock::Deferred, End::LeaveUncommitted, 0},
        {"deferred, left by an exception", Transaction::Lock::Deferred, End::Throw, 0},
    };
    // Each case starts from an empty table and inserts one row inside a guard. Afterwards no
    // transaction may remain, and only a committed guard leaves the row, for both lock kinds.
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.label);
        Exec(db_, QStringLiteral("delete from t;"));
        try {
            Transaction transaction(db_, c.lock);
            EXPECT_TRUE(db_.InTransaction());
            Exec(db_, QStringLiteral("insert into t values (?, ?);"), {1, QStringLiteral("x")});
            if (c.end == End::Throw)
                throw std::runtime_error("the work failed");
            if (c.end == End::Commit) {
                transaction.Commit();
                EXPECT_TRUE(transaction.Committed());
            }
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "the work failed");
        }
        EXPECT_FALSE(db_.InTransaction());
        EXPECT_EQ(Count(), c.rowsAfter);
    }
}

TEST_F(ToolkitTest, ACommitTheEngineRefusesIsRolledBackByTheGuard) {
    Exec(db_, QStringLiteral("PRAGMA foreign_keys = ON;"));
    {
        Transaction transaction(db_);
        Exec(db_, QStringLiteral("insert into child values (7);")); // no parent 7: checked at COMMIT
        try {
            // Commit throws the engine's error, and the engine keeps the transaction open. The
            // guard has not committed, so it rolls back when it leaves scope, and the child row is
            // gone.
            transaction.Commit();
            FAIL() << "the commit went through";
        } catch (const DbError& e) {
            EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
        }
        EXPECT_FALSE(transaction.Committed());
        EXPECT_TRUE(db_.InTransaction()); // the engine keeps the transaction open
    }
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(Count("child"), 0);
}

TEST_F(ToolkitTest, AnImmediateGuardHoldsTheWriteLockFromItsStart) {
    struct Case {
        const char* label;
        Transaction::Lock lock;
        bool otherMayWrite;
    } const cases[] = {
        {"immediate", Transaction::Lock::Immediate, false},
        {"deferred, nothing written yet", Transaction::Lock::Deferred, true},
    };
    // other_ is connected first, so the only thing that can fail below is beginning its
    // transaction.
    other_.Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Transaction mine(db_, c.lock);
        // While noWait is in scope, a write lock held by mine makes the immediate begin on other_
        // throw a busy DbError carrying "database is locked".
        const NoLockWait noWait(other_);
        try {
            // A deferred guard on db_ holds no lock before its first write, so other_ may begin.
            // Its guard is then destroyed uncommitted, leaving no transaction.
            Transaction theirs(other_, Transaction::Lock::Immediate);
            EXPECT_TRUE(c.otherMayWrite);
        } catch (const DbError& e) {
            EXPECT_FALSE(c.otherMayWrite);
            EXPECT_TRUE(e.Busy());
            EXPECT_STREQ(e.what(), "database is locked");
        }
        EXPECT_FALSE(other_.InTransaction());
    }
}

TEST_F(ToolkitTest, ErrorsCarryTheEngineMessageAsStdExceptions) {
    Exec(db_, QStringLiteral("insert into t values (1, 'one');"));
    // Every failure must surface as a DbError with the engine's message and primary code and must
    // not count as busy: in Exec, in preparing, stepping or running a Statement, or in beginning a
    // nested transaction.
    struct Case {
        const char* label;
        std::function<void()> run;
        const char* message;
        int code;
    } const cases[] = {
        {"Exec, prepared", [&] { Exec(db_, QStringLiteral("select * from nope;")); }, "no such table: nope",
         SQLITE_ERROR},
        {"Exec, run", [&] { Exec(db_, QStringLiteral("insert into t values (1, 'again');")); },
         "UNIQUE constraint failed: t.a", SQLITE_CONSTRAINT},
        {"Statement, prepared", [&] { Statement(db_, "selec 1;"); }, "near \"selec\": syntax error",
         SQLITE_ERROR},
        {"Statement, stepped", [&] { Statement(db_, "insert into t values (1, 'again');").Step(); },
         "UNIQUE constraint failed: t.a", SQLITE_CONSTRAINT},
        {"Statement, run", [&] { Statement(db_, "insert into t values (?, 'again');").Bind(1).Run(); },
         "UNIQUE constraint failed: t.a", SQLITE_CONSTRAINT},
        {"Transaction, within a transaction",
         [&] {
             // The inner begin fails while outer is open; outer is then destroyed uncommitted and
             // rolls back, so no transaction is left.
             Transaction outer(db_);
             Transaction inner(db_);
         },
         "cannot start a transaction within a transaction", SQLITE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            const auto* error = dynamic_cast<const DbError*>(&e);
            ASSERT_NE(error, nullptr) << typeid(e).name();
            EXPECT_EQ(error->Code(), c.code);
            EXPECT_FALSE(error->Busy());
        }
        EXPECT_FALSE(db_.InTransaction());
    }
    // Only the row inserted before the cases exists, because every duplicate was refused.
    EXPECT_EQ(Count(), 1);
}

// No statement of the engine outlives its Statement, however it ended.
TEST_F(ToolkitTest, AStatementIsFinalizedWhenItEnds) {
    Exec(db_, QStringLiteral("insert into t values (1, 'one'), (2, 'two');"));
    struct Case {
        const char* label;
        std::function<void()> run;
    } const cases[] = {
        {"prepared only", [&] { Statement s(db_, "select * from t;"); }},
        {"left on a row",
         [&] {
             Statement s(db_, "select * from t;");
             ASSERT_TRUE(s.Step());
         }},
        {"moved from one to another",
         [&] {
             Statement first(db_, "select * from t;");
             // After the move, first holds nothing and second owns the statement. Assigning first
             // a new Statement and leaving scope must finalize both.
             Statement second(std::move(first));
             ASSERT_TRUE(second.Step());
             first = Statement(db_, "select b from t;");
             ASSERT_TRUE(first.Step());
         }},
        {"left by an exception",
         [&] {
             try {
                 Statement s(db_, "select * from t;");
                 s.Step();
                 throw std::runtime_error("the work failed");
             } catch (const std::runtime_error&) {
             }
         }},
        {"failing to prepare", [&] { EXPECT_THROW(Statement(db_, "select * from nope;"), DbError); }},
    };
    // Connecting first lets the check below use Handle even when a case prepares nothing.
    db_.Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.run();
        // sqlite3_next_stmt with a null start returns the connection's first prepared statement,
        // so null means none is left.
        EXPECT_EQ(sqlite3_next_stmt(db_.Handle(), nullptr), nullptr);
    }
    // Nothing reads the table any more: it can go.
    Exec(db_, QStringLiteral("drop table t;"));
}

TEST_F(ToolkitTest, AStatementBindsAndReadsBackEachKindOfValue) {
    const std::string kept = "kept \xd0\xb1\xd0\xb5\xd1\x82\xd0\xbe\xd0\xbd"; // "kept бетон" in UTF-8
    struct Case {
        const char* label;
        std::function<void(Statement&)> bind;
        const char* type;
        QString text;
    } const cases[] = {
        {"integer", [](Statement& s) { s.Bind(qint64(-42)); }, "integer", QStringLiteral("-42")},
        {"text", [](Statement& s) { s.Bind(QStringLiteral("a\"b'; бетон")); }, "text",
         QStringLiteral("a\"b'; бетон")},
        {"empty text is text", [](Statement& s) { s.Bind(QString()); }, "text", QString()},
        {"empty UTF-8 is text", [](Statement& s) { s.BindUtf8(QByteArray()); }, "text", QString()},
        {"kept UTF-8", [&](Statement& s) { s.BindUtf8Kept(kept); }, "text", QStringLiteral("kept бетон")},
        {"no value is NULL", [](Statement& s) { s.Bind(std::optional<QString>()); }, "null", QString()},
        {"a value is text", [](Statement& s) { s.Bind(std::optional<QString>(QStringLiteral("t"))); }, "text",
         QStringLiteral("t")},
        {"NULL", [](Statement& s) { s.BindNull(); }, "null", QString()},
        {"blob", [](Statement& s) { s.BindBlob(QByteArray("\x00\x01", 2)); }, "blob", QStringLiteral("0001")},
        {"empty blob is a blob", [](Statement& s) { s.BindBlob(QByteArray()); }, "blob", QString()},
    };
    // Both statements are reused across cases. insert takes values in order, a and then b, and is
    // bound afresh after each Run; read is Reset before it is bound again.
    Statement insert(db_, "insert into t values (?, ?);");
    // Column 2 gives a blob's bytes as hex for comparison; column 3 is 1 only for NULL.
    Statement read(db_, "select typeof(b), b, hex(b), b is null from t where a = ?;");
    qint64 a = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        insert.Bind(++a);
        c.bind(insert);
        insert.Run();
        // The table starts empty and a counts 1, 2 and so on, so each new rowid equals a; after
        // the tenth case it is 10.
        EXPECT_EQ(db_.LastInsertId(), a);
        read.Reset();
        ASSERT_TRUE(read.Bind(a).Step());
        EXPECT_EQ(read.Text(0), QLatin1String(c.type));
        const bool blob = QLatin1String(c.type) == QLatin1String("blob");
        EXPECT_EQ(blob ? read.Text(2) : read.Text(1), c.text);
        EXPECT_EQ(read.Null(1), QLatin1String(c.type) == QLatin1String("null"));
        EXPECT_EQ(read.Int(3), QLatin1String(c.type) == QLatin1String("null") ? 1 : 0);
        if (blob) {
            EXPECT_EQ(read.Blob(1).toHex().toUpper(), c.text.toLatin1());
        }
        EXPECT_FALSE(read.Step());
    }
    // Every insert changed one row, so the total equals the number of cases, 10.
    EXPECT_EQ(db_.TotalChanges(), a);
}

TEST_F(ToolkitTest, TryRunReportsARefusedRowAndTheStatementRunsOn) {
    Statement insert(db_, "insert into t values (?, ?);");
    QString error;
    // TryRun reports a refused row by returning false and filling in the message instead of
    // throwing; the statement then accepts new values.
    EXPECT_TRUE(insert.Bind(1).Bind(QStringLiteral("one")).TryRun(&error));
    EXPECT_FALSE(insert.Bind(1).Bind(QStringLiteral("again")).TryRun(&error));
    EXPECT_EQ(error, QStringLiteral("UNIQUE constraint failed: t.a"));
    EXPECT_TRUE(insert.Bind(2).Bind(QStringLiteral("two")).TryRun(&error));
    EXPECT_EQ(Count(), 2);
}

TEST_F(ToolkitTest, ExecRunsTheTextUpToItsFirstNul) {
    // Only the text before the embedded NUL runs, so the second insert never happens.
    Exec(db_, QStringLiteral("insert into t values (1, 'one');") + QChar(0) +
                  QStringLiteral("insert into t values (2, 'two');"));
    EXPECT_EQ(Count(), 1);
}

TEST_F(ToolkitTest, OnlyAnOwnFileIsCreatedWhenMissing) {
    const QString missing = dir_.filePath(QStringLiteral("missing.db"));
    // A connection in the default mode throws on a missing file and creates nothing; one in
    // OwnFile mode creates the file on first use.
    Connection catalogue;
    catalogue.SetDatabase(missing);
    EXPECT_THROW(catalogue.Connect(), DbError);
    EXPECT_FALSE(QFile::exists(missing));
    Connection own(Connection::OpenMode::OwnFile);
    own.SetDatabase(missing);
    Exec(own, QStringLiteral("create table x (y);"));
    EXPECT_TRUE(QFile::exists(missing));
}

} // namespace
