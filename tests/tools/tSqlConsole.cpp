// The SQL console without its window: type classes, printed results, errors, interruption and the
// worker thread.
#include "ToolsDb.h"

#include "tools/uSqlConsole.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Runs text on a console of its own over the database.
SqlResult RunText(ToolsDb& db, const QString& text, qint64 maxShownRows = 100000) {
    // Each call builds and opens a console of its own, so no connection or transaction carries
    // over from one run to the next. maxShownRows caps the printed rows; the default of 100000 is
    // above any result here, and only the long-result test passes a small cap.
    SqlConsole console(maxShownRows);
    console.Open(db.Path());
    return console.Run(text);
}

// Returns the DbError message of a failing run, or "no error" when Run returns normally. A missing
// failure then shows as a plain mismatch in EXPECT_EQ instead of an uncaught exception.
QString RunError(SqlConsole& console, const QString& text) {
    try {
        console.Run(text);
    } catch (const DbError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no error");
}

// A query that takes far longer than any test waits.
const QString kEndless =
    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n;");

} // namespace

TEST(SqlConsole, TypeClassComesFromTheFirstMatchingWordOfTheDeclaredType) {
    struct Case {
        const char* declared;
        const char* lowered;
        const char* typeClass;
        int size;
    };
    // The size comes from the number in parentheses: "VARCHAR(50)" gives 50, and bare "char" gives
    // 0. TEXT, NUMERIC and the empty type all fall back to ftString. The last row holds both
    // "integer" and "date" and expects ftInteger, which pins the order in which the words are
    // tried.
    const Case cases[] = {
        {"INTEGER", "integer", "ftInteger", 0},
        {"double precision", "double precision", "ftFloat", 0},
        {"DATETIME", "datetime", "ftDateTime", 0},
        {"VARCHAR(50)", "varchar(50)", "ftString", 50},
        {"char", "char", "ftString", 0},
        {"CLOB", "clob", "ftMemo", 0},
        {"BLOB", "blob", "ftBlob", 0},
        {"TEXT", "text", "ftString", 0},
        {"NUMERIC", "numeric", "ftString", 0},
        {"", "", "ftString", 0},
        {"integer date", "integer date", "ftInteger", 0}, // integer is tested first
    };
    for (const Case& c : cases) {
        // Tags any failure with the declared type; otherwise the loop gives no hint of which case
        // failed.
        SCOPED_TRACE(c.declared);
        const SqlColumn col = SqlColumnFor(QStringLiteral("x"), QString::fromLatin1(c.declared));
        EXPECT_EQ(col.declType, QString::fromLatin1(c.lowered));
        EXPECT_EQ(col.typeClass, QString::fromLatin1(c.typeClass));
        EXPECT_EQ(col.size, c.size);
    }
}

TEST(SqlConsole, SelectPrintsTheHeaderAndOneLinePerRow) {
    ToolsDb db;
    db.Org(7, QStringLiteral("Кровля"));
    db.Org(9, QStringLiteral("Кирпич"));
    const SqlResult r = RunText(db, QStringLiteral("select id_org, name_org from organizations"));
    // Each header cell is name:declType:class:size, and each cell, header or value, ends with " |
    // ". Lines are joined by '\n', and no newline follows the last row.
    EXPECT_EQ(r.text, QStringLiteral("id_org:integer:ftInteger:0 | name_org:text:ftString:0 | \n"
                                     "7 | Кровля | \n"
                                     "9 | Кирпич | "));
    // rows counts what the statement produced and shown counts what was printed; they match while
    // rows stay under the cap.
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.shown, 2);
}

TEST(SqlConsole, HeaderKeepsPercentSignsOfColumnNames) {
    ToolsDb db;
    db.Org(7, QStringLiteral("Кровля 3"));
    // An expression's column name is its text, LIKE patterns and all.
    const SqlResult r = RunText(db, QStringLiteral("select name_org like '%3%' from organizations"));
    // An expression has no declared type, so that part is empty (hence "::") and the class falls
    // back to ftString. The value is 1 because 'Кровля 3' matches the pattern.
    EXPECT_EQ(r.text, QStringLiteral("name_org like '%3%'::ftString:0 | \n1 | "));
}

