/*
 * Builds the four feed request paths and the parameters two of them need, and sorts a finished
 * answer into one of three outcomes. Each parameter is either a fixed "-1" in administrator mode
 * or the first row of a descending query. Any query error is swallowed and gives "1", so a request
 * can always be built.
 */
#include "updater/uFeedRequest.h"

#include "database/uDatabase.h"

#include <string_view>

namespace {

// The first row's `column` of `sql` as text, or "1" when there is no row or the query fails.
QString LargestOr1(Connection& connection, const QString& sql, const QString& column) {
    // "1" stays when the query yields no row or throws.
    QString value = QStringLiteral("1");
    try {
        const std::unique_ptr<Query> q = DBCrate(connection);
        q->Add(sql);
        q->Open();
        // With ORDER BY ... DESC, the first row holds the largest value.
        if (!q->Eof())
            value = q->FieldByName(column);
    } catch (const std::exception&) {
        // A failing query keeps "1" and reports nothing.
    }
    return value;
}

} // namespace

QString GetDateUpd(Connection& connection, bool adminMode) {
    // In administrator mode the database is not read at all.
    if (adminMode)
        return QStringLiteral("-1");
    return LargestOr1(connection, QStringLiteral("select dateupd from organizations ORDER BY dateupd DESC;"),
                      QStringLiteral("dateupd"));
}

QString GetUpdId(Connection& connection, bool adminMode) {
    if (adminMode)
        return QStringLiteral("-1");
    return LargestOr1(connection, QStringLiteral("select v from tvINFO ORDER BY v DESC;"),
                      QStringLiteral("v"));
}

QString FeedRequest(int n, const QString& param) {
    switch (n) {
    case 1:
        return QStringLiteral("/getupdate.php?dateupd=") + param;
    case 2:
        return QStringLiteral("/getupdate.php?tablenedv=ok");
    case 3:
        return QStringLiteral("/getupdate.php?&tablestat=ok&updid=") + param;
    case 4:
        return QStringLiteral("/getupdate.php?tablenov=ok");
    default:
        return QString();
    }
}

FeedOutcome CheckFeedAnswer(bool answered, QByteArrayView body) {
    // A missing or empty answer counts as a failure before anything else is looked at, so an empty
    // body can never count as NoItems.
    if (!answered || body.isEmpty())
        return FeedOutcome::Failed;
    // The search is a plain byte search and is case-sensitive: an answer holding only "<ITEM>"
    // gives NoItems.
    if (std::string_view(body.data(), static_cast<std::size_t>(body.size())).find("<item>") ==
        std::string_view::npos)
        return FeedOutcome::NoItems;
    return FeedOutcome::Import;
}
