/*
 * Runs the query layer on a real SQLite file made fresh for each test. SetUp creates the tables
 * through the engine's C API, then points the connection at the file. Queries come from DBCrate,
 * which connects on first use; their text is built with Add, run with ExecSQL or Open, and walked
 * with First, Next and Eof, with every value read back as text. The tests pin down how values and
 * column names read, how positional parameters spread over a multi-statement script, how a failing
 * script stops and what it leaves of a transaction, and that large results come back whole.
 */
#include "database/uDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

namespace {

// A real database file in a temporary folder, made with the engine itself.
class DatabaseTest : public ::testing::Test {
protected:
    // The file is created here by sqlite3 directly, since the Connection refuses a file that does
    // not exist. The raw handle is closed before the Connection opens the file itself.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("arch.db"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        // The columns cover INTEGER, TEXT, REAL, NUMERIC and BLOB affinity so the tests can see
        // how each reads back as text.
        const char* schema = R"(
            CREATE TABLE organizations (id_org INTEGER, name_org TEXT, short_name_org TEXT, cd TEXT,
                                        city_org INTEGER, rating REAL);
            CREATE TABLE orginrazd (id_razd INTEGER, id_org INTEGER);
            CREATE TABLE tvCatalogORG (Name TEXT, Imag INTEGER, Kode INTEGER, stat INTEGER, v INTEGER, tag TEXT);
            CREATE TABLE jos_db2_dom_list (id INTEGER PRIMARY KEY, visibledom INTEGER, price NUMERIC);
            CREATE TABLE blobs (b BLOB, d REAL, n INTEGER);
        )";
        ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        conn_.SetDatabase(path_);
        conn_.SetProtocol(QStringLiteral("sqlite-3"));
    }

    // Runs a script for its effect; an engine error propagates as DbError.
    void Exec(const QString& script, const QVariantList& params = {}) {
        auto q = DBCrate(conn_);
        q->Add(script);
        q->ExecSQL(params);
    }

    // Every row of a SELECT, the fields of a row joined by '|'.
    QStringList Rows(const QString& select, const QVariantList& params = {}) {
        auto q = DBCrate(conn_);
        q->Add(select);
        q->Open(params);
        QStringList rows;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList fields;
            // NULL and an empty string both read as empty text, so the values 1, "x" and NULL join
            // to "1|x|".
            for (int i = 0; i < q->FieldCount(); ++i)
                fields << q->Field(i);
            rows << fields.join(QLatin1Char('|'));
        }
        q->Close();
        return rows;
    }

    QTemporaryDir dir_;
    QString path_;
    Connection conn_;
};

TEST_F(DatabaseTest, MissingFileIsAnErrorAndIsNotCreated) {
    // A fresh Connection pointed at a file that was never created.
    Connection c;
    c.SetDatabase(dir_.filePath(QStringLiteral("missing.db")));
    // Connecting fails, leaves the connection down and, unlike the raw open in SetUp, creates no
    // file; DBCrate fails the same way because it connects first.
    EXPECT_THROW(c.Connect(), DbError);
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("missing.db"))));
    EXPECT_THROW(DBCrate(c), DbError);
}

