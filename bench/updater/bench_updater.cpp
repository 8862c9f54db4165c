// The feed reader over a 100 MB body; the organisation import of 100,000 organisations (30 fields and
// 3 section links each), body to committed rows, against committing each organisation on its own;
// the real-estate import of 1,000,000 offers. The databases carry the catalogue's schema and indexes.

#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "Schema.h"
#include "database/uDatabase.h"
#include "updater/uFeedReader.h"
#include "updater/uImport.h"
#include "util/uCodePage.h"

namespace {

// The count that the bulk import must report as stored. OrganisationFeed reserves 1,400 bytes per
// organisation, so this body reserves about 140 MB.
constexpr int kOrganisations = 100000;
constexpr int kPerItemCommits = 1000; // committing one by one syncs the disk each time: a sample will do
constexpr int kOffers = 1000000;
// Fields id_org through dateupd make 21, and extra1..extra9 bring each item to 30. Db adds a
// matching column for each extra field, so the insert that the commit-each benchmark builds from
// field names finds a column for every field.
constexpr int kExtraColumns = 9; // organisations carry 21 known columns; the feed sends 30 fields
// A name value in raw single-byte code-page bytes. The feed carries text in this form, and the
// commit-each benchmark turns it into UTF-8 with cp1251::Decode.
const QByteArray kCyrillic =
    "\xCE\xCE\xCE \xAB\xD1\xE8\xE1\xE8\xF0\xF1\xEA\xE8\xE9 \xF1\xF2\xF0\xEE\xE8\xF2\xE5\xEB\xFC\xBB";

// Appends one field as an el element with the name in its name attribute. Name and value go in as
// they are, with no escaping, so only values without markup characters belong here.
void Field(QByteArray& out, const char* name, const QByteArray& value) {
    out += "<el name=\"";
    out += name;
    out += "\">";
    out += value;
    out += "</el>";
}

// Builds n items with ids 1 to n, each a run of 30 fields closed by CRLF. Values depend only on i,
// so every call gives the same body. The moduli vary the optional fields: every tenth item has a
// logo, every fifth a page name and every twentieth a banner.
QByteArray OrganisationFeed(int n) {
    QByteArray body;
    body.reserve(static_cast<qsizetype>(n) * 1400);
    for (int i = 1; i <= n; ++i) {
        const QByteArray id = QByteArray::number(i);
        body += "<item>";
        Field(body, "id_org", id);
        Field(body, "name_org", kCyrillic + " " + id);
        Field(body, "short_name_org", kCyrillic);
        Field(body, "addr_org",
              "630099, \xCD\xEE\xE2\xEE\xF1\xE8\xE1\xE8\xF0\xF1\xEA, \xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, " +
                  id);
        Field(body, "phone_org", "+7 (383) 222-33-44, 222-33-45");
        Field(body, "site_org", "www.example-" + id + ".ru");
        Field(body, "mail_org", "info@example.ru|sale@example.ru");
        Field(body, "rukovod_org", "\xC8\xE2\xE0\xED\xEE\xE2 \xC8. \xC8.");
        Field(body, "dost_org", "\xC4\xEE\xF1\xF2\xE0\xE2\xEA\xE0 \xEF\xEE \xE3\xEE\xF0\xEE\xE4\xF3");
        Field(body, "addr_dost_org", "\xF3\xEB. \xD1\xEA\xEB\xE0\xE4\xF1\xEA\xE0\xFF, 5");
        Field(body, "mycomment_org", "\xC8\xCD\xCD 5400000000");
        Field(body, "comment_org",
              QByteArray("\xCA\xE8\xF0\xEF\xE8\xF7, \xE1\xE5\xF2\xEE\xED, \xEC\xE5\xF2\xE0\xEB\xEB. ")
                  .repeated(4));
        // City codes cycle through 1..40.
        Field(body, "city_org", QByteArray::number(1 + i % 40));
        // For i = 5 this gives "5|305| 405 |": three sections, one padded with spaces, and an
        // empty piece after the last bar. Readers must trim the pieces and skip the empty one, as
        // the commit-each loop does. For i = 300 the first section is 0.
        Field(body, "razdel_org",
              QByteArray::number(i % 300) + "|" + QByteArray::number(300 + i % 7) + "| " +
                  QByteArray::number(400 + i % 11) + " |");
        Field(body, "price_org", "price" + id + ".xls");
        // An empty value still emits its element, so every item lists the same 30 fields in the
        // same order. The commit-each benchmark relies on this when it binds values by position.
        Field(body, "logo_org_file_name", i % 10 == 0 ? "logo" + id + ".gif" : QByteArray());
        Field(body, "page_name_org", i % 5 == 0 ? "org" + id : QByteArray());
        Field(body, "baner_org", i % 20 == 0 ? "y" : "n");
        Field(body, "baner_name_org", i % 20 == 0 ? "ban" + id : QByteArray());
        Field(body, "cd", "y");
        // Plain numbers from 20250000 to 20250999.
        Field(body, "dateupd", QByteArray::number(20250000 + i % 1000));
        for (int e = 1; e <= kExtraColumns; ++e) {
            const QByteArray name = "extra" + QByteArray::number(e);
            Field(body, name.constData(), "x" + id);
        }
        body += "</item>\r\n";
    }
    return body;
}

// Real-estate items with 15 fields each. The reserve is 560 bytes per item, about 560 MB for
// kOffers.
QByteArray OfferFeed(int n) {
    QByteArray body;
    body.reserve(static_cast<qsizetype>(n) * 560);
    for (int i = 1; i <= n; ++i) {
        const QByteArray id = QByteArray::number(i);
        body += "<item>";
        Field(body, "id", id);
        Field(body, "visibledom", "1");
        Field(body, "typedom", QByteArray::number(11 + i % 60));
        Field(body, "riondom", QByteArray::number(i % 11));
        Field(body, "napravdom", QByteArray::number(i % 8));
        Field(body, "price", QByteArray::number(900 + i % 9000));
        Field(body, "plohaddom", QByteArray::number(20 + i % 180));
        Field(body, "plohadzemla", QByteArray::number(i % 1500));
        Field(body, "datain", "12.12.2025");
        // Every third offer names a picture.
        Field(body, "picname", i % 3 == 0 ? "dom" + id + ".jpg" : QByteArray());
        Field(body, "sulica", "\xCA\xF0\xE0\xF1\xED\xFB\xE9 \xEF\xF0\xEE\xF1\xEF\xE5\xEA\xF2");
        Field(body, "coment",
              "\xD5\xEE\xF0\xEE\xF8\xE0\xFF \xEA\xE2\xE0\xF0\xF2\xE8\xF0\xE0, \xF0\xE5\xEC\xEE\xED\xF2");
        Field(body, "pname", "\xC0\xE3\xE5\xED\xF2\xF1\xF2\xE2\xEE");
        Field(body, "stel", "+7 913 000-00-00");
        Field(body, "email", "agent@example.ru");
        body += "</item>\r\n";
    }
    return body;
}

// A fresh arch.db with the catalogue's tables and indexes in a temporary folder.
class Db {
public:
    // Builds the schema through a raw SQLite handle inside one transaction, then closes that
    // handle. Only the path is handed to the Connection, so the import opens its own handle on a
    // file that is already complete.
    Db() {
        path_ = dir_.filePath(QStringLiteral("arch.db"));
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        schema::CreateTables(db);
        schema::CreateIndexes(db);
        // Adds columns extra1..extra9 so the organisations table has a column for each of the 30
        // feed fields.
        for (int e = 1; e <= kExtraColumns; ++e)
            sqlite3_exec(db,
                         QStringLiteral("ALTER TABLE organizations ADD COLUMN extra%1 TEXT")
                             .arg(e)
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        connection_.SetDatabase(path_);
    }
    Connection& connection() { return connection_; }

private:
    // Declared first, so it is constructed before path_ uses it and destroyed after connection_.
    // QTemporaryDir removes its folder on destruction by default.
    QTemporaryDir dir_;
    QString path_;
    Connection connection_;
};

// Discards log lines and progress updates, so the timing covers only reading and storing.
class QuietSink : public ImportSink {
public:
    void Log(const QString&) override {}
    void Gauge(int) override {}
};

void BM_FeedReader100MB(benchmark::State& state) {
    // Starts from 80,000 organisations and grows the body by appending its own leading bytes until
    // it is exactly 100,000,000 bytes. Each pass at most doubles it, and the last append takes
    // only the remainder, so the final copy can stop part way through an item.
    QByteArray body = OrganisationFeed(80000);
    while (body.size() < 100 * 1000 * 1000)
        body += body.first(std::min<qsizetype>(body.size(), 100 * 1000 * 1000 - body.size()));
    std::int64_t fields = 0;
    // Parses the whole body on each iteration. Summing field counts and passing the sum to
    // DoNotOptimize keeps the loop from being optimised away.
    for (auto _ : state) {
        FeedReader reader(body);
        FeedItem item;
        while (reader.Next(item))
            fields += static_cast<std::int64_t>(item.size());
        benchmark::DoNotOptimize(fields);
    }
    // Bytes per iteration times iterations lets the report show a throughput rate.
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_FeedReader100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Body to committed rows, in one transaction with a savepoint per organisation.
void BM_ImportOrganizations100k(benchmark::State& state) {
    // The body is built once outside the timed loop, so only the import is measured. Both
    // iterations share one Db.
    const QByteArray body = OrganisationFeed(kOrganisations);
    Db db;
    QuietSink sink;
    for (auto _ : state) {
        const ImportResult r = ImportOrganizations(db.connection(), body, sink);
        // An iteration counts as failed unless the import reports a commit and exactly
        // kOrganisations stored items.
        if (!r.committed || r.itemsStored != kOrganisations)
            state.SkipWithError("import failed");
    }
    // kIsRate divides the total by elapsed time, giving organisations per second across all
    // iterations.
    state.counters["orgs_per_s"] = benchmark::Counter(
        static_cast<double>(kOrganisations) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ImportOrganizations100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same organisations and section links bound the same way, but each organisation committed in a
// transaction of its own (as a commit per item would). A sample of kPerItemCommits organisations; the
// rate compares with orgs_per_s above.
void BM_ImportOrganizationsCommitEach(benchmark::State& state) {
    const QByteArray body = OrganisationFeed(kPerItemCommits);
    Db db;
    Connection& c = db.connection();
    // Works on the connection's own handle directly instead of going through ImportOrganizations.
    c.Connect();
    sqlite3* h = c.Handle();
    for (auto _ : state) {
        // Empties both tables at the start of each iteration, so ids 1..kPerItemCommits are
        // inserted afresh.
        sqlite3_exec(h, "delete from orginrazd; delete from organizations;", nullptr, nullptr, nullptr);
        FeedReader reader(body);
        FeedItem item;
        QString columns, marks;
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* link = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO orginrazd (id_razd, id_org) VALUES (?, ?)", -1, &link, nullptr);
        while (reader.Next(item)) {
            // The insert is prepared once, from the first item's field names in their order with
            // one ? each. Later items are bound by position, so every item must list the same
            // fields in the same order.
            if (!insert) {
                for (const FeedField& f : item) {
                    columns += (columns.isEmpty() ? "" : ", ") + QString::fromLatin1(f.name.toByteArray());
                    marks += marks.isEmpty() ? "?" : ", ?";
                }
                sqlite3_prepare_v2(h,
                                   ("insert into organizations(" + columns + ") values (" + marks + ")")
                                       .toUtf8()
                                       .constData(),
                                   -1, &insert, nullptr);
            }
            // Each organisation gets its own BEGIN and COMMIT, so its section links and its row
            // land together in one transaction per item.
            sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            // Field 0 is id_org.
            const long long id = item[0].value.toLongLong();
            // Index 13 is razdel_org in the order OrganisationFeed writes, counting id_org at 0
            // through city_org at 12. Pieces are split on '|', trimmed, and skipped when empty, so
            // "5|305| 405 |" yields links 5, 305 and 405.
            for (const QByteArray& piece : item[13].value.toByteArray().split('|')) {
                if (piece.trimmed().isEmpty())
                    continue;
                sqlite3_bind_int64(link, 1, piece.trimmed().toLongLong());
                sqlite3_bind_int64(link, 2, id);
                sqlite3_step(link);
                sqlite3_reset(link);
            }
            for (std::size_t i = 0; i < item.size(); ++i) {
                // Each value is decoded from the code page and bound as UTF-8. SQLITE_TRANSIENT
                // makes SQLite copy the bytes, because utf8 is destroyed at the end of this loop
                // step.
                const QByteArray utf8 = cp1251::Decode(item[i].value.toByteArray()).toUtf8();
                sqlite3_bind_text(insert, static_cast<int>(i + 1), utf8.constData(),
                                  static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        }
        // Both statements are finalized every iteration, since insert is prepared afresh from the
        // next iteration's first item.
        sqlite3_finalize(insert);
        sqlite3_finalize(link);
    }
    state.counters["orgs_per_s"] = benchmark::Counter(
        static_cast<double>(kPerItemCommits) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportOrganizationsCommitEach)->Unit(benchmark::kMillisecond)->Iterations(1);

// Follows the same pattern as the organisation import, over 1,000,000 offers in a single
// iteration.
void BM_ImportRealty1M(benchmark::State& state) {
    const QByteArray body = OfferFeed(kOffers);
    Db db;
    QuietSink sink;
    for (auto _ : state) {
        const ImportResult r = ImportRealty(db.connection(), body, sink);
        if (!r.committed || r.itemsStored != kOffers)
            state.SkipWithError("import failed");
    }
    state.counters["offers_per_s"] =
        benchmark::Counter(static_cast<double>(kOffers) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ImportRealty1M)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
