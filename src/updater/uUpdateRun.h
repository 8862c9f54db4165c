#pragma once

// The update run behind the update window (`UpdateRun`): the feeds one after another, their imports,
// the file downloads and archives, the pending counters and the download timer; and `UpdateView`, what
// it needs of the window.

#include "updater/uArchive.h"
#include "updater/uArchiveWorker.h"
#include "updater/uBundleStaging.h"
#include "updater/uEditionFetch.h"
#include "updater/uEditionState.h"
#include "updater/uEditionTrust.h"
#include "updater/uFileDownloads.h"
#include "updater/uImportWorker.h"
#include "updater/uOwedDownloads.h"
#include "updater/uProxyChoice.h"
#include "updater/uUpdateFailure.h"
#include "updater/uUpdateSite.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>

struct AppContext;
class HttpGet;
class UpdateGetters;
class QSettings;

// The controls of the update window as the run uses them.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    // The check box of feed n (1 to 4).
    virtual bool FeedChecked(int n) const = 0;
    virtual void SetFeedChecked(int n, bool checked) = 0;
    // "Старт".
    virtual void SetStartEnabled(bool enabled) = 0;
    // "Стоп".
    virtual void SetStopEnabled(bool enabled) = 0;
    // The progress gauge, 0 to 10.
    virtual int Gauge() const = 0;
    virtual void SetGauge(int value) = 0;
    // Appends a line to the window's log, shown on one line whatever it holds (updtext::OneLine).
    virtual void AddLog(const QString& line) = 0;
};

