#include "updater/uUpdateRun.h"

#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "updater/uEditionSave.h"
#include "updater/uFeedRequest.h"
#include "updater/uHttpGet.h"
#include "updater/uSiteTrust.h"
#include "updater/uUpdateTexts.h"
#include "util/uLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <filesystem>

namespace {

// What the store keeps of a signed body a table holds, in place of its ETag: its SHA-256. Never a
// value a site's ETag could take (those are quoted).
QByteArray FeedShaTag(const QByteArray& sha256) {
    return sha256.isEmpty() ? QByteArray() : "sha256:" + sha256.toHex();
}

ArchiveUnpacker::Options UnpackOptions(const QString& programFolder, const UpdateRun::Options& run) {
    ArchiveUnpacker::Options options;
    options.programFolder = programFolder;
    options.archiver = run.archiver;
    options.limits = run.archiveLimits;
    return options;
}

} // namespace

UpdateRun::UpdateRun(UpdateView& view, AppContext& context, UpdateGetters& getters, Options options,
                     std::function<void()> reloadArticleTree, QObject* parent)
    : QObject(parent), view_(view), context_(context), getters_(getters), options_(std::move(options)),
      reloadArticleTree_(std::move(reloadArticleTree)),
      owed_(context.programFolder, [this](const QString& line) { WriteLog(line); }),
      downloads_(getters.Network(), {context.programFolder,
                                     options_.filesBase,
                                     options_.transferTimeoutMs,
                                     options_.parallelDownloads,
                                     Limits(options_.limits.maxFileBytes),
                                     options_.validators,
                                     {},
                                     &budget_}),
      unpacker_(
          UnpackOptions(context.programFolder, options_), [this](const QString& line) { view_.AddLog(line); },
          [this](const QString& line) { WriteLog(line); }),
      editionState_(context.programFolder),
      editionFetch_(getters.Network(), options_.trust, editionState_,
                    context.programFolder + QStringLiteral("edition-cache")) {
    timerLoadFile_.setObjectName(QStringLiteral("TimerLoadFile"));
    timerLoadFile_.setInterval(700);
    connect(&timerLoadFile_, &QTimer::timeout, this, &UpdateRun::TimerLoadFileTimer);
    connect(&importer_, &ImportWorker::logLine, this, [this](const QString& line) { view_.AddLog(line); });
    connect(&importer_, &ImportWorker::failed, this, &UpdateRun::Record);
    connect(&importer_, &ImportWorker::gaugeChanged, this, [this](int value) {
        if (!stopping_)
            view_.SetGauge(value);
    });
    connect(&importer_, &ImportWorker::finished, this, &UpdateRun::ImportEnded);
    connect(&downloads_, &FileDownloads::Started, this, [this](const QString& localPath) {
        view_.AddLog(updtext::FileStarted(localPath, pendingDownloads_));
    });
    connect(&downloads_, &FileDownloads::Ended, this, &UpdateRun::DownloadEnded);
    connect(&unpacker_, &ArchiveUnpacker::Failed, this, &UpdateRun::Record);
    connect(&unpacker_, &ArchiveUnpacker::Unpacked, this, [this](const QString& path) {
        --pendingDownloads_;
        // An archive the archiver refused is settled too: fetching it again would not change that.
        FileSettled(path.mid(context_.programFolder.size()), true, true);
        ArchiveEnded();
    });
    connect(&editionFetch_, &EditionFetch::Line, this, [this](const QString& line) { view_.AddLog(line); });
    connect(&editionFetch_, &EditionFetch::Taken, this, [this](int site) {
        TakeManifest(*editionFetch_.Manifest());
        siteEdition_ = true;
        // The answers kept for a saved bundle are those of this edition only.
        PruneAnswers(AnswersFolder(), *manifest_);
        view_.AddLog(updtext::EditionTaken(manifest_->edition, manifest_->published, manifest_->validUntil));
        EditionTaken(site);
    });
    connect(&editionFetch_, &EditionFetch::Unsigned, this, [this] {
        view_.AddLog(updtext::Unsigned());
        EditionTaken(0);
    });
    connect(&editionFetch_, &EditionFetch::Refused, this, &UpdateRun::EditionRefused);
    connect(this, &UpdateRun::RunEnded, this, &UpdateRun::DropBundleWhenIdle);
    connect(this, &UpdateRun::DownloadsEnded, this, &UpdateRun::DropBundleWhenIdle);
    budget_.Reset(options_.limits.maxRunBytes);
    // What a killed program left and nothing resumes.
    owed_.RemoveLeftovers();
}