TEST(SqlConsole, ValuesArePrintedByTheirClass) {
    ToolsDb db;
    db.Exec(QStringLiteral("CREATE TABLE t (i INTEGER, d DOUBLE, s VARCHAR(20), b BLOB, dt DATETIME);"
                           "INSERT INTO t VALUES (NULL, 2.5, NULL, x'00ff1a', '2024-03-05 10:20:30');"
                           "INSERT INTO t VALUES (-3, NULL, 'текст', NULL, 'не дата');"));
    const QLocale host = QLocale::system();
    // Dates are printed in the host's short date format, so the expected text is built from the
    // system locale. Only the date and its trailing space are compared, through startsWith.
    const QString when = host.toString(QDate(2024, 3, 5), QLocale::ShortFormat) + QLatin1Char(' ');
    const SqlResult r = RunText(db, QStringLiteral("select * from t"));
    const QStringList lines = r.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0],
              QStringLiteral("i:integer:ftInteger:0 | d:double:ftFloat:0 | s:varchar(20):ftString:20 | "
                             "b:blob:ftBlob:0 | dt:datetime:ftDateTime:0 | "));
    // The NULL integer prints as nothing, so the line starts with " | ". The double prints in host
    // notation, the NULL varchar prints empty, and the blob prints as the hex of its bytes.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" | ") + host.toString(2.5) +
                                    QStringLiteral(" |  | 00ff1a | ") + when))
        << lines[1].toStdString();
    // 'не дата' is no date, and it comes out exactly as stored.
    EXPECT_EQ(lines[2], QStringLiteral("-3 |  | текст |  | не дата | "));
}

TEST(SqlConsole, StatementWithoutRowsPrintsAnEmptyHeaderAndCountsItsChanges) {
    ToolsDb db;
    db.Org(1, QStringLiteral("a"), {{QStringLiteral("cd"), QStringLiteral("n")}});
    db.Org(2, QStringLiteral("b"), {{QStringLiteral("cd"), QStringLiteral("n")}});
    // "y" in double quotes names no column, so SQLite takes it as a string literal; the count at
    // the end confirms that 'y' was stored.
    const SqlResult r = RunText(db, QStringLiteral("update organizations set cd = \"y\";"));
    EXPECT_TRUE(r.columns.isEmpty());
    // A statement without result columns prints no header line at all, while changes still reports
    // the 2 updated rows.
    EXPECT_EQ(r.text, QString());
    EXPECT_EQ(r.changes, 2);
    EXPECT_EQ(db.Value(QStringLiteral("select count(*) from organizations where cd = 'y'")),
              QStringLiteral("2"));
}

TEST(SqlConsole, SeveralStatementsRunInTurnAndTheLastOnesRowsArePrinted) {
    ToolsDb db;
    const SqlResult r =
        RunText(db, QStringLiteral("insert into organizations (id_org, name_org) values (1, 'a');\n"
                                   "select id_org from organizations; -- the rows of this one\n"
                                   "select count(*) as n from organizations;\n  -- a comment\n ;"));
    // The printed rows are the count's, the last statement to return rows. The trailing comment
    // and the lone ';' after it leave the result alone. The alias n has no declared type.
    EXPECT_EQ(r.text, QStringLiteral("n::ftString:0 | \n1 | "));
    // A statement whose table an earlier statement of the same text creates.
    const SqlResult created =
        RunText(db, QStringLiteral("create table z (a integer); insert into z values (4); select a from z;"));
    // Passes only if each statement is prepared after the ones before it have run, since z does
    // not exist until the first one does.
    EXPECT_EQ(created.text, QStringLiteral("a:integer:ftInteger:0 | \n4 | "));
}