// One update at a time: RunUpdate requests the first checked feed and unchecks it; its answer is
// handled by that feed's handler, which imports it (on the import worker's thread, so the window
// keeps repainting) and starts the files the import names; then the next checked feed follows. The
// downloads overlap the following feeds; TimerLoadFile reports when all have ended. Archives are
// unpacked after their download. The article tree is reloaded as soon as the article import has
// committed, and again once the last archive has been unpacked.
//
// Nothing the site sends can harm the catalogue: a feed answer is taken only whole, with a 2xx status,
// from the same site and within the limits (HttpGet); otherwise the log says
// "Ошибка обновления, нет доступа к интернету." and then the cause. Stop ends a run at once: the request
// in flight, the import (rolled back), the downloads (the old files stay) and the archiver.
//
// Every file a committed import names is owed (OwedDownloads) until it has arrived whole, an archive until
// it has been unpacked: each "Старт" first fetches what earlier runs still owe, resuming the partials.
// One run downloads at most Update/MaxRunMiB; every request keeps the disk reserve free and ends after
// Update/MaxRequestMinutes.
//
// Each run first takes the site's signed edition (EditionFetch): nothing changes before its key list and
// manifest have been verified, every feed answer and file must then be the one the manifest names (size
// and SHA-256, checked as it streams, before the import's commit or the file's rename), a name it does
// not list is not fetched, and all answers of a run come from that one manifest. An address that fails
// or lies (the site or a mirror, Update/Mirrors) is passed over for the next. A site without a manifest
// updates only where no signature is required, and each such run says so.
//
// An update from a file (StartFromBundle) takes an edition bundle in place of the site: its texts are
// checked as the site's, every member is staged and checked against the manifest off the window's
// thread, and only a bundle that passed whole is used; then the ticked feeds, the imports, the files, the
// archives and the owed files go as they go online, each taken from the bundle instead of fetched. What
// the bundle lacks fails (a feed) or stays owed (a file). After a signed online run, SaveEdition writes
// the edition taken as a bundle.
//
// Everything runs on the thread of the window; the counters need no lock.
class UpdateRun : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString feedsBase; // the site's base address of the feeds, without a final '/'
        QString filesBase; // the site's base address of the files, without a final '/'
        int transferTimeoutMs = HttpGet::kDefaultTimeoutMs;
        int parallelDownloads = 4;
        QString archiver; // empty: 7zz or 7z on the PATH, never one inside the folders updates write
        ArchiveLimits archiveLimits;
        UpdateLimits limits;
        bool compression = true; // ask the site for gzip
        // What the last update took (the settings store): feeds 2 and 4 and the files are asked for
        // with their validators, and a 304 leaves them as they are.
        ValidatorStore validators;
        QString caFile; // PEM certificates trusted beside the system's for https (empty: none)
        // Where SiteAuthorities looks for SSL_CERT_FILE and SSL_CERT_DIR.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The publisher's root keys; with none and no signature required, runs are unsigned.
        EditionTrust trust;
        // Further addresses of the whole site (feeds and files), without a final '/'.
        QStringList mirrors;
        // How the requests reach the site.
        ProxyChoice proxy;
        // The settings store (not owned). When set, each run first takes from it the site's addresses,
        // the mirrors, the certificate file, the limits and the proxy (UpdateSite::Read with the
        // environment above, UpdateLimits::Read, ProxyChoice::Read): what the settings window saved
        // holds from the next run on.
        const QSettings* settings = nullptr;
    };
    // context: program folder, administrator mode, diagnostic log and the catalogue's connection.
    // getters: UpdGet and UpdGetNedv (a freed getter makes its feed fail). reloadArticleTree: Lodi for
    // tvINFO. None is owned.
    UpdateRun(UpdateView& view, AppContext& context, UpdateGetters& getters, Options options,
              std::function<void()> reloadArticleTree, QObject* parent = nullptr);
    ~UpdateRun() override;

    // "Старт": refused while a feed request or its import is under way; otherwise RunUpdate.
    void bStartClick();
    // Starts the next checked feed, or ends the run ("Старт" enabled again).
    void RunUpdate();
    // "Из файла...": as "Старт", from the edition bundle at `path`.
    void StartFromBundle(const QString& path);
    // An online run has taken a signed edition that can be saved as a bundle.
    bool CanSaveEdition() const;
    // Writes that edition to `path` off the window's thread; the log says how it went, then EditionSaved.
    void SaveEdition(const QString& path);
    bool Saving() const { return saver_.Busy(); }
    // "Стоп": ends the run at once, "Обновление остановлено." in the log. The feed under way stays
    // ticked, and the last lines name the files still owed and the feeds not updated. Nothing when no
    // run goes on.
    void Stop();
    // A request, an import, a download or an archive is under way.
    bool Running() const;
    // Every 700 ms while downloads are pending.
    void TimerLoadFileTimer();
    QTimer& TimerLoadFile() { return timerLoadFile_; }

    // A feed request or an import is under way.
    bool Busy() const { return busy_; }
    int PendingDownloads() const { return pendingDownloads_; }
    int PendingArchives() const { return pendingArchives_; }
    // Files owed by committed imports, not yet arrived.
    int Owed() const { return owed_.Count(); }
    // "Не обновлены: ..." with the captions of the feeds the last run did not update (failed, stopped or
    // left ticked by a stop); empty when it updated all it was asked for.
    QString NotUpdatedLine() const;
    // The failures recorded since ClearFailures, in the order their lines went to the log: a failed
    // request (with its cause), a failed import, a failed download (with its cause), an archive's failure.
    const UpdateFailures& Failures() const { return failures_; }
    // The window clears them when a run that it sums up begins.
    void ClearFailures() { failures_.clear(); }
    // The getters whose transfers are in flight: the feed request's and the downloads'.
    QList<const HttpGet*> Transfers() const;
    // What the program folder remembers of the editions taken.
    const EditionState& Edition() const { return editionState_; }
    // For tests: the clock the edition's valid-until is checked against.
    void SetClock(EditionFetch::Clock clock) {
        clock_ = clock;
        editionFetch_.SetClock(std::move(clock));
    }

signals:
    // No checked feed was left: the run is over (downloads may still go on).
    void RunEnded();
    // The download timer has reported the end of every download.
    void DownloadsEnded();
    // SaveEdition has ended.
    void EditionSaved(bool ok);