TEST_F(DatabaseTest, FileThatIsNoDatabaseIsAnError) {
    QFile f(dir_.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not a database file, and Connect must throw on them.
    f.write(QByteArray(4096, 'x'));
    f.close();
    Connection c;
    c.SetDatabase(f.fileName());
    EXPECT_THROW(c.Connect(), DbError);
    EXPECT_FALSE(c.Connected());
}

TEST_F(DatabaseTest, DBCrateConnectsOnFirstUseAndGivesAnEmptyText) {
    EXPECT_FALSE(conn_.Connected());
    // Add appends each piece as a new line, as the expected text shows; FieldByName matches "ONE"
    // against the column "one" regardless of case.
    auto q = DBCrate(conn_);
    EXPECT_TRUE(conn_.Connected());
    EXPECT_TRUE(q->Text().isEmpty());
    q->Add(QStringLiteral("select 1"));
    q->Add(QStringLiteral("as one;"));
    EXPECT_EQ(q->Text(), QStringLiteral("select 1\nas one;"));
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ONE")), QStringLiteral("1"));
}

TEST_F(DatabaseTest, EmptyResultIsAtEndRightAfterOpen) {
    auto q = DBCrate(conn_);
    q->Add(QStringLiteral("select * from organizations where cd = \"y\";"));
    q->Open();
    // With no matching rows, Eof is already true after Open and the column count still comes from
    // the statement. A field read by name gives empty text instead of throwing.
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_EQ(q->FieldCount(), 6);
    EXPECT_EQ(q->FieldByName(QStringLiteral("name_org")), QString());
}

TEST_F(DatabaseTest, ValuesReadAsText) {
    // Row 7 has a NULL short name and row 8 an empty one, and both must read as empty text; the
    // REAL 10.0 must keep its ".0".
    Exec(QStringLiteral("insert into organizations values (7, 'ООО «Сибирь»', NULL, 'y', 54, 2.5);\n"
                        "insert into organizations values (8, 'Второе', '', 'n', NULL, 10.0);"));
    auto q = DBCrate(conn_);
    q->Add(QStringLiteral("select * from organizations order by id_org;"));
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID_ORG")), QStringLiteral("7"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Name_Org")), QStringLiteral("ООО «Сибирь»"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("short_name_org")), QString());
    EXPECT_EQ(q->Field(2), QString());
    EXPECT_EQ(q->Field(5), QStringLiteral("2.5"));
    EXPECT_EQ(q->FieldName(4), QStringLiteral("city_org"));
    q->Next();
    EXPECT_EQ(q->Field(0), QStringLiteral("8"));
    EXPECT_EQ(q->Field(4), QString());
    EXPECT_EQ(q->Field(5), QStringLiteral("10.0"));
    q->Next();
    EXPECT_TRUE(q->Eof());
    // Next past the end is harmless and stays at Eof; First then rewinds to the first row.
    q->Next();
    EXPECT_TRUE(q->Eof());
    q->First();
    EXPECT_EQ(q->Field(0), QStringLiteral("7"));
    // An unknown column name throws DbError, and so does an index past the last column: 6 here,
    // where 0 to 5 are valid.
    EXPECT_THROW(q->FieldByName(QStringLiteral("nope")), DbError);
    EXPECT_THROW(q->Field(6), DbError);
}

// Integers are written out by Query itself; the digits must be the engine's own text of the value.
TEST_F(DatabaseTest, IntegersReadAsTheEnginesOwnDigits) {
    QVariantList values = {0,
                           1,
                           -1,
                           9,
                           10,
                           -10,
                           99,
                           100,
                           1000000007,
                           -2147483648LL,
                           4294967296LL,
                           std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min(),
                           std::numeric_limits<qint64>::min() + 1};
    // v runs 1, 10, up to 10^18 over 19 rounds. The step multiplies by 1 on the final increment,
    // so v never reaches 10^19, which would overflow qint64. For v = 10 a round adds 9, 10, 11 and
    // -10.
    for (qint64 v = 1, k = 0; k < 19; ++k, v *= (k < 19 ? 10 : 1)) // 10^18 is the last power that fits
        values << v - 1 << v << v + 1 << -v;
    // One multi-row insert with a "(?)" group per value: 14 fixed values plus 19 times 4 from the
    // loop, 90 in all.
    QString insert = QStringLiteral("insert into blobs (n) values (?)");
    for (qsizetype i = 1; i < values.size(); ++i)
        insert += QStringLiteral(", (?)");
    Exec(insert + QLatin1Char(';'), values);
    // The same values as the engine's text, beside them; a price stored as NUMERIC and an expression too.
    Exec(QStringLiteral("insert into jos_db2_dom_list (id, visibledom, price) values (5, 1, '1200');"));
    const QStringList rows = Rows(QStringLiteral("select n, cast(n as text) from blobs union all "
                                                 "select price, cast(price as text) from jos_db2_dom_list "
                                                 "union all select id * -3, cast(id * -3 as text) from "
                                                 "jos_db2_dom_list;"));
    ASSERT_EQ(rows.size(), values.size() + 2);
    for (const QString& row : rows) {
        const QStringList pair = row.split(QLatin1Char('|'));
        ASSERT_EQ(pair.size(), 2);
        // Each row holds the integer as Query read it and as the engine cast it to text; they must
        // match digit for digit, the qint64 minimum included.
        EXPECT_EQ(pair[0], pair[1]);
    }
}

TEST_F(DatabaseTest, ColumnNamesAreTheOnesTheEngineReports) {
    auto q = DBCrate(conn_);
    // The alias in the SQL is the name the query reports; count(*) over the empty table is one row
    // holding 0.
    q->Add(QStringLiteral("select count(*) as kol from organizations;"));
    q->Open();
    ASSERT_EQ(q->FieldCount(), 1);
    EXPECT_EQ(q->FieldName(0), QStringLiteral("kol"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("kol")), QStringLiteral("0"));
    EXPECT_EQ(q->RecordCount(), 1);
}