UpdateRun::~UpdateRun() {
    Halt();
}

FetchLimits UpdateRun::Limits(qint64 maxBytes) const {
    FetchLimits limits;
    limits.maxBytes = maxBytes;
    limits.silenceMs = options_.transferTimeoutMs;
    limits.minRate = options_.limits.minRate;
    limits.rateWindowMs = options_.limits.rateWindowMs;
    limits.compression = options_.compression;
    limits.diskReserve = options_.archiveLimits.diskReserveBytes;
    limits.maxRequestMs = options_.limits.maxRequestMs;
    return limits;
}

bool UpdateRun::Running() const {
    return busy_ || pendingDownloads_ > 0 || timerLoadFile_.isActive() || !unpacker_.Idle();
}

void UpdateRun::ShowState() {
    view_.SetStopEnabled(Running() && !stopping_);
}

void UpdateRun::Halt() {
    editionFetch_.Abort();
    bundleWorker_.Cancel();
    staged_.reset();
    fileJobs_.clear();
    delete request_;
    request_ = nullptr;
    if (getter_)
        getter_->Abort();
    getter_ = nullptr;
    importer_.Cancel();
    downloads_.AbortAll();
    unpacker_.Stop();
    timerLoadFile_.stop();
    pendingDownloads_ = 0;
    pendingArchives_ = 0;
    inFlight_.clear();
    owedBatch_.clear();
    owed_.Save();
}

void UpdateRun::Stop() {
    if (!Running() || stopping_)
        return;
    const bool feedsRunning = busy_;
    Halt();
    view_.AddLog(updtext::Stopped());
    view_.SetGauge(0); // nothing is under way any more
    // The feed under way is asked for again by the next run, as are the ticked ones after it.
    if (currentFeed_ != 0)
        view_.SetFeedChecked(currentFeed_, true);
    // An import ends between two items and rolls back; "Старт" waits for it.
    stopping_ = importer_.Running();
    busy_ = stopping_;
    if (!stopping_) {
        currentFeed_ = 0;
        StoppedLines();
    }
    view_.SetStartEnabled(!busy_);
    ShowState();
    if (feedsRunning && !stopping_)
        emit RunEnded();
}

void UpdateRun::StoppedLines() {
    if (owed_.Count() > 0)
        view_.AddLog(updtext::OwedLeft(owed_.Count()));
    for (int n = 1; n <= 4; ++n) {
        if (view_.FeedChecked(n) && !notUpdated_.contains(n))
            notUpdated_ << n;
    }
    std::sort(notUpdated_.begin(), notUpdated_.end());
    const QString line = NotUpdatedLine();
    if (!line.isEmpty())
        view_.AddLog(line);
}

QString UpdateRun::NotUpdatedLine() const {
    QStringList captions;
    for (const int n : notUpdated_)
        captions << updtext::FeedCaption(n);
    return updtext::NotUpdated(captions);
}

void UpdateRun::Record(const UpdateFailure& failure) {
    failures_.push_back(failure);
}

void UpdateRun::Fail(const UpdateFailure& failure) {
    view_.AddLog(failure.text);
    Record(failure);
}

