/*
 * Keeps favourites and visits in a SQLite file of its own, one table each, and turns rows into
 * UserEntry values through the shared Read helper. Each entry stores its URL, its POST body (an
 * empty blob for plain pages), a caption and a time in UTC milliseconds since the epoch, handed
 * back as local time. Favourites are deduplicated by URL and body, visits are appended and trimmed
 * inside one transaction, and the history filter is applied in memory after reading.
 */
#include "pages/uUserStore.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// IF NOT EXISTS lets the constructor run this at every start without touching existing rows; id
// also gives the order of insertion that the lists sort by.
const char kSchema[] = R"SQL(
CREATE TABLE IF NOT EXISTS favourites (
    id INTEGER PRIMARY KEY,
    url TEXT NOT NULL,
    post BLOB NOT NULL DEFAULT x'',
    title TEXT NOT NULL,
    added INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS history (
    id INTEGER PRIMARY KEY,
    url TEXT NOT NULL,
    post BLOB NOT NULL DEFAULT x'',
    title TEXT NOT NULL,
    visited INTEGER NOT NULL);
)SQL";

} // namespace

UserStore::UserStore(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    db_.SetDatabase(file);
    db_.Connect();
    // A visit is written at every page: a write-ahead log without a sync at each commit keeps that cheap
    // (a crash may lose the last visits, never the file).
    Exec(db_, QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"));
    Exec(db_, QString::fromUtf8(kSchema));
}

// Every query given here must select id, url, post, title and a time in that column order, with at
// most one parameter, bound from id when given.
std::vector<UserEntry> UserStore::Read(const char* sql, std::optional<qint64> id) {
    Statement st(db_, sql);
    if (id)
        st.Bind(*id);
    std::vector<UserEntry> entries;
    while (st.Step())
        entries.push_back({st.Int(0),
                           {st.Text(1), st.Blob(2)},
                           st.Text(3),
                           QDateTime::fromMSecsSinceEpoch(st.Int(4), Qt::UTC).toLocalTime()});
    return entries;
}

qint64 UserStore::AddFavourite(const PageAddress& address, const QString& title, const QDateTime& when) {
    Transaction tx(db_);
    // A match needs both the URL and the exact POST body, so the same URL posted with another body
    // becomes a separate favourite; a match keeps its old caption.
    Statement find(db_, "SELECT id FROM favourites WHERE url = ? AND post = ?");
    find.Bind(address.url).BindBlob(address.post);
    if (find.Step()) {
        const qint64 id = find.Int(0);
        return id; // nothing written: the guard's rollback ends the transaction
    }
    Statement add(db_, "INSERT INTO favourites (url, post, title, added) VALUES (?, ?, ?, ?)");
    add.Bind(address.url).BindBlob(address.post).Bind(title).Bind(when.toMSecsSinceEpoch());
    add.Run();
    const qint64 id = db_.LastInsertId();
    tx.Commit();
    return id;
}

std::vector<UserEntry> UserStore::Favourites() {
    return Read("SELECT id, url, post, title, added FROM favourites ORDER BY id");
}

std::optional<UserEntry> UserStore::Favourite(qint64 id) {
    auto rows = Read("SELECT id, url, post, title, added FROM favourites WHERE id = ?", id);
    return rows.empty() ? std::nullopt : std::optional<UserEntry>(rows.front());
}

bool UserStore::RenameFavourite(qint64 id, const QString& title) {
    // Success is read from the connection's change count rising, so an id with no row gives false
    // without an error.
    const qint64 before = db_.TotalChanges();
    Statement st(db_, "UPDATE favourites SET title = ? WHERE id = ?");
    st.Bind(title).Bind(id);
    st.Run();
    return db_.TotalChanges() > before;
}

bool UserStore::RemoveFavourite(qint64 id) {
    const qint64 before = db_.TotalChanges();
    Statement st(db_, "DELETE FROM favourites WHERE id = ?");
    st.Bind(id);
    st.Run();
    return db_.TotalChanges() > before;
}

void UserStore::AddVisit(const PageAddress& address, const QString& title, const QDateTime& when,
                         qint64 maxEntries) {
    Transaction tx(db_);
    Statement add(db_, "INSERT INTO history (url, post, title, visited) VALUES (?, ?, ?, ?)");
    add.Bind(address.url).BindBlob(address.post).Bind(title).Bind(when.toMSecsSinceEpoch());
    add.Run();
    // Keeps the newest maxEntries rows: with ids 1 to 5 and maxEntries 3, OFFSET 3 picks id 2, so
    // ids 1 and 2 go. With too few rows the subquery yields NULL and nothing is deleted.
    Statement trim(db_, "DELETE FROM history WHERE id <= (SELECT id FROM history ORDER BY id DESC LIMIT 1 "
                        "OFFSET ?)");
    // Clamped to 1 so that a cap of zero or below still keeps the visit just added.
    trim.Bind(std::max<qint64>(maxEntries, 1));
    trim.Run();
    tx.Commit();
}

std::vector<UserEntry> UserStore::Visits(const QString& filter) {
    std::vector<UserEntry> rows = Read("SELECT id, url, post, title, visited FROM history ORDER BY id DESC");
    // simplified trims and collapses inner whitespace, so "  a   b " matches as "a b", and a
    // filter of spaces only returns every visit.
    const QString wanted = filter.simplified();
    if (wanted.isEmpty())
        return rows;
    std::erase_if(rows, [&wanted](const UserEntry& e) {
        return !e.title.contains(wanted, Qt::CaseInsensitive) &&
               !e.address.url.contains(wanted, Qt::CaseInsensitive);
    });
    return rows;
}

std::optional<UserEntry> UserStore::Visit(qint64 id) {
    auto rows = Read("SELECT id, url, post, title, visited FROM history WHERE id = ?", id);
    return rows.empty() ? std::nullopt : std::optional<UserEntry>(rows.front());
}

void UserStore::ClearHistory() {
    Exec(db_, QStringLiteral("DELETE FROM history"));
}
