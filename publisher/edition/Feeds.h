#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>
#include <stdexcept>

// The four feeds of the site's getupdate.php, built from the publisher's arch.db.
//
// A feed body is Windows-1251 text: "<item>" records, each holding "<el name=\"column\">value</el>"
// fields, inside one <update> element. Values are written raw, as the catalogue's reader takes them
// (nothing is escaped); a NULL column is left out of its item. A body always holds at least the
// <update> element, so "nothing new" is an answer of its own and never an empty body.
namespace publisher {

enum class Feed { Organizations = 1, RealEstate = 2, Articles = 3, NewBuildings = 4 };

struct FeedRequest {
    Feed feed = Feed::Organizations;
    QString value; // dateupd of feed 1, updid of feed 3; empty for the others
};

// The feed a query names, from its parameters (name -> value, as received):
//   dateupd=D                 feed 1, organisations newer than D
//   tablenedv=ok              feed 2, real-estate offers
//   &tablestat=ok&updid=U     feed 3, articles numbered above U
//   tablenov=ok               feed 4, new-building projects
// Nothing for any other query.
std::optional<FeedRequest> RecogniseFeed(const QMap<QString, QString>& params);

// A database that cannot be read or lacks a table the feed needs.
class FeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The articles a publisher offers: number, caption and page path as hex text (as the article tree stores
// them) and the name of the 7-Zip archive under update/ that holds the page.
inline const char* ArticlesTable() {
    return "tUpdStat";
}

// A mark is what a client sends back of what it holds: the newest dateupd of feed 1, the newest article
// number of feed 3. Only a whole number of 1 to MarkDigits() digits, exactly as written, is one: it is
// also the name of a published answer (Publisher.h), so nothing else may pass.
constexpr int MarkDigits() {
    return 18;
}
bool IsMark(const QString& value);

// Reads the publisher's database, opened read-only for each body, so that the server's threads share
// nothing and a database replaced between two requests is seen by the second one.
class FeedSource {
public:
    explicit FeedSource(QString databasePath) : path_(std::move(databasePath)) {}

    // Feed 1: the published organisations (`cd` "y" in either case: the client publishes every row it
    // receives); none when D is the mark NewestDateupd(), all of them for any other D (a client ahead of
    // the site holds rows the site no longer has). Feed 3: the articles whose number is above U (all for
    // "-1" or no number). Feeds 2 and 4: every row. Throws FeedError.
    QByteArray Body(const FeedRequest& request) const;

    // The newest dateupd of the published organisations as the client reads it back, when it is a mark.
    std::optional<QString> NewestDateupd() const;
    // The highest article number, when there is one. Throws FeedError.
    std::optional<QString> NewestArticle() const;

private:
    QString path_;
};

} // namespace publisher