const QList<QSslCertificate>& UpdateRun::Authorities() {
    if (!authoritiesMade_) {
        authoritiesMade_ = true;
        caCertificates_ = SiteAuthorities(options_.caFile, options_.environment,
                                          [this](const QString& line) { WriteLog(line); });
        downloads_.SetCaCertificates(caCertificates_);
    }
    return caCertificates_;
}

void UpdateRun::WriteLog(const QString& line) const {
    if (context_.log)
        context_.log->WriteLog(line);
}

void UpdateRun::TakeSettings() {
    if (options_.settings) {
        const UpdateSite site = UpdateSite::Read(*options_.settings, options_.environment);
        options_.feedsBase = site.feeds;
        options_.filesBase = site.files;
        options_.mirrors = site.mirrors;
        if (site.caFile != options_.caFile) {
            options_.caFile = site.caFile;
            authoritiesMade_ = false; // made again from the new file
        }
        options_.limits = UpdateLimits::Read(*options_.settings);
        downloads_.SetLimits(Limits(options_.limits.maxFileBytes));
        options_.proxy = ProxyChoice::Read(*options_.settings);
    }
    getters_.SetProxy(options_.proxy);
}

bool UpdateRun::BeginRun() {
    if (busy_) {
        view_.AddLog(updtext::AlreadyRunning());
        return false;
    }
    TakeSettings();
    // The count stays true to the downloads of an earlier run that are still going on.
    if (downloads_.Outstanding() == 0 && unpacker_.Idle())
        pendingDownloads_ = 0;
    notUpdated_.clear();
    budget_.Reset(options_.limits.maxRunBytes);
    // Nothing is fetched or changed before the edition has been taken.
    manifest_ = nullptr;
    site_ = 0;
    staged_.reset();
    siteEdition_ = false;
    if (NothingToDo()) {
        RunUpdate(); // nothing to take: the run ends at once
        return false;
    }
    busy_ = true;
    view_.SetStartEnabled(false);
    view_.SetStopEnabled(true);
    view_.SetGauge(gauge::kRequestStarted);
    return true;
}

void UpdateRun::bStartClick() {
    if (!BeginRun())
        return;
    // Without a root key and without a signature required there is nothing to verify: an old site.
    if (!options_.trust.requireSignature && options_.trust.roots.empty()) {
        view_.AddLog(updtext::Unsigned());
        EditionTaken(0);
        return;
    }
    editionFetch_.Start(FeedAddresses(), Limits(options_.limits.maxFeedBytes), Authorities(), &budget_);
}

void UpdateRun::StartFromBundle(const QString& path) {
    if (!BeginRun())
        return;
    view_.AddLog(updtext::BundleStarted(QDir::toNativeSeparators(path)));
    if (options_.trust.roots.empty()) {
        // A bundle is always signed: without a root key there is nothing to check it with.
        QTimer::singleShot(0, this, [this] {
            EditionRefused({updtext::BundleRefused(), updtext::NoRootKeys()});
        });
        return;
    }
    editionState_.ForAnchor(options_.trust.roots);
    BundleStageOptions stage{editionState_,
                             options_.trust,
                             clock_(),
                             context_.programFolder,
                             options_.archiveLimits.diskReserveBytes,
                             0};
    auto result = std::make_shared<StagedBundle>();
    bundleWorker_.Run(
        [path, stage = std::move(stage), result](const std::atomic<bool>& cancelled) {
            *result = StageBundle(path, stage, cancelled);
        },
        [this, result] { BundleStaged(std::move(*result)); });
}

void UpdateRun::BundleStaged(StagedBundle staged) {
    if (!staged.ok) {
        EditionRefused(staged.refusal);
        return;
    }
    // The key list holds from now on, as it would have from the site.
    if (staged.check.list) {
        editionState_.KeysTaken(staged.check.list->version, staged.check.roots);
        editionState_.Save();
    }
    staged_ = std::make_shared<const StagedBundle>(std::move(staged));
    placed_.clear();
    TakeManifest(staged_->check.manifest);
    view_.AddLog(updtext::BundleTaken(manifest_->edition, manifest_->published, manifest_->validUntil));
    EditionTaken(0);
}

