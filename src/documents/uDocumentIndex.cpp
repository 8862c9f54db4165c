/*
 * Keeps the index's entries in step with folder listings and answers searches through it.
 * SyncFolder compares each listed file with its stored entry by size and change time, rereads new
 * or changed files and removes entries of files no longer listed, writing through BatchedWrites.
 * IndexedSearch synchronises each folder once per search and matches files either by the digest
 * just read or by the entry ids found holding a word when the search began; after an index failure
 * it reads the files instead. DocumentIndex opens a complete store at once, or runs a first build
 * on a worker thread that reaches this object only through queued calls, and Finish then opens the
 * store again on the object's own thread.
 */
#include "documents/uDocumentIndex.h"

#include "documents/uIndexStore.h"
#include "util/uFiles.h"
#include "util/uLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The first build reports its progress at most this often.
constexpr qint64 kProgressMs = 100;

} // namespace

BatchedWrites::BatchedWrites(IndexStore& store) : store_(store) {}

BatchedWrites::~BatchedWrites() = default;

// The transaction is begun lazily and the count is raised before the test. With 200 writes per
// commit, the 200th call commits the first 199 writes and the 200th write goes into the new
// transaction, so every later batch holds 200.
void BatchedWrites::Next() {
    if (!transaction_)
        transaction_ = std::make_unique<IndexStore::Transaction>(store_);
    if (++writes_ % kWritesPerCommit == 0) {
        transaction_->Commit();
        transaction_ = std::make_unique<IndexStore::Transaction>(store_);
    }
}

void BatchedWrites::Commit() {
    if (transaction_)
        transaction_->Commit();
    // Dropped so that the next Next begins a fresh transaction instead of reusing a committed one.
    transaction_.reset();
}

void SyncFolder(
    IndexStore& store, const FolderListing& listing, const Log* log, BatchedWrites& writes,
    const std::function<bool(const ListedFile&, const IndexEntry&, const DocumentDigest*)>& each) {
    const QString& diskFolder = listing.folder;
    QHash<QString, IndexEntry> stored = store.Entries(diskFolder);
    auto write = [&] { writes.Next(); };
    bool go = true;
    for (const ListedFile& file : listing.files) {
        const QString& name = file.name;
        const qint64 size = file.size;
        const qint64 modified = file.changed;
        const auto it = stored.constFind(name);
        // An entry is current only when both size and change time match; its file is not read and
        // each gets a null digest.
        if (it != stored.cend() && it->size == size && it->modified == modified) {
            go = each(file, *it, nullptr);
        } else {
            // Size and time were taken before the read: a file changed meanwhile differs at the next search.
            const DocumentDigest digest = Digest(LoadTextFile(listing.PathOf(file), log));
            write();
            IndexEntry entry{0, size, modified, digest.title};
            // The old entry's id, or 0 for a new file, is handed to Put; the id it returns is the
            // one each sees.
            entry.id = store.Put(diskFolder, name, size, modified, digest, it != stored.cend() ? it->id : 0);
            go = each(file, entry, &digest);
        }
        // Matched names leave the map, so what remains after the walk is exactly the entries
        // without a listed file.
        if (it != stored.cend())
            stored.erase(it);
        if (!go)
            break;
    }
    // Skipped when each stopped the walk: the files not yet visited are still in the map and would
    // be removed by mistake.
    if (go) {
        for (const IndexEntry& gone : std::as_const(stored)) {
            write();
            store.Remove(gone.id);
        }
    }
}

IndexedSearch::IndexedSearch(IndexStore& store, QStringList words, QSet<qint64> holding,
                             std::function<void()> pump, const Log* log)
    : store_(store), words_(std::move(words)), holding_(std::move(holding)), pump_(std::move(pump)),
      log_(log), writes_(store) {
    // A no-op default lets every later call skip a null check.
    if (!pump_)
        pump_ = [] {};
}

IndexedSearch::~IndexedSearch() {
    if (failed_)
        return; // the writes since the last commit are rolled back; the next search makes them again
    try {
        writes_.Commit();
    } catch (const std::exception& e) {
        if (log_)
            log_->WriteLog(QStringLiteral("document index: ") + QString::fromUtf8(e.what()));
    }
}

QHash<QString, FoundFile> IndexedSearch::Matches(const FolderListing& listing) {
    const QString& diskFolder = listing.folder;
    const auto done = answered_.constFind(diskFolder);
    // A folder answered earlier in this search returns its earlier result without touching the
    // index again.
    if (done != answered_.cend())
        return *done;
    QHash<QString, FoundFile> found;
    if (!failed_) {
        try {
            SyncFolder(store_, listing, log_, writes_,
                       [&](const ListedFile& file, const IndexEntry& entry, const DocumentDigest* digest) {
                           // A file read now is matched against its own letter runs; a current one
                           // by whether its id was among those holding a word when the search
                           // began. Events are pumped only after an actual read.
                           if (digest ? RunsHoldAnyWord(digest->runs, words_) : holding_.contains(entry.id))
                               found.insert(file.name, FoundFile{entry.title});
                           if (digest)
                               pump_();
                           return true;
                       });
            answered_.insert(diskFolder, found);
            return found;
        } catch (const std::exception& e) {
            if (log_)
                log_->WriteLog(QStringLiteral("document index: ") + QString::fromUtf8(e.what()));
            failed_ = true;
            found.clear();
        }
    }
    for (const ListedFile& file : listing.files) {
        if (const auto hit = ScanFile(listing.PathOf(file), words_, log_))
            found.insert(file.name, *hit);
        pump_();
    }
    answered_.insert(diskFolder, found);
    return found;
}