TEST(SqlConsole, ErrorsCarryTheDatabasesMessageAndUndoTheTextsOwnTransaction) {
    ToolsDb db;
    SqlConsole console;
    console.Open(db.Path());
    EXPECT_EQ(RunError(console, QStringLiteral("selec * from organizations")),
              QStringLiteral("near \"selec\": syntax error"));
    EXPECT_EQ(RunError(console, QStringLiteral("select * from nosuch")),
              QStringLiteral("no such table: nosuch"));
    EXPECT_EQ(RunError(console, QStringLiteral("BEGIN; insert into organizations (id_org) values (5); "
                                               "insert into nosuch values (1); COMMIT;")),
              QStringLiteral("no such table: nosuch"));
    // The insert of id 5 is gone, so the failure rolled back the transaction that the text's own
    // BEGIN opened.
    EXPECT_EQ(db.Value(QStringLiteral("select count(*) from organizations")), QStringLiteral("0"));
    // The main connection can write again: the console holds no transaction.
    db.Org(1, QStringLiteral("a"));
    EXPECT_EQ(
        RunText(db, QStringLiteral("select name_org from organizations")).text.section(QLatin1Char('\n'), 1),
        QStringLiteral("a | "));
}

TEST(SqlConsole, FileThatCannotBeOpenedFailsEveryRunWithItsMessage) {
    ToolsDb db;
    const QString missing = db.Folder() + QStringLiteral("nosuch/arch.db");
    SqlConsole console;
    // Open does not throw on a path whose folder does not exist; the failure surfaces only as
    // IsOpen being false.
    console.Open(missing);
    EXPECT_FALSE(console.IsOpen());
    // Two runs show that the open error is raised again on every Run, with the path appended,
    // rather than reported once.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RunError(console, QStringLiteral("select 1")),
                  QStringLiteral("unable to open database file: ") + missing);
}

TEST(SqlConsole, LongResultPrintsItsFirstRowsAndSaysHowManyWereLeftOut) {
    ToolsDb db;
    const SqlResult r =
        RunText(db,
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 10) SELECT i FROM n"),
                3);
    EXPECT_EQ(r.rows, 10);
    EXPECT_EQ(r.shown, 3);
    // With a cap of 3 and 10 rows, the first 3 are printed, then a closing line with 10 - 3 = 7
    // left out and "first 3 of 10". rows is still 10, so the statement ran to its end.
    EXPECT_EQ(r.text, QStringLiteral("i::ftString:0 | \n1 | \n2 | \n3 | \n"
                                     "... не показано строк: 7 (выведены первые 3 из 10)"));
}

TEST(SqlConsole, WritesOfTheConsoleAreSeenByTheMainConnection) {
    ToolsDb db;
    db.Org(1, QStringLiteral("a"));
    EXPECT_EQ(db.Value(QStringLiteral("select name_org from organizations")), QStringLiteral("a"));
    SqlConsole console;
    console.Open(db.Path());
    console.Run(QStringLiteral("update organizations set name_org = 'b';"));
    // The main connection sees the change as soon as Run returns, so the console's write is
    // already committed.
    EXPECT_EQ(db.Value(QStringLiteral("select name_org from organizations")), QStringLiteral("b"));
    console.Run(QStringLiteral("DELETE FROM organizations;"));
    EXPECT_EQ(db.Value(QStringLiteral("select count(*) from organizations")), QStringLiteral("0"));
}