void UpdateRun::TakeManifest(const edition::Manifest& manifest) {
    manifest_ = &manifest;
    listed_.clear();
    listed_.reserve(static_cast<qsizetype>(manifest.files.size()));
    for (const edition::Entry& entry : manifest.files)
        listed_.insert(entry.name, &entry);
}

void UpdateRun::DropBundleWhenIdle() {
    if (!Running())
        staged_.reset();
}

QString UpdateRun::AnswersFolder() const {
    return context_.programFolder + QStringLiteral("edition-cache/answers");
}

bool UpdateRun::CanSaveEdition() const {
    return siteEdition_ && editionFetch_.Manifest().has_value();
}

void UpdateRun::SaveEdition(const QString& path) {
    if (!CanSaveEdition() || saver_.Busy()) {
        view_.AddLog(updtext::NothingToSave());
        QTimer::singleShot(0, this, [this] { emit EditionSaved(false); });
        return;
    }
    EditionSaveSource source{context_.programFolder, editionFetch_.Texts(), *editionFetch_.Manifest(),
                             AnswersFolder()};
    auto result = std::make_shared<EditionSaveResult>();
    saver_.Run(
        [source = std::move(source), path, result](const std::atomic<bool>& cancelled) {
            *result = SaveEditionBundle(source, path, cancelled);
        },
        [this, path, result] {
            view_.AddLog(result->ok ? updtext::BundleSaved(QDir::toNativeSeparators(path), result->answers,
                                                           result->files)
                                    : updtext::BundleNotSaved(result->error));
            emit EditionSaved(result->ok);
        });
}

bool UpdateRun::NothingToDo() const {
    for (int n = 1; n <= 4; ++n)
        if (view_.FeedChecked(n))
            return false;
    return owed_.Count() == 0;
}

QStringList UpdateRun::FeedAddresses() const {
    QStringList addresses{options_.feedsBase};
    for (const QString& mirror : options_.mirrors)
        if (!addresses.contains(mirror))
            addresses << mirror;
    return addresses;
}

QString UpdateRun::FilesAddress(int site) const {
    return site == 0 ? options_.filesBase : FeedAddresses().value(site);
}

void UpdateRun::EditionTaken(int site) {
    site_ = site;
    StartOwed();
    RunUpdate();
}

void UpdateRun::EditionRefused(const QStringList& lines) {
    for (const QString& line : lines)
        view_.AddLog(line);
    Record({UpdateFailure::Kind::Edition, updtext::EditionRefused(), lines.join(QLatin1Char(' ')),
            editionFetch_.Unreachable()});
    for (int n = 1; n <= 4; ++n) {
        if (view_.FeedChecked(n))
            notUpdated_ << n;
    }
    busy_ = false;
    view_.SetGauge(0);
    view_.SetStartEnabled(true);
    ShowState();
    emit RunEnded();
}

void UpdateRun::RunUpdate() {
    for (int n = 1; n <= 4; ++n) {
        if (view_.FeedChecked(n)) {
            StartFeed(n);
            return;
        }
    }
    busy_ = false;
    view_.SetStartEnabled(true);
    ShowState();
    emit RunEnded();
}

