#include "Feeds.h"

#include <QStringList>
#include <cstring>
#include <memory>
#include <sqlite3.h>

#include "util/uCodePage.h"

namespace publisher {
namespace {

// The bytes of one feed body, written straight in Windows-1251 from the engine's UTF-8.
class FeedWriter {
public:
    explicit FeedWriter(Feed feed) {
        out_.reserve(1 << 16);
        out_ += "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<update feed=\"";
        out_ += QByteArray::number(static_cast<int>(feed));
        out_ += "\">\r\n";
    }
    void BeginItem() { out_ += "<item>\r\n"; }
    // Column names are ASCII.
    void Field(const QByteArray& name, const unsigned char* utf8, int bytes) {
        out_ += "<el name=\"";
        out_ += name;
        out_ += "\">";
        const qsizetype start = out_.size();
        AppendCp1251(utf8, bytes);
        Guard(start);
        out_ += "</el>\r\n";
    }
    void EndItem() { out_ += "</item>\r\n"; }
    QByteArray Finish() {
        out_ += "</update>\r\n";
        return std::move(out_);
    }

private:
    // ASCII as it is; other characters through the code page ('?' for those it lacks).
    void AppendCp1251(const unsigned char* s, int n) {
        int i = 0;
        while (i < n) {
            int run = i;
            while (run < n && s[run] < 0x80)
                ++run;
            if (run > i) {
                out_.append(reinterpret_cast<const char*>(s + i), run - i);
                i = run;
                continue;
            }
            char32_t code = 0;
            int length = 0;
            if ((s[i] & 0xE0) == 0xC0) {
                code = s[i] & 0x1F;
                length = 2;
            } else if ((s[i] & 0xF0) == 0xE0) {
                code = s[i] & 0x0F;
                length = 3;
            } else if ((s[i] & 0xF8) == 0xF0) {
                code = s[i] & 0x07;
                length = 4;
            }
            bool valid = length > 0 && i + length <= n;
            for (int k = 1; valid && k < length; ++k) {
                valid = (s[i + k] & 0xC0) == 0x80;
                code = (code << 6) | (s[i + k] & 0x3F);
            }
            unsigned char b = '?';
            if (valid && code <= 0xFFFF)
                cp1251::EncodeChar(QChar(static_cast<char16_t>(code)), &b);
            out_.append(static_cast<char>(b));
            i += valid ? length : 1;
        }
    }

    // The reader ends a value at the first "</el>" and an item at the first "</item>" and decodes
    // nothing, so a value can hold neither: a blank after the "</" keeps the rest of the feed readable.
    void Guard(qsizetype start) {
        if (out_.indexOf("</", start) < 0)
            return;
        for (const char* closing : {"</el>", "</item>"}) {
            const qsizetype size = static_cast<qsizetype>(std::strlen(closing));
            qsizetype at = start;
            while ((at = out_.indexOf(closing, at)) >= 0) {
                out_.insert(at + 2, ' ');
                at += size + 1;
            }
        }
    }

    QByteArray out_;
};

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

Db Open(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK)
        throw FeedError("cannot open " + path.toStdString() + ": " +
                        (raw ? sqlite3_errmsg(raw) : "no memory"));
    return db;
}

Stmt Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw FeedError(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    return Stmt(raw);
}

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
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (!ok || n == -1)
        return std::nullopt;
    return n;
}

// Every row of the statement as one item, columns in the given order, NULL columns left out.
void WriteRows(sqlite3* db, sqlite3_stmt* stmt, FeedWriter& out) {
    const int count = sqlite3_column_count(stmt);
    std::vector<QByteArray> names; // column names are ASCII
    for (int i = 0; i < count; ++i)
        names.emplace_back(sqlite3_column_name(stmt, i));
    while (Step(db, stmt)) {
        out.BeginItem();
        for (int i = 0; i < count; ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
                continue;
            const unsigned char* text = sqlite3_column_text(stmt, i);
            out.Field(names[i], text, sqlite3_column_bytes(stmt, i));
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
void WriteTable(sqlite3* db, const QString& table, const QStringList& leading, FeedWriter& out,
                const QString& where = QString()) {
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
    const QByteArray sql = QStringLiteral("SELECT %1 FROM \"%2\"%3 ORDER BY rowid")
                               .arg(quoted.join(QStringLiteral(", ")), table,
                                    where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
                               .toUtf8();
    const Stmt rows = Prepare(db, sql.constData());
    WriteRows(db, rows.get(), out);
}

// Organisations the catalogue shows: it lowers the case of the flag before testing it.
const char* kPublished = "lower(cd) = 'y'";

// The first column of the query's first row as text, the way the client reads a number back; nothing
// for no row or NULL.
std::optional<QString> Newest(sqlite3* db, const char* sql) {
    const Stmt newest = Prepare(db, sql);
    if (!Step(db, newest.get()) || sqlite3_column_type(newest.get(), 0) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(newest.get(), 0)));
}

// The newest dateupd of the published organisations, when it is a mark.
std::optional<QString> NewestDateupd(sqlite3* db) {
    const std::string sql = std::string("SELECT dateupd FROM organizations WHERE dateupd IS NOT NULL AND ") +
                            kPublished + " ORDER BY dateupd DESC LIMIT 1";
    const auto newest = Newest(db, sql.c_str());
    return newest && IsMark(*newest) ? newest : std::nullopt;
}

void Organizations(sqlite3* db, const QString& value, FeedWriter& out) {
    // The client keeps the newest dateupd it received and sends it back: that one means nothing new.
    if (IsMark(value) && NewestDateupd(db) == value)
        return;
    WriteTable(db, QStringLiteral("organizations"), {QStringLiteral("id_org"), QStringLiteral("baner_org")},
               out, QLatin1String(kPublished));
}

void Articles(sqlite3* db, const QString& value, FeedWriter& out) {
    const auto above = Threshold(value);
    const std::string sql = std::string("SELECT id, sname, spath, sfile FROM ") + ArticlesTable() +
                            (above ? " WHERE id > ?" : "") + " ORDER BY id";
    const Stmt rows = Prepare(db, sql.c_str());
    if (above)
        sqlite3_bind_int64(rows.get(), 1, *above);
    WriteRows(db, rows.get(), out);
}

} // namespace

bool IsMark(const QString& value) {
    if (value.isEmpty() || value.size() > MarkDigits())
        return false;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::optional<QString> FeedSource::NewestDateupd() const {
    const Db db = Open(path_);
    return publisher::NewestDateupd(db.get());
}

std::optional<QString> FeedSource::NewestArticle() const {
    const Db db = Open(path_);
    TableColumns(db.get(), QLatin1String(ArticlesTable()));
    return Newest(db.get(), (std::string("SELECT max(id) FROM ") + ArticlesTable()).c_str());
}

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