DocumentIndex::DocumentIndex(const QString& cacheFolder, const Log* log, QObject* parent)
    : QObject(parent), cacheFolder_(cacheFolder),
      path_(QDir(cacheFolder).filePath(QStringLiteral("index.db"))), log_(log) {}

DocumentIndex::~DocumentIndex() {
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

void DocumentIndex::WriteLog(const QString& line) const {
    if (log_)
        log_->WriteLog(QStringLiteral("document index: ") + line);
}

bool DocumentIndex::Lost() const {
    return ready_ && !building_ && store_ && !QFileInfo::exists(path_);
}

void DocumentIndex::Start(const QStringList& folders) {
    if (building_)
        return;
    if (Lost())
        WriteLog(QStringLiteral("the index file is gone; building it again"));
    // Cleared first, so any early return below leaves the index not ready.
    ready_ = false;
    store_.reset();
    if (!QDir().mkpath(cacheFolder_)) {
        WriteLog(QStringLiteral("cannot make ") + cacheFolder_);
        return;
    }
    try {
        auto store = std::make_unique<IndexStore>(path_);
        // An incomplete store is dropped here and a build runs on a fresh connection of the
        // worker's own.
        if (store->Complete()) {
            store_ = std::move(store);
            ready_ = true;
            return;
        }
    } catch (const std::exception& e) {
        WriteLog(QString::fromUtf8(e.what()));
        return;
    }
    QStringList unique = folders;
    unique.removeDuplicates();
    // A thread still joinable must be joined before being assigned, or std::terminate is called.
    if (worker_.joinable())
        worker_.join(); // a build that has ended already
    building_ = true;
    stop_ = false;
    worker_ = std::thread([this, unique] { Build(unique); });
}

// On the build's thread: nothing here touches this object's state but through queued calls.
void DocumentIndex::Build(const QStringList& folders) {
    bool complete = false;
    try {
        IndexStore store(path_);
        std::vector<FolderListing> listings;
        qint64 total = 0;
        for (const QString& folder : folders) {
            listings.push_back(ListHtmFiles(folder));
            total += listings.back().files.size();
        }
        qint64 done = 0;
        QElapsedTimer since;
        since.start();
        auto report = [this, &done, total] {
            // The queued lambda copies done and total, so each signal carries the count at the
            // moment of the report.
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit Progress(done, total); }, Qt::QueuedConnection);
        };
        report();
        for (const FolderListing& listing : listings) {
            if (stop_)
                break;
            BatchedWrites writes(store);
            SyncFolder(store, listing, nullptr, writes,
                       [&](const ListedFile&, const IndexEntry&, const DocumentDigest*) {
                           ++done;
                           if (since.elapsed() >= kProgressMs) {
                               report();
                               since.restart();
                           }
                           // Returning false lets the destructor stop a folder midway; the writes
                           // already made are still committed below.
                           return !stop_;
                       });
            writes.Commit();
        }
        // Only a build that was not stopped marks the file complete; otherwise the next Start
        // builds again, and SyncFolder skips the entries already current.
        if (!stop_) {
            report();
            store.SetComplete();
            complete = true;
        }
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        QMetaObject::invokeMethod(
            this, [this, error] { WriteLog(error); }, Qt::QueuedConnection);
    } catch (...) {
    }
    QMetaObject::invokeMethod(
        this, [this, complete] { Finish(complete); }, Qt::QueuedConnection);
}

void DocumentIndex::Finish(bool complete) {
    building_ = false;
    if (complete) {
        try {
            // The build's store lived on the worker thread; a new connection is opened here for
            // the searches.
            store_ = std::make_unique<IndexStore>(path_);
            ready_ = true;
        } catch (const std::exception& e) {
            WriteLog(QString::fromUtf8(e.what()));
        }
    }
    emit BuildEnded(ready_);
}

std::unique_ptr<IndexedSearch> DocumentIndex::Begin(const QStringList& words, std::function<void()> pump) {
    if (!ready_ || building_ || !store_ || Lost())
        return nullptr;
    for (const QString& w : words) {
        for (const QChar c : w) {
            if (c.isSurrogate())
                return nullptr; // never in a file's text; the files are read instead
        }
    }
    try {
        QSet<qint64> holding;
        for (const QString& w : words)
            holding.unite(store_->Holding(w));
        return std::make_unique<IndexedSearch>(*store_, words, std::move(holding), std::move(pump), log_);
    } catch (const std::exception& e) {
        WriteLog(QString::fromUtf8(e.what()));
        return nullptr;
    }
}
