#pragma once

// The user's own file (`UserStore`): the favourites and the history of visited pages, kept in a small
// SQLite file of the user's data folder, apart from arch.db, so that updates and reinstalls keep them.

#include "database/uDatabase.h"
#include "pages/uPageAddress.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One favourite or one visit: the page's address, its caption and when it was added or visited.
struct UserEntry {
    qint64 id = 0;
    PageAddress address;
    QString title;
    QDateTime when;
};

// The favourites and the history in one file, each a table of its own. Every method throws DbError when
// the file cannot be read or written.
class UserStore {
public:
    // Opens file, creating it and its tables when missing.
    explicit UserStore(const QString& file);

    // Adds a favourite at the end of the list; an address already there keeps its entry. The entry's id.
    qint64 AddFavourite(const PageAddress& address, const QString& title, const QDateTime& when);
    // In the order they were added.
    std::vector<UserEntry> Favourites();
    std::optional<UserEntry> Favourite(qint64 id);
    // False when there is no such entry.
    bool RenameFavourite(qint64 id, const QString& title);
    bool RemoveFavourite(qint64 id);

    // Adds a visit; then only the newest maxEntries visits are kept (at least one).
    void AddVisit(const PageAddress& address, const QString& title, const QDateTime& when, qint64 maxEntries);
    // The visits whose caption or address holds filter (letter case ignored; every visit for a blank
    // filter), newest first.
    std::vector<UserEntry> Visits(const QString& filter = QString());
    std::optional<UserEntry> Visit(qint64 id);
    void ClearHistory();

private:
    std::vector<UserEntry> Read(const char* sql, std::optional<qint64> id = std::nullopt);

    Connection db_{Connection::OpenMode::OwnFile};
};