void UpdateRun::StartFeed(int n) {
    busy_ = true;
    currentFeed_ = n;
    view_.SetFeedChecked(n, false);
    view_.SetStartEnabled(false);
    view_.SetStopEnabled(true);
    view_.SetGauge(gauge::kRequestStarted);

    QString param;
    if ((n == 1 || n == 3) && context_.db) {
        param = n == 1 ? GetDateUpd(*context_.db, context_.adminMode)
                       : GetUpdId(*context_.db, context_.adminMode);
    } else if (n == 1 || n == 3) {
        param = context_.adminMode ? QStringLiteral("-1") : QStringLiteral("1");
    }
    HttpGet* getter = n == 1 ? getters_.UpdGet() : getters_.UpdGetNedv();

    // The answer goes to the handlers of this feed and of this request only.
    delete request_;
    request_ = new QObject(this);
    view_.AddLog(updtext::Requested(n));
    if (!staged_ && (!getter || getter->Busy())) {
        QTimer::singleShot(0, request_, [this, n] { FeedAnswered(n, nullptr, QString()); });
        return;
    }
    const QString request = FeedRequest(n, param);
    std::optional<ExpectedBody> expected;
    if (manifest_) {
        const edition::Entry* entry = manifest_->Feed(QStringView(request).mid(1));
        if (!entry) {
            QTimer::singleShot(0, request_,
                               [this, n] { FeedAnswered(n, nullptr, updtext::CauseFeedNotListed()); });
            return;
        }
        // The table holds this very body already: nothing to fetch.
        if (FeedValidators(n).etag == FeedShaTag(entry->sha256)) {
            QTimer::singleShot(0, request_, [this, n] { FeedAnswered(n, nullptr, QString(), true); });
            return;
        }
        if (staged_) {
            FeedFromBundle(n, *entry);
            return;
        }
        expected = ExpectedBody{entry->size, entry->sha256};
    }
    feedSha_ = expected ? expected->sha256 : QByteArray();
    getter_ = getter;
    getter->SetURL(FeedAddresses().value(site_) + request);
    getter->SetLimits(Limits(options_.limits.maxFeedBytes));
    // A signed answer is taken only as the manifest names it: a 304 could not be checked.
    getter->SetValidators(expected ? Validators() : FeedValidators(n));
    getter->SetExpected(expected);
    getter->SetCaCertificates(Authorities());
    getter->SetBudget(&budget_);
    // The body is kept beside the database while it is imported.
    const QString dbPath = DbPath();
    getter->SetTempFolder(dbPath.isEmpty() ? context_.programFolder : QFileInfo(dbPath).absolutePath());
    connect(getter, &HttpGet::DoneString, request_, [this, n, getter](const FeedBodyPtr& body) {
        importETag_ = getter->Answer().etag;
        // Kept for "Сохранить издание в файл...": the answer as the signed edition names it.
        if (manifest_ && body && !KeepAnswer(AnswersFolder(), feedSha_, *body))
            WriteLog(QStringLiteral("Error: cannot keep the answer in ") + AnswersFolder());
        FeedAnswered(n, body, QString());
    });
    connect(getter, &HttpGet::NotModified, request_,
            [this, n] { FeedAnswered(n, nullptr, QString(), true); });
    connect(getter, &HttpGet::Error, request_, [this, n, getter] {
        // Every byte is checked against the manifest: another address may give the right one.
        if (MirrorLeft(site_)) {
            view_.AddLog(updtext::MirrorSkipped(FeedAddresses().value(site_), getter->Failure().Cause()));
            ++site_;
            getter_ = nullptr;
            // Once this answer's handlers are done; a stop meanwhile drops the request with them.
            request_->deleteLater();
            request_ = new QObject(this);
            QTimer::singleShot(0, request_, [this, n] { StartFeed(n); });
            return;
        }
        FeedAnswered(n, nullptr, getter->Failure().Cause(), false, getter->Failure().Unreachable());
    });
    getter->GetString();
}

void UpdateRun::FeedFromBundle(int n, const edition::Entry& entry) {
    feedSha_ = entry.sha256;
    const QString member = staged_->members.value(entry.name);
    // Answered once this step is over, as a request would be; a stop meanwhile drops it with request_.
    QTimer::singleShot(0, request_, [this, n, member, keep = staged_] {
        if (member.isEmpty()) {
            FeedAnswered(n, nullptr, updtext::CauseNotInBundle());
            return;
        }
        auto file = std::make_unique<QFile>(member);
        FeedBodyPtr body;
        QString cause;
        if (file->open(QIODevice::ReadOnly))
            body = FeedBody::Mapped(std::move(file));
        else
            cause = updtext::CauseWrite(file->errorString());
        FeedAnswered(n, body, cause);
    });
}

