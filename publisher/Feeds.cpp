/*
 * Builds the body of an update feed from an SQLite database opened read-only. RecogniseFeed picks
 * the feed and its value from the request parameters. FeedSource::Body opens the database for each
 * call and writes items of named fields through FeedWriter, then encodes the text as windows-1251.
 * The organisations and articles feeds honour the client's value; the real-estate and
 * new-buildings feeds send their whole table in rowid order. Every SQLite failure throws
 * FeedError, and unique_ptr deleters close the connection and finalize the statements on every
 * path.
 */
#include "Feeds.h"

#include <QStringList>
#include <memory>
#include <sqlite3.h>

#include "util/uCodePage.h"

namespace publisher {
namespace {

// The text of one feed body.
class FeedWriter {
public:
    // Reserves 64 Ki characters up front; the header carries the feed's enumerator as a plain
    // integer.
    explicit FeedWriter(Feed feed) {
        text_.reserve(1 << 16);
        text_ +=
            QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<update feed=\"%1\">\r\n")
                .arg(static_cast<int>(feed));
    }
    void BeginItem() { text_ += QLatin1String("<item>\r\n"); }
    // The value is decoded from UTF-8 and written unescaped. Guard then scans only the value, from
    // start, not the tags around it.
    void Field(QLatin1StringView name, const unsigned char* utf8, int bytes) {
        text_ += QLatin1String("<el name=\"");
        text_ += name;
        text_ += QLatin1String("\">");
        const qsizetype start = text_.size();
        text_ += QString::fromUtf8(reinterpret_cast<const char*>(utf8), bytes);
        Guard(start);
        text_ += QLatin1String("</el>\r\n");
    }
    void EndItem() { text_ += QLatin1String("</item>\r\n"); }
    QByteArray Finish() {
        text_ += QLatin1String("</update>\r\n");
        return cp1251::Encode(text_);
    }

private:
    // The reader ends a value at the first "</el>" and an item at the first "</item>" and decodes
    // nothing, so a value can hold neither: a blank after the "</" keeps the rest of the feed readable.
    void Guard(qsizetype start) {
        // Each closing tag is searched from the value's start. In "a</el>b" a blank goes after
        // "</", giving "a</ el>b", and the search resumes past the tag plus the inserted blank.
        for (const QLatin1StringView closing : {QLatin1StringView("</el>"), QLatin1StringView("</item>")}) {
            qsizetype at = start;
            while ((at = text_.indexOf(closing, at)) >= 0) {
                text_.insert(at + 2, QLatin1Char(' '));
                at += closing.size() + 1;
            }
        }
    }

    QString text_;
};

// Deleters for the handles; each is wrapped straight after creation so that a throw releases it.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// sqlite3_open_v2 may return a handle even when it fails, so it is wrapped before the check. Then
// the throw closes it, and its message is read while it is still open.
Db Open(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK)
        throw FeedError("cannot open " + path.toStdString() + ": " +
                        (raw ? sqlite3_errmsg(raw) : "no memory"));
    return db;
}

// Only the first statement of sql is compiled; its tail is not asked for.
Stmt Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw FeedError(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    return Stmt(raw);
}

// True for each row and false once the statement is done; any other result code throws with the
// connection's message.
bool Step(sqlite3* db, sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw FeedError(sqlite3_errmsg(db));
}

// A request value as a number; nothing for "-1" (everything wanted) and for text that is no number.
std::optional<qint64> Threshold(const QString& value) {
    // Surrounding blanks are trimmed, so " 42 " gives 42.
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (!ok || n == -1)
        return std::nullopt;
    return n;
}

// Every row of the statement as one item, columns in the given order, NULL columns left out.
void WriteRows(sqlite3* db, sqlite3_stmt* stmt, FeedWriter& out) {
    // The column names are copied once, before stepping, and reused for every row.
    const int count = sqlite3_column_count(stmt);
    std::vector<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(sqlite3_column_name(stmt, i));
    while (Step(db, stmt)) {
        out.BeginItem();
        for (int i = 0; i < count; ++i) {
            // NULL columns are left out of the item. Other columns are sent as SQLite's text form
            // of the value, so an integer 5 becomes "5".
            if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
                continue;
            const unsigned char* text = sqlite3_column_text(stmt, i);
            out.Field(QLatin1StringView(names[i]), text, sqlite3_column_bytes(stmt, i));
        }
        out.EndItem();
    }
}

QStringList TableColumns(sqlite3* db, const QString& table) {
    const Stmt info = Prepare(db, ("PRAGMA table_info(" + table.toStdString() + ")").c_str());
    QStringList columns;
    while (Step(db, info.get()))
        columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
    if (columns.isEmpty())
        throw FeedError("no table " + table.toStdString());
    return columns;
}

