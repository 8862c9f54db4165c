#pragma once

// What the updater remembers of the answers it took, so that the next update asks the site only for what
// changed: `Validators` (an ETag and a Last-Modified date) and `ValidatorStore`, which keeps them in the
// program's settings store.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QSettings;

// The validators of a body the client holds: sent as If-None-Match and If-Modified-Since, they let the
// site answer 304 (not modified) in place of the body.
struct Validators {
    QByteArray etag;        // as the site sent it, quotes and W/ included; empty: none
    QDateTime lastModified; // invalid: none
    bool Empty() const { return etag.isEmpty() && !lastModified.isValid(); }
};

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") of a time, to the second.
QByteArray HttpDate(const QDateTime& time);

// Kept in the settings store, group "UpdateState", and each taken only while what it describes is still
// there as it was:
// - feeds 2 and 4: the ETag of the last body whose import committed, with the database (its file and
//   when that was made) and the row count of its table then (a database copied afresh or a table changed
//   since makes the feed come whole again);
// - each downloaded file, by its path below the program folder: its ETag, and its size and modification
//   time as the download left them (the time is the answer's Last-Modified when it had one); a file
//   changed or removed since is asked for unconditionally;
// - each archive download that broke off: the validator that resumes it (If-Range).
// Without a store (null) nothing is remembered and every request is unconditional.
class ValidatorStore {
public:
    ValidatorStore() = default;
    explicit ValidatorStore(QSettings* settings) : settings_(settings) {}

    // The ETag to send for feed n, when the database and its table are as the import left them.
    QByteArray FeedETag(int n, const QString& database, qint64 rows) const;
    // After feed n's import committed: the ETag of its body (empty forgets it).
    void SetFeedETag(int n, const QByteArray& etag, const QString& database, qint64 rows);

    // The validators of the file fullPath (localPath below the program folder), when it is the one the
    // last download left; empty otherwise.
    Validators ForFile(const QString& localPath, const QString& fullPath) const;
    // After a complete download of fullPath: what its answer said.
    void FileDone(const QString& localPath, const QString& fullPath, const Validators& answer);

    // The If-Range value of localPath's partial download; empty when there is none to resume.
    QByteArray PartialTag(const QString& localPath) const;
    // Empty forgets it.
    void SetPartialTag(const QString& localPath, const QByteArray& ifRange);

private:
    QSettings* settings_ = nullptr;
};