QString UpdateRun::DbPath() const {
    return context_.db ? context_.db->Database() : QString();
}

QString UpdateRun::DbIdentity() const {
    const QString path = DbPath();
    const QDateTime made = QFileInfo(path).birthTime();
    return made.isValid() ? path + QLatin1Char('|') + QString::number(made.toMSecsSinceEpoch()) : path;
}

qint64 UpdateRun::FeedTableRows(int n) const {
    if (!context_.db || (n != 2 && n != 4))
        return -1;
    try {
        const std::unique_ptr<Query> q = DBCrate(*context_.db);
        q->Add(QStringLiteral("select count(*) from ") +
               (n == 2 ? QStringLiteral("jos_db2_dom_list") : QStringLiteral("tNovdomlist")));
        q->Open();
        return q->Eof() ? -1 : q->Field(0).toLongLong();
    } catch (const std::exception&) {
        return -1;
    }
}

Validators UpdateRun::FeedValidators(int n) const {
    const qint64 rows = FeedTableRows(n);
    if (rows < 0)
        return {};
    return {options_.validators.FeedETag(n, DbIdentity(), rows), QDateTime()};
}

void UpdateRun::FeedAnswered(int n, const FeedBodyPtr& body, const QString& cause, bool notModified,
                             bool unreachable) {
    if (request_)
        request_->deleteLater();
    request_ = nullptr;
    getter_ = nullptr;
    // Not modified: the rows of the last import stand, as for an answer without items.
    const FeedOutcome outcome =
        notModified ? FeedOutcome::NoItems
                    : CheckFeedAnswer(body != nullptr, body ? body->Bytes() : QByteArrayView());
    switch (outcome) {
    case FeedOutcome::Failed: {
        notUpdated_ << n;
        // The cause on a line of its own; the record holds both.
        const QString line = staged_ ? updtext::BundleFeedFailed() : updtext::NoInternet();
        view_.AddLog(line);
        if (!cause.isEmpty())
            view_.AddLog(cause);
        Record({UpdateFailure::Kind::Request, updtext::FeedCaption(n), updtext::WithCause(line, cause),
                unreachable});
        break;
    }
    case FeedOutcome::NoItems:
        view_.SetGauge(gauge::kNoUpdates);
        view_.AddLog(updtext::NoUpdates(n));
        break;
    case FeedOutcome::Import: {
        view_.SetGauge(gauge::kImportStarted);
        const QString dbPath = context_.db ? context_.db->Database() : QString();
        ImportWorker::DiagLog diag;
        if (context_.log && context_.log->Enabled())
            diag = [log = context_.log](const QString& text) { log->WriteLog(text); };
        if (importer_.Start(n, dbPath, body, diag))
            return; // ImportEnded goes on
        notUpdated_ << n;
        Fail(updtext::ImportFailure(n, QString()));
        break;
    }
    }
    currentFeed_ = 0;
    RunUpdate();
}

void UpdateRun::ImportEnded(const ImportResult& result) {
    // An import that committed before a stop reached it is kept; what follows a commit holds for it too.
    // The article tree shows the new rows at once: a save of the trees writes back only what they show.
    if (result.committed && result.feed == 3)
        ReloadArticleTree();
    // The table now holds this body: the next request asks whether it changed. A signed body is known
    // by its SHA-256, and the edition is the one the tables hold from now on.
    if (result.committed && (result.feed == 2 || result.feed == 4)) {
        options_.validators.SetFeedETag(result.feed, manifest_ ? FeedShaTag(feedSha_) : importETag_,
                                        DbIdentity(), FeedTableRows(result.feed));
    }
    if (result.committed && manifest_) {
        editionState_.Committed(manifest_->edition, manifest_->validUntil);
        if (!editionState_.Save())
            WriteLog(QStringLiteral("Error: cannot write ") + EditionState::FileName());
    }
    currentFeed_ = 0;
    if (!result.committed && !notUpdated_.contains(result.feed))
        notUpdated_ << result.feed;
    if (stopping_) {
        // Committed before the stop reached it: the feed is updated, and its files are owed.
        if (result.committed) {
            view_.SetFeedChecked(result.feed, false);
            owed_.Add(result.downloads);
        }
        stopping_ = false;
        busy_ = false;
        StoppedLines();
        view_.SetStartEnabled(true);
        ShowState();
        emit RunEnded();
        return;
    }
    if (result.committed && !result.downloads.empty())
        StartDownloads(result.downloads);
    RunUpdate();
}