private:
    // The edition is taken (or the run is unsigned): the owed files, then the feeds.
    void EditionTaken(int site);
    void EditionRefused(const QStringList& lines);
    // No feed ticked and no file owed.
    bool NothingToDo() const;
    // What "Старт" and "Из файла..." do first; false when the run does not begin (one goes on already, or
    // there is nothing to do and it has ended at once).
    bool BeginRun();
    // The manifest of this run: its files by name for StartFile.
    void TakeManifest(const edition::Manifest& manifest);
    void BundleStaged(StagedBundle staged);
    // A feed answer or a file from the staged bundle, in place of a request.
    void FeedFromBundle(int n, const edition::Entry& entry);
    void FileFromBundle(const Download& d, const edition::Entry& entry);
    // The staged bundle goes once nothing of its run is under way.
    void DropBundleWhenIdle();
    QString AnswersFolder() const;
    // The feeds' addresses in the order they are tried: the site's, then the mirrors'.
    QStringList FeedAddresses() const;
    QString FilesAddress(int site) const;
    // A further address is left to try for what failed from address `site`.
    bool MirrorLeft(int site) const { return manifest_ && site + 1 < FeedAddresses().size(); }
    // Starts one file, from address `site`; a name the manifest does not list fails without a request.
    void StartFile(const Download& d, int site);
    void StartFeed(int n);
    // unreachable: the request failed without reaching the site.
    void FeedAnswered(int n, const FeedBodyPtr& body, const QString& cause, bool notModified = false,
                      bool unreachable = false);
    // The validators of feed n's request: the ETag of its last import for feeds 2 and 4.
    Validators FeedValidators(int n) const;
    // Rows of the table feed n replaces; -1 when unknown.
    qint64 FeedTableRows(int n) const;
    QString DbPath() const;
    // The database as the feeds' ETags know it: its file and the moment that file was made, so that a
    // copy put in its place counts as another database, whatever it holds.
    QString DbIdentity() const;
    void ImportEnded(const ImportResult& result);
    // What a run takes from the settings store and the proxy, at its start.
    void TakeSettings();
    void StartDownloads(const std::vector<Download>& downloads);
    // What earlier runs owe, first of each run.
    void StartOwed();
    // The files not under way already.
    void StartFiles(const std::vector<Download>& downloads);
    // localPath has ended: arrived whole (and unpacked) or not; settled: owed no more (arrived, or the
    // site's lasting verdict).
    void FileSettled(const QString& localPath, bool arrived, bool settled);
    // The lines that end a stopped run.
    void StoppedLines();
    // The authorities of the site's certificates (SiteAuthorities), made at the first request.
    const QList<QSslCertificate>& Authorities();
    void DownloadEnded(const QString& localPath, const QString& fullPath, bool archive, bool ok,
                       const QString& cause, bool lasting);
    // Drops the request, the import, the downloads and the archiver without a word.
    void Halt();
    // "Стоп" enabled while a run goes on.
    void ShowState();
    FetchLimits Limits(qint64 maxBytes) const;
    void ArchiveEnded();
    // reloadArticleTree, its errors written to the diagnostic log.
    void ReloadArticleTree();
    void WriteLog(const QString& line) const;
    // A failure whose line is already in the log (the import's, the archive's).
    void Record(const UpdateFailure& failure);
    // A failure of the run's own: its line to the log, and its record.
    void Fail(const UpdateFailure& failure);

    UpdateView& view_;
    AppContext& context_;
    UpdateGetters& getters_;
    Options options_;
    std::function<void()> reloadArticleTree_;
    QList<QSslCertificate> caCertificates_; // SiteAuthorities, for the feeds and the files
    bool authoritiesMade_ = false;
    QTimer timerLoadFile_;
    ImportWorker importer_;
    ByteBudget budget_; // of the run, for every request
    OwedDownloads owed_;
    FileDownloads downloads_;
    ArchiveUnpacker unpacker_;
    QPointer<QObject> request_; // the handlers of the feed request in flight
    QPointer<HttpGet> getter_;  // the getter of the feed request in flight
    QByteArray importETag_;     // the ETag of the body under import
    bool busy_ = false;
    bool stopping_ = false;   // stopped while the import rolls back
    int currentFeed_ = 0;     // requested or under import
    QList<int> notUpdated_;   // by the last run
    QSet<QString> inFlight_;  // targets queued, downloading or unpacking
    QSet<QString> owedBatch_; // of StartOwed, not yet ended
    int owedTotal_ = 0;
    int owedArrived_ = 0;
    int pendingDownloads_ = 0;
    int pendingArchives_ = 0;
    UpdateFailures failures_;
    EditionState editionState_;
    EditionFetch editionFetch_;
    const edition::Manifest* manifest_ = nullptr;  // of this run; null: unsigned
    QHash<QString, const edition::Entry*> listed_; // the manifest's files by name, looked up per file
    int site_ = 0;                                 // the address the feeds come from
    QByteArray feedSha_;                           // the SHA-256 of the body under import
    EditionFetch::Clock clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    ArchiveWorker bundleWorker_;                 // stages a bundle
    ArchiveWorker saver_;                        // writes one
    std::shared_ptr<const StagedBundle> staged_; // the bundle of this run; null: the site
    bool siteEdition_ = false;                   // the edition of the last run came from the site
    QHash<QString, QString> placed_;             // staged members moved into place: where they went
    // The files under way, by local path: what they are and the address they come from.
    QHash<QString, std::pair<Download, int>> fileJobs_;
};
