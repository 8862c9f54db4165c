#pragma once

// The four imports of the update feeds.
//
// Each import takes a whole feed body (Windows-1251 bytes), walks it with FeedReader and writes its
// rows in ONE transaction on the connection it is given, the delete of the old rows included:
//  - feed 1 (organisations): deletes `orginrazd` and `organizations`, inserts each organisation with
//    its section links as a whole under savepoints (an item that fails is lost and logged, the others
//    go on), publishes every row (`cd` = "y") and commits;
//  - feed 2 (real estate) replaces `jos_db2_dom_list`, feed 4 (new buildings) `tNovdomlist`: the first
//    item that fails ends the import and the old table stays;
//  - feed 3 (articles) deletes the `tvINFO` rows named like the new articles and appends the new rows
//    at the end of the table; an item without "id", "sname" or "spath" is skipped and logged, any other
//    failure ends the import and the old rows stay.
// Values are bound, never written into SQL text, so they are stored as the feed sends them (single
// quotes included). Field names of feeds 1, 2 and 4 are checked against the target table's columns as
// the database reports them; an unknown name loses its item (feed 1) or ends the import (2 to 4).
// A section link is written only when both numbers are whole numbers; otherwise the item is lost.
// An import that stores no item at all fails too, so an answer whose items are all unusable never
// empties a table. A failed import, or a program that dies at any moment, leaves the previous rows whole.
//
// The imports are synchronous and touch no widget: run them on a thread of their own with a connection
// of their own (ImportWorker does so for the update window), or call them directly in tests and tools.

#include <QByteArrayView>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <vector>

#include "updater/uDownloads.h"
#include "updater/uUpdateFailure.h"

class Connection;

// What an import reports while it runs, on the thread that runs it.
class ImportSink {
public:
    virtual ~ImportSink() = default;
    // A line for the update window's log (updtext:: texts).
    virtual void Log(const QString& line) = 0;
    // A failure of the import: its line for the log (through Log unless overridden) and its record.
    virtual void Failed(const UpdateFailure& failure) { Log(failure.text); }
    // The progress gauge: 3 when an item starts, 4 when it ends, 5/10/5/7 when feed 1/2/3/4 ends.
    virtual void Gauge(int value) = 0;
    // The diagnostic log (WriteLog); feeds 3 and 4 write what they run. Ignored by default.
    virtual void WriteLog(const QString& text) { (void)text; }
    // Whether WriteLog is wanted at all (the text of a large feed is costly to build).
    virtual bool WriteLogEnabled() const { return false; }
    // Polled between items: true abandons the import and rolls it back (the old rows stay).
    virtual bool Cancelled() { return false; }
};

struct ImportResult {
    int feed = 0;
    // The transaction committed: the rows were replaced (for feed 1 also when some items were lost).
    bool committed = false;
    int itemsRead = 0;    // items the reader yielded
    int itemsStored = 0;  // items written
    int itemsSkipped = 0; // items left out and logged
    // Why nothing changed, when not committed.
    QString error;
    // Files to download, only when committed, in the order the feed named them: feed 1 its banners
    // then its logos, feed 3 its archives, feed 4 its pictures. Names that would leave their folder
    // are already left out (and logged).
    std::vector<Download> downloads;
    int ArchiveCount() const;
};
Q_DECLARE_METATYPE(ImportResult)

// Each logs updtext::Processing(n) first; then updtext::Loaded(n) after the commit, or reports
// updtext::ImportFailure(n, ...) (sink.Failed) when the old rows stay; and updtext::Downloading(n) last when
// `downloads` is not empty (the caller starts the downloads).
ImportResult ImportOrganizations(Connection& connection, QByteArrayView body, ImportSink& sink);
ImportResult ImportRealty(Connection& connection, QByteArrayView body, ImportSink& sink);
ImportResult ImportArticles(Connection& connection, QByteArrayView body, ImportSink& sink);
ImportResult ImportNewBuildings(Connection& connection, QByteArrayView body, ImportSink& sink);
// Feed n's import (1 to 4).
ImportResult RunImport(int feed, Connection& connection, QByteArrayView body, ImportSink& sink);