void UpdateRun::StartDownloads(const std::vector<Download>& downloads) {
    // Owed before any transfer begins: a program killed from here on fetches them at its next run.
    owed_.Add(downloads);
    StartFiles(downloads);
}

void UpdateRun::StartOwed() {
    std::vector<Download> owed;
    for (const Download& d : owed_.All()) {
        if (!inFlight_.contains(d.localPath))
            owed.push_back(d);
    }
    if (owed.empty())
        return;
    owedBatch_.clear();
    for (const Download& d : owed)
        owedBatch_.insert(d.localPath);
    owedTotal_ = static_cast<int>(owed.size());
    owedArrived_ = 0;
    view_.AddLog(updtext::OwedStarted(owedTotal_));
    StartFiles(owed);
}

void UpdateRun::StartFiles(const std::vector<Download>& downloads) {
    // A file that several rows name (articles packed in one archive), or that is owed and named again,
    // is fetched and unpacked once.
    std::vector<const Download*> files;
    for (const Download& d : downloads) {
        if (inFlight_.contains(d.localPath))
            continue;
        inFlight_.insert(d.localPath);
        files.push_back(&d);
    }
    if (files.empty())
        return;
    Authorities();
    pendingDownloads_ += static_cast<int>(files.size());
    for (const Download* d : files) {
        if (d->kind == DownloadKind::Archive)
            ++pendingArchives_;
    }
    for (const Download* d : files)
        StartFile(*d, site_);
    timerLoadFile_.start();
}

void UpdateRun::StartFile(const Download& d, int site) {
    const bool archive = d.kind == DownloadKind::Archive;
    std::optional<ExpectedBody> expected;
    if (manifest_) {
        const edition::Entry* entry = listed_.value(d.remotePath.mid(1));
        if (!entry) {
            // Not fetched at all; ended once the caller's step is over, as a download would be.
            QTimer::singleShot(0, this, [this, local = d.localPath, archive] {
                if (!inFlight_.contains(local))
                    return; // stopped
                DownloadEnded(local, context_.programFolder + local, archive, false,
                              updtext::CauseNotListed(), true);
            });
            return;
        }
        if (staged_) {
            FileFromBundle(d, *entry);
            return;
        }
        expected = ExpectedBody{entry->size, entry->sha256};
        fileJobs_.insert(d.localPath, {d, site});
    }
    downloads_.Start(d.remotePath, d.localPath, archive, FilesAddress(site), expected);
}