// Every row of a table in stored order. The catalogue's import acts on a field only after some others:
// section links need the organisation's number first and the banner download its flag, so those lead.
void WriteTable(sqlite3* db, const QString& table, const QStringList& leading, FeedWriter& out) {
    // Leading names move to the front in the order given, and names the table lacks are skipped.
    // For organisations this gives id_org, baner_org, name_org, short_name_org and so on, each
    // double-quoted in the SELECT.
    QStringList columns = TableColumns(db, table);
    QStringList ordered;
    for (const QString& c : leading) {
        const qsizetype at = columns.indexOf(c);
        if (at >= 0)
            ordered << columns.takeAt(at);
    }
    ordered << columns;
    QStringList quoted;
    for (const QString& c : ordered)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    const QByteArray sql = QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                               .arg(quoted.join(QStringLiteral(", ")), table)
                               .toUtf8();
    const Stmt rows = Prepare(db, sql.constData());
    WriteRows(db, rows.get(), out);
}

void Organizations(sqlite3* db, const QString& value, FeedWriter& out) {
    // Without a usable value the whole table is sent. With one, only the newest non-NULL dateupd
    // is checked: if it is not above the value nothing is sent, otherwise every row is sent. A
    // stored 1700 against "1700" sends nothing; against "1699" it sends the full table.
    if (const auto since = Threshold(value)) {
        // The client keeps the newest dateupd it received and sends it back; nothing is newer, nothing sent.
        const Stmt newest =
            Prepare(db, "SELECT dateupd FROM organizations WHERE dateupd IS NOT NULL ORDER BY dateupd DESC "
                        "LIMIT 1");
        // No row has a dateupd, so the body holds only the header and the closing tag.
        if (!Step(db, newest.get()))
            return;
        const bool isNumber = sqlite3_column_type(newest.get(), 0) == SQLITE_INTEGER ||
                              sqlite3_column_type(newest.get(), 0) == SQLITE_FLOAT;
        // A numeric dateupd is compared as a number. A text one is compared as a string with the
        // trimmed value, so the order is character by character.
        if (isNumber
                ? sqlite3_column_int64(newest.get(), 0) <= *since
                : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(newest.get(), 0))) <=
                      value.trimmed())
            return;
    }
    WriteTable(db, QStringLiteral("organizations"), {QStringLiteral("id_org"), QStringLiteral("baner_org")},
               out);
}

void Articles(sqlite3* db, const QString& value, FeedWriter& out) {
    // The value is bound as a parameter, never spliced into the SQL. "-1" or a value that is no
    // number leaves out the WHERE clause and sends every row, ordered by id.
    const auto above = Threshold(value);
    const std::string sql = std::string("SELECT id, sname, spath, sfile FROM ") + ArticlesTable() +
                            (above ? " WHERE id > ?" : "") + " ORDER BY id";
    const Stmt rows = Prepare(db, sql.c_str());
    if (above)
        sqlite3_bind_int64(rows.get(), 1, *above);
    WriteRows(db, rows.get(), out);
}

} // namespace

// The checks run in a fixed order and the first one wins, so a request with both dateupd and
// tablenov gets the organisations feed. The articles value comes from updid, and a missing updid
// yields an empty value that Threshold rejects, so every article is sent.
std::optional<FeedRequest> RecogniseFeed(const QMap<QString, QString>& params) {
    if (params.contains(QStringLiteral("dateupd")))
        return FeedRequest{Feed::Organizations, params.value(QStringLiteral("dateupd"))};
    if (params.contains(QStringLiteral("tablenedv")))
        return FeedRequest{Feed::RealEstate, {}};
    if (params.contains(QStringLiteral("tablestat")))
        return FeedRequest{Feed::Articles, params.value(QStringLiteral("updid"))};
    if (params.contains(QStringLiteral("tablenov")))
        return FeedRequest{Feed::NewBuildings, {}};
    return std::nullopt;
}

// The database is opened for each call and closed on return or throw. A FeedError thrown while
// writing means no body is returned at all.
QByteArray FeedSource::Body(const FeedRequest& request) const {
    const Db db = Open(path_);
    FeedWriter out(request.feed);
    switch (request.feed) {
    case Feed::Organizations:
        Organizations(db.get(), request.value, out);
        break;
    case Feed::RealEstate:
        WriteTable(db.get(), QStringLiteral("jos_db2_dom_list"), {}, out);
        break;
    case Feed::Articles:
        Articles(db.get(), request.value, out);
        break;
    case Feed::NewBuildings:
        WriteTable(db.get(), QStringLiteral("tNovdomlist"), {}, out);
        break;
    }
    return out.Finish();
}

} // namespace publisher
