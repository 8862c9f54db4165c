#pragma once

// The feed requests: their parameters (`GetDateUpd`, `GetUpdId`), their texts, and what an answer
// means (`CheckFeedAnswer`).

#include <QByteArrayView>
#include <QString>

class Connection;

// The value D of feed 1: "-1" in administrator mode; otherwise the largest `organizations.dateupd` as
// text (empty when NULL), or "1" when the table is empty or the query fails.
QString GetDateUpd(Connection& connection, bool adminMode);
// The value U of feed 3: the same with `tvINFO.v`.
QString GetUpdId(Connection& connection, bool adminMode);

// The request of feed n (1 to 4), appended to the site's base address as it stands: the parameter is
// not URL-encoded and feed 3's query begins with "?&". `param` is D for feed 1, U for feed 3, unused
// otherwise. Empty for another n.
//   1 "/getupdate.php?dateupd=" + D      2 "/getupdate.php?tablenedv=ok"
//   3 "/getupdate.php?&tablestat=ok&updid=" + U      4 "/getupdate.php?tablenov=ok"
QString FeedRequest(int n, const QString& param = QString());

enum class FeedOutcome {
    Failed,  // no answer or an empty body: log updtext::NoInternet(), change nothing
    NoItems, // the body holds no "<item>" (exact case): log updtext::NoUpdates(n), gauge full
    Import,  // hand the body to feed n's import, gauge at 2
};

// What a finished request means. `answered` is false when the request failed (no connection, no
// answer); a body of zero bytes counts as failed too, whatever the HTTP status.
FeedOutcome CheckFeedAnswer(bool answered, QByteArrayView body);