namespace {

// Puts a staged member in place of `target`: moved when it is still staged, else copied from where an
// earlier move put it. Written beside the target and renamed over it, so the old file stays on failure.
QString PlaceMember(const QString& member, const QString& placedBefore, const QString& target) {
    std::error_code error;
    const std::filesystem::path to(target.toStdString());
    std::filesystem::create_directories(to.parent_path(), error);
    if (error)
        return updtext::CauseWrite(QString::fromStdString(error.message()));
    const std::filesystem::path beside(target.toStdString() + ".bundle");
    const bool staged = QFileInfo::exists(member);
    if (staged)
        std::filesystem::rename(member.toStdString(), beside, error);
    if (!staged || error) { // moved already, or to another disk
        error.clear();
        std::filesystem::copy_file((staged ? member : placedBefore).toStdString(), beside,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    if (!error)
        std::filesystem::rename(beside, to, error);
    if (error) {
        std::filesystem::remove(beside, error);
        return updtext::CauseWrite(QString::fromStdString(error.message()));
    }
    return {};
}

} // namespace

void UpdateRun::FileFromBundle(const Download& d, const edition::Entry& entry) {
    const bool archive = d.kind == DownloadKind::Archive;
    QTimer::singleShot(0, this, [this, d, archive, name = entry.name, keep = staged_] {
        if (!inFlight_.contains(d.localPath))
            return; // stopped
        const QString member = keep->members.value(name);
        const QString target = context_.programFolder + d.localPath;
        if (member.isEmpty()) {
            // Not lasting: the file stays owed, for the site or another bundle.
            DownloadEnded(d.localPath, target, archive, false, updtext::CauseNotInBundle(), false);
            return;
        }
        view_.AddLog(updtext::FileStarted(d.localPath, pendingDownloads_));
        const QString cause = PlaceMember(member, placed_.value(member), target);
        if (cause.isEmpty())
            placed_.insert(member, target);
        DownloadEnded(d.localPath, target, archive, cause.isEmpty(), cause, false);
    });
}

void UpdateRun::DownloadEnded(const QString& localPath, const QString& fullPath, bool archive, bool ok,
                              const QString& cause, bool lasting) {
    const auto job = fileJobs_.find(localPath);
    if (job != fileJobs_.end()) {
        const auto [download, site] = *job;
        fileJobs_.erase(job);
        if (!ok && MirrorLeft(site)) {
            view_.AddLog(updtext::MirrorSkipped(FilesAddress(site), cause));
            StartFile(download, site + 1);
            return;
        }
    }
    if (!ok)
        Fail({UpdateFailure::Kind::Download, localPath,
              updtext::WithCause(updtext::FileFailed(localPath), cause)});
    if (archive && ok) {
        unpacker_.Unpack(fullPath); // the download counts as pending until its archive is unpacked
        return;
    }
    --pendingDownloads_;
    // A file the site does not have is not asked for again until a feed names it again.
    FileSettled(localPath, ok, ok || lasting);
    if (archive)
        ArchiveEnded();
}

void UpdateRun::FileSettled(const QString& localPath, bool arrived, bool settled) {
    inFlight_.remove(localPath);
    if (settled)
        owed_.Settle(localPath);
    if (!owedBatch_.remove(localPath))
        return;
    if (arrived)
        ++owedArrived_;
    if (owedBatch_.isEmpty())
        view_.AddLog(updtext::OwedEnded(owedArrived_, owedTotal_));
}

void UpdateRun::ArchiveEnded() {
    if (--pendingArchives_ != 0)
        return;
    // The tree shows the articles the import committed, whichever archive ended last.
    ReloadArticleTree();
}

void UpdateRun::ReloadArticleTree() {
    try {
        if (reloadArticleTree_)
            reloadArticleTree_();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

void UpdateRun::TimerLoadFileTimer() {
    view_.SetGauge(view_.Gauge() == gauge::kTimerHigh ? gauge::kTimerLow : gauge::kTimerHigh);
    if (pendingDownloads_ != 0)
        return;
    timerLoadFile_.stop();
    view_.AddLog(updtext::DownloadsDone());
    view_.SetGauge(gauge::kDownloadsDone);
    if (!view_.FeedChecked(2) && !busy_)
        view_.SetStartEnabled(true);
    ShowState();
    emit DownloadsEnded();
}

QList<const HttpGet*> UpdateRun::Transfers() const {
    QList<const HttpGet*> transfers;
    if (getter_ && getter_->Busy())
        transfers << getter_.data();
    // Each download's getter is a child of the downloads for as long as it runs.
    for (const HttpGet* getter : downloads_.findChildren<HttpGet*>(Qt::FindDirectChildrenOnly))
        if (getter->Busy())
            transfers << getter;
    return transfers;
}