TEST_F(DatabaseTest, TwoStatementScriptRunsBothInOrder) {
    // The double-quoted "0" names no column, so the engine takes it as a string, which the INTEGER
    // column stores as 0. The delete then removes row '41' (v = 1), and the update sets v of '42'
    // to 1. The select names the table in other letter case and still finds it.
    Exec(QStringLiteral("insert into tvCatalogORG values ('41', 0, 0, 1, 1, '');\n"
                        "insert into tvCatalogORG values ('42', 0, 0, 2, \"0\", '');"));
    Exec(QStringLiteral("DELETE FROM tvCatalogORG WHERE v!=0;\nUPDATE tvCatalogORG SET v=1;"));
    EXPECT_EQ(Rows(QStringLiteral("select Name, v from tvcatalogorg")), QStringList{QStringLiteral("42|1")});
}

TEST_F(DatabaseTest, QuotedAndBareNumbersMeetAsNumbers) {
    // The ids are inserted as quoted strings but stored as integers under INTEGER affinity, so the
    // bare and double-quoted comparisons below match them as numbers.
    Exec(QStringLiteral("insert into organizations (id_org, name_org, cd) values ('5', 'Альфа', 'y');\n"
                        "insert into organizations (id_org, name_org, cd) values ('6', 'Бета', 'n');\n"
                        "INSERT INTO orginrazd (id_razd, id_org) VALUES (12, 5);\n"
                        "insert into jos_db2_dom_list (id, visibledom, price) values ('1', '1', '150');\n"
                        "insert into jos_db2_dom_list (id, visibledom, price) values ('2', '1', '90');"));
    EXPECT_EQ(Rows(QStringLiteral("select name_org from organizations where id_org = \"5\";")),
              QStringList{QStringLiteral("Альфа")});
    EXPECT_EQ(Rows(QStringLiteral("select name_org from organizations where id_org in "
                                  "(select id_org from orginrazd);")),
              QStringList{QStringLiteral("Альфа")});
    EXPECT_EQ(Rows(QStringLiteral("select name_org from organizations where cd = \"y\";")),
              QStringList{QStringLiteral("Альфа")});
    EXPECT_EQ(Rows(QStringLiteral("select id from jos_db2_dom_list where visibledom=1 and price >= 100")),
              QStringList{QStringLiteral("1")});
    // Prices compare as numbers, so 90 sorts before 150; compared as text, "150" would come first.
    EXPECT_EQ(Rows(QStringLiteral("select price from jos_db2_dom_list order by price asc")),
              (QStringList{QStringLiteral("90"), QStringLiteral("150")}));
}

