#pragma once

// `FileDownloads`: the file downloads of an update run, each with a getter of its own.

#include "updater/uHttpGet.h"

#include <QObject>
#include <QString>
#include <deque>

class QNetworkAccessManager;

// Fetches files from the site's file base address into the program folder. Each file gets a getter of
// its own, released once its end has been reported. A few run at a time, the rest wait their turn, so
// that a waiting file never runs into the transfer timeout. A file is written beside its target and
// replaces it only when complete: a failed download keeps the old file. Missing folders are created.
// A file that is still the one the last download left is asked for with its validators, and a 304 keeps
// it and counts as done. An archive is written through a partial file beside it (".NAME.part"), which
// stays when the transfer breaks off and is resumed by the next download of the same archive. Folders
// made for a file that did not land are removed again.
class FileDownloads : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString programFolder; // ends with '/'
        QString filesBase;     // the site's file base address, without a final '/'
        int transferTimeoutMs = HttpGet::kDefaultTimeoutMs;
        int parallel = 4;
        // The limits of each file; the silence limit is transferTimeoutMs.
        FetchLimits limits = DefaultLimits();
        ValidatorStore validators = {};             // what the last downloads left
        QList<QSslCertificate> caCertificates = {}; // HttpGet::SetCaCertificates (empty: the system's)
        ByteBudget* budget = nullptr;               // the run's, shared with its feeds (not owned)
    };
    // The partial file of an archive download into `target`.
    static QString PartialPath(const QString& target);
    // A file may be as large as Update/MaxFileMiB's default.
    static FetchLimits DefaultLimits() {
        FetchLimits limits;
        limits.maxBytes = setting::kMaxFileMiB.fallback * FetchLimits::kMiB;
        return limits;
    }
    FileDownloads(QNetworkAccessManager& network, Options options, QObject* parent = nullptr);
    ~FileDownloads() override;

    // Queues remotePath (appended to the file base, "/" separators) into localPath (relative to the
    // program folder). archive marks an article archive; it is handed back in Ended. base: another file
    // base address (a mirror) for this file; expected: the body the signed edition names (the file is
    // then asked for without validators, and any other body fails it).
    void Start(const QString& remotePath, const QString& localPath, bool archive, const QString& base = {},
               const std::optional<ExpectedBody>& expected = {});
    // For the downloads started from now on (HttpGet::SetCaCertificates).
    void SetCaCertificates(const QList<QSslCertificate>& certificates) {
        options_.caCertificates = certificates;
    }
    // The limits of the downloads started from now on.
    void SetLimits(const FetchLimits& limits) { options_.limits = limits; }
    // Files queued or running.
    int Outstanding() const { return static_cast<int>(waiting_.size()) + running_; }
    // Drops every waiting and running download without an event; the old files stay.
    void AbortAll();

signals:
    // localPath's transfer begins.
    void Started(const QString& localPath);
    // localPath has ended; fullPath is the target in the program folder; cause says why it failed
    // (FetchFailure::Cause), empty when ok; lasting: the failure is the site's verdict
    // (FetchFailure::Lasting).
    void Ended(const QString& localPath, const QString& fullPath, bool archive, bool ok, const QString& cause,
               bool lasting);

private:
    struct Job {
        QString remotePath;
        QString localPath;
        bool archive = false;
        QString base;
        std::optional<ExpectedBody> expected;
    };
    void StartWaiting();
    void End(HttpGet* getter, const Job& job, bool ok);
    void Done(HttpGet* getter, const Job& job);

    QNetworkAccessManager& network_;
    Options options_;
    std::deque<Job> waiting_;
    int running_ = 0;
    bool startQueued_ = false;
};