TEST(SqlRunner, RunsOnAWorkerAndStopInterruptsALongQuery) {
    ToolsDb db;
    SqlConsole console;
    console.Open(db.Path());
    SqlRunner runner(console);
    QList<SqlOutcome> ends;
    // Finished reaches this thread only through its event loop, so the waits below pump events for
    // the lambda to run.
    QObject::connect(&runner, &SqlRunner::Finished, [&](const SqlOutcome& o) { ends.append(o); });
    auto waitEnd = [&] {
        QDeadlineTimer deadline(20000);
        while (ends.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    ASSERT_TRUE(runner.Start(QStringLiteral("select 41 + 1 as x")));
    // A second Start while a run is under way is refused, not queued.
    EXPECT_FALSE(runner.Start(QStringLiteral("select 1"))) << "one run at a time";
    waitEnd();
    ASSERT_EQ(ends.size(), 1);
    EXPECT_TRUE(ends[0].ok);
    EXPECT_EQ(ends[0].result.text, QStringLiteral("x::ftString:0 | \n42 | "));
    EXPECT_FALSE(runner.Busy());

    ends.clear();
    ASSERT_TRUE(runner.Start(kEndless));
    QElapsedTimer waited;
    waited.start();
    // Gives the worker time to get the endless query under way, so that Stop meets a running
    // statement rather than one not yet begun.
    while (waited.elapsed() < 200) // the query is under way on the worker; this thread goes on
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(runner.Busy());
    runner.Stop();
    waitEnd();
    ASSERT_EQ(ends.size(), 1);
    EXPECT_FALSE(ends[0].ok);
    // An interrupted run still reports its end, with ok false and SQLite's "interrupted" as the
    // error.
    EXPECT_EQ(ends[0].error, QStringLiteral("interrupted"));

    // The console is usable after the interruption.
    ends.clear();
    // The same console runs a new text after the interruption.
    ASSERT_TRUE(runner.Start(QStringLiteral("select 1 as one")));
    waitEnd();
    ASSERT_EQ(ends.size(), 1);
    EXPECT_TRUE(ends[0].ok);

    // Cancel waits for the run and drops its end.
    ends.clear();
    ASSERT_TRUE(runner.Start(kEndless));
    runner.Cancel();
    // Cancel returns only once the run is over; Busy is already false here.
    EXPECT_FALSE(runner.Busy());
    QCoreApplication::processEvents();
    // Even after events are pumped, no Finished arrives, so Cancel drops the end of the run it
    // waited for.
    EXPECT_TRUE(ends.isEmpty());
}

TEST(SqlRunner, StopAlsoEndsTheWaitForALockedDatabase) {
    ToolsDb db;
    db.Org(1, QStringLiteral("a"));
    // The main connection holds a write lock; the console's write waits for it.
    db.Exec(QStringLiteral("BEGIN IMMEDIATE;"));
    SqlConsole console;
    console.Open(db.Path());
    SqlRunner runner(console);
    QList<SqlOutcome> ends;
    QObject::connect(&runner, &SqlRunner::Finished, [&](const SqlOutcome& o) { ends.append(o); });
    ASSERT_TRUE(runner.Start(QStringLiteral("DELETE FROM organizations;")));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    runner.Stop();
    // Waiting less than the lock timeout shows that the end came from Stop and not from the wait
    // running out.
    QDeadlineTimer deadline(4000); // well before the 5 s a locked database is waited for
    while (ends.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_FALSE(ends[0].ok);
    db.Exec(QStringLiteral("ROLLBACK;"));
    // After the main connection's ROLLBACK the row is still there, so the interrupted DELETE never
    // took effect.
    EXPECT_EQ(db.Value(QStringLiteral("select count(*) from organizations")), QStringLiteral("1"));
}

TEST(SqlRunner, TextWithANullCharacterEnds) {
    ToolsDb db;
    SqlConsole console;
    console.Open(db.Path());
    SqlRunner runner(console);
    QList<SqlOutcome> ends;
    QObject::connect(&runner, &SqlRunner::Finished, [&](const SqlOutcome& o) { ends.append(o); });
    // Pasted text may hold a NUL character; the engine reads no further than it.
    ASSERT_TRUE(runner.Start(QStringLiteral("select 1 as a;") + QChar(0) + QStringLiteral("select 2 as b;")));
    QDeadlineTimer deadline(5000);
    while (ends.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (ends.isEmpty()) {
        // Cancels before failing, so no run is left going on the worker when runner and console go
        // out of scope.
        runner.Cancel();
        FAIL() << "the run did not end";
    }
    ASSERT_EQ(ends.size(), 1);
    EXPECT_TRUE(ends[0].ok) << ends[0].error.toStdString();
    EXPECT_EQ(ends[0].result.text, QStringLiteral("a::ftString:0 | \n1 | "));
}