TEST_F(DatabaseTest, TwoQueriesOpenAtOnceOnOneConnection) {
    Exec(QStringLiteral("insert into organizations (id_org) values (1);\n"
                        "insert into organizations (id_org) values (2);\n"
                        "insert into organizations (id_org) values (3);"));
    // The outer query keeps its result while other queries on the same connection read and write
    // in each round.
    auto outer = DBCrate(conn_);
    outer->Add(QStringLiteral("select id_org from organizations order by id_org"));
    outer->Open();
    int seen = 0;
    for (outer->First(); !outer->Eof(); outer->Next()) {
        auto probe = DBCrate(conn_);
        probe->Add(QStringLiteral("select count(*) as kol from orginrazd where id_org = ?"));
        // The outer value is bound as text. The count is 0 every time because the writer adds a
        // row only for the id just probed.
        probe->Open({outer->Field(0)});
        EXPECT_EQ(probe->Field(0), QStringLiteral("0"));
        auto writer = DBCrate(conn_);
        writer->Add(QStringLiteral("insert into orginrazd (id_razd, id_org) values (1, ?);"));
        writer->ExecSQL({outer->Field(0)});
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    // The inserts go to another table, so the outer result still has its three rows.
    EXPECT_EQ(outer->RecordCount(), 3);
    EXPECT_EQ(Rows(QStringLiteral("select id_org from orginrazd order by id_org")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

TEST_F(DatabaseTest, ParametersAreBoundInOrderAcrossStatements) {
    // Five values over two statements: the first insert takes 1 and the quote-laden string, the
    // second takes 2, NULL and 0.25. The string is stored as it stands because it is bound, not
    // spliced into the SQL.
    Exec(QStringLiteral("BEGIN;\n"
                        "insert into organizations (id_org, name_org) values (?, ?);\n"
                        "insert into organizations (id_org, name_org, rating) values (?, ?, ?);\n"
                        "COMMIT;"),
         {1, QStringLiteral("a\"b'; drop table orginrazd; --"), qlonglong(2), QVariant(), 0.25});
    EXPECT_EQ(Rows(QStringLiteral("select id_org, name_org, rating from organizations order by id_org")),
              (QStringList{QStringLiteral("1|a\"b'; drop table orginrazd; --|"), QStringLiteral("2||0.25")}));
    // An empty QVariant is bound as NULL.
    EXPECT_EQ(Rows(QStringLiteral("select typeof(name_org) from organizations where id_org = ?"), {2}),
              QStringList{QStringLiteral("null")});
    // An empty QString, by contrast, is bound as empty text, so typeof gives text and not null.
    Exec(QStringLiteral("update organizations set short_name_org = ? where id_org = 1;"), {QString()});
    EXPECT_EQ(Rows(QStringLiteral("select typeof(short_name_org) from organizations where id_org = 1")),
              QStringList{QStringLiteral("text")});

    // A QByteArray binds as a blob, a double as a real, and true as the integer 1.
    Exec(QStringLiteral("insert into blobs values (?, ?, ?);"), {QByteArray("\x01\x02", 2), 1.5, true});
    EXPECT_EQ(Rows(QStringLiteral("select typeof(b), hex(b), d, n from blobs")),
              QStringList{QStringLiteral("blob|0102|1.5|1")});
}

TEST_F(DatabaseTest, WrongNumberOfParametersIsAnError) {
    // Both too few and too many values throw.
    EXPECT_THROW(Exec(QStringLiteral("insert into orginrazd values (?, ?);"), {1}), DbError);
    EXPECT_THROW(Exec(QStringLiteral("insert into orginrazd values (?, ?);"), {1, 2, 3}), DbError);
    auto q = DBCrate(conn_);
    q->Add(QStringLiteral("select * from orginrazd where id_org = ?"));
    // Open with no value for its one placeholder throws and leaves the query inactive.
    EXPECT_THROW(q->Open(), DbError);
    EXPECT_FALSE(q->Active());
}

TEST_F(DatabaseTest, ScriptStopsAtItsFirstFailingStatement) {
    // The first insert runs and stays, since no transaction is open. The second fails to prepare,
    // so the third never runs, and the error text is the engine's own.
    try {
        Exec(QStringLiteral("insert into orginrazd values (1, 1);\n"
                            "insert into nope values (2, 2);\n"
                            "insert into orginrazd values (3, 3);"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "no such table: nope");
    }
    EXPECT_EQ(Rows(QStringLiteral("select id_razd from orginrazd")), QStringList{QStringLiteral("1")});
}

TEST_F(DatabaseTest, ScriptFailingAfterItsBeginIsRolledBack) {
    Exec(QStringLiteral("insert into orginrazd values (1, 1);\n"
                        "insert into jos_db2_dom_list (id) values (1);"));
    // Both scripts open a transaction, delete the existing row and insert another before failing.
    // One fails at prepare time on an unknown column, the other at run time on the duplicate
    // primary key 1. Each time the transaction must be rolled back, leaving the original row and
    // autocommit back on.
    const QString scripts[] = {
        // fails when prepared
        QStringLiteral("BEGIN;\nDELETE FROM orginrazd;\ninsert into orginrazd values (2, 2);\n"
                       "insert into orginrazd (missing_column) values (3);\nCOMMIT;"),
        // fails when run
        QStringLiteral("BEGIN TRANSACTION;\nDELETE FROM orginrazd;\ninsert into orginrazd values (2, 2);\n"
                       "insert into jos_db2_dom_list (id) values (1);\nCOMMIT;"),
    };
    for (const QString& script : scripts) {
        EXPECT_THROW(Exec(script), DbError) << script.toStdString();
        EXPECT_NE(sqlite3_get_autocommit(conn_.Handle()), 0) << "a transaction stayed open";
        EXPECT_EQ(Rows(QStringLiteral("select id_razd from orginrazd")), QStringList{QStringLiteral("1")});
    }
    // A new BEGIN would fail if a transaction had stayed open, so this also shows that none did.
    Exec(QStringLiteral("BEGIN;\ninsert into orginrazd values (4, 4);\nCOMMIT;"));
    EXPECT_EQ(Rows(QStringLiteral("select id_razd from orginrazd order by 1")),
              (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
}

TEST_F(DatabaseTest, FailedScriptLeavesATransactionItDidNotBeginAlone) {
    // This script begins a transaction and leaves it open.
    Exec(QStringLiteral("BEGIN;\ninsert into orginrazd values (1, 1);"));
    // The failing script did not begin the open transaction, so it does not roll it back. Its
    // first insert stays in that transaction and is committed with row 1 by the COMMIT below.
    EXPECT_THROW(Exec(QStringLiteral("insert into orginrazd values (2, 2);\ninsert into nope values (1);")),
                 DbError);
    EXPECT_EQ(sqlite3_get_autocommit(conn_.Handle()), 0);
    Exec(QStringLiteral("COMMIT;"));
    EXPECT_EQ(Rows(QStringLiteral("select id_razd from orginrazd order by 1")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(DatabaseTest, ScriptFailingAfterItsCommitKeepsTheCommittedBatch) {
    // The failure comes after COMMIT, so row 1 is already committed and stays.
    EXPECT_THROW(Exec(QStringLiteral("BEGIN;\ninsert into orginrazd values (1, 1);\nCOMMIT;\n"
                                     "insert into nope values (1);")),
                 DbError);
    EXPECT_EQ(Rows(QStringLiteral("select id_razd from orginrazd")), QStringList{QStringLiteral("1")});
}

TEST_F(DatabaseTest, EngineErrorsCarryTheEngineMessage) {
    auto q = DBCrate(conn_);
    q->Add(QStringLiteral("select * from nope;"));
    try {
        q->Open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "no such table: nope");
    }
    // A failed Open leaves the query inactive and at Eof; Clear then empties its text so it can be
    // reused.
    EXPECT_FALSE(q->Active());
    EXPECT_TRUE(q->Eof());
    q->Clear();
    q->Add(QStringLiteral("selec 1;"));
    try {
        q->Open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "near \"selec\": syntax error");
    }
}

TEST_F(DatabaseTest, OneQueryRunsSeveralSelectsInARow) {
    auto q = DBCrate(conn_);
    q->Add(QStringLiteral("select count(*) as kol from organizations;"));
    q->Open();
    EXPECT_EQ(q->Field(0), QStringLiteral("0"));
    q->Close();
    // Close drops the result, so the record count reads 0, but the text stays until Clear.
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_EQ(q->Text(), QStringLiteral("select count(*) as kol from organizations;"));
    q->Clear();
    q->Add(QStringLiteral("select 'x' as a, 'y' as b;"));
    q->Open();
    EXPECT_EQ(q->FieldCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("B")), QStringLiteral("y"));
}

TEST_F(DatabaseTest, ReadOnlyFlagIsOnlyRecorded) {
    // The read-only flag is stored and reported, but writes still succeed.
    conn_.SetReadOnly(true);
    EXPECT_TRUE(conn_.ReadOnly());
    Exec(QStringLiteral("insert into orginrazd values (1, 1);"));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from orginrazd")), QStringList{QStringLiteral("1")});
}

TEST_F(DatabaseTest, ManyRowsAndLargeValuesReadBackWhole) {
    // Enough rows to fill several of the blocks that hold a result, and values larger than any block.
    Exec(QStringLiteral("insert into organizations (id_org, name_org, short_name_org) select value, "
                        "printf('Фирма %d', value), CASE WHEN value % 1000 = 0 THEN "
                        "replace(hex(zeroblob(1500000 + value)), '00', 'я') END from (with recursive "
                        "s(value) as (select 1 union all select value + 1 from s where value < 20000) "
                        "select value from s);"));
    auto q = DBCrate(conn_);
    q->Add(QStringLiteral("select id_org, name_org, short_name_org, cd from organizations order by id_org;"));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 20000);
    int row = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        ++row;
        ASSERT_EQ(q->Field(0), QString::number(row));
        ASSERT_EQ(q->FieldByName(QStringLiteral("name_org")), QStringLiteral("Фирма %1").arg(row));
        const QString big = q->Field(2);
        if (row % 1000 == 0)
            ASSERT_EQ(big, QString(1500000 + row, QChar(u'я'))) << row;
        else
            ASSERT_TRUE(big.isEmpty()) << row;
        // cd was never set, so it is NULL and reads as empty text.
        ASSERT_EQ(q->Field(3), QString());
    }
    EXPECT_EQ(row, 20000);
    // First after the full scan returns to row 1.
    q->First();
    EXPECT_EQ(q->Field(1), QStringLiteral("Фирма 1"));
}

} // namespace
