#pragma once

// The document index: `DocumentIndex`, a full-text index of the files the document and INFO searches read,
// kept in a file of its own in a cache folder, and `IndexedSearch`, one search answered through it.
//
// The index only narrows which files can hold a search word: the search still walks its folders and their
// listings in its own order, and takes from the index, per file, whether it holds a word and its link title.
// Before a folder is answered, its listing is compared with the index by size and modification time, and
// new, changed and removed files are brought up to date, so edits and unpacked archives are found at once.

#include "documents/uDocumentText.h"
#include "documents/uFolderListing.h"
#include "documents/uIndexStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class Log;

// Writes to the index in transactions of at most kWritesPerCommit writes: the first is begun at the first
// write, and at every kWritesPerCommit-th write the open one is committed and the next begun. Commit ends
// the open one; one that is not committed is rolled back when it ends, those committed before it stay.
class BatchedWrites {
public:
    static constexpr int kWritesPerCommit = 200;

    explicit BatchedWrites(IndexStore& store);
    ~BatchedWrites();
    BatchedWrites(const BatchedWrites&) = delete;
    BatchedWrites& operator=(const BatchedWrites&) = delete;
    // Before each write. Throws DbError.
    void Next();
    // Ends the open transaction, if any. Throws DbError.
    void Commit();

private:
    IndexStore& store_;
    std::unique_ptr<IndexStore::Transaction> transaction_;
    int writes_ = 0;
};

// One search over the index: the words and the files that held one of them when it began.
//
// What the search brings up to date is written through one BatchedWrites for all its folders: committed
// every BatchedWrites::kWritesPerCommit writes as the search goes, the rest when the search ends. A failure
// of the index rolls back only the writes since the last of those commits; the next search brings the rest
// up to date.
class IndexedSearch {
public:
    IndexedSearch(IndexStore& store, QStringList words, QSet<qint64> holding, std::function<void()> pump,
                  const Log* log);
    // Commits the writes not yet committed, unless the index failed during the search.
    ~IndexedSearch();
    IndexedSearch(const IndexedSearch&) = delete;
    IndexedSearch& operator=(const IndexedSearch&) = delete;

    // The files of a folder's listing that hold a word, by file name. The folder's entries are brought up to
    // date with the listing first; pending events run after every file read. When the index fails, the files
    // are read instead.
    QHash<QString, FoundFile> Matches(const FolderListing& listing);

private:
    IndexStore& store_;
    QStringList words_;
    QSet<qint64> holding_;
    std::function<void()> pump_;
    const Log* log_;
    BatchedWrites writes_;
    bool failed_ = false;
    // A folder answered once is not synchronised twice in one search (kind 3 may read it in both passes).
    QHash<QString, QHash<QString, FoundFile>> answered_;
};

// Brings the index's entries of a folder up to date with its listing: a file without an entry, or whose size
// or time of change (as listed) differs from it, is read and stored again; entries of files no longer listed
// are removed, through writes (which commits as it goes; the caller commits the rest). each(file, entry,
// digest) sees every listed file in order, with the digest of a file read now (null when its entry was
// current); it returns false to stop. Throws DbError.
void SyncFolder(IndexStore& store, const FolderListing& listing, const Log* log, BatchedWrites& writes,
                const std::function<bool(const ListedFile&, const IndexEntry&, const DocumentDigest*)>& each);

class DocumentIndex : public QObject {
    Q_OBJECT
public:
    // cacheFolder: the folder of the index file, made when missing (the owner keys it by program folder).
    DocumentIndex(const QString& cacheFolder, const Log* log, QObject* parent = nullptr);
    // Stops a running build and waits for its thread.
    ~DocumentIndex() override;

    // The index file.
    QString Path() const { return path_; }
    // Makes the index ready: at once when its file holds a complete build, else by a first build over
    // folders (the folders on disk that the document searches read) on a thread of its own (Progress, then
    // BuildEnded). Nothing while a build runs.
    void Start(const QStringList& folders);
    bool Ready() const { return ready_; }
    bool Building() const { return building_; }
    // Whether the index was ready and its file has been deleted since; Start builds it again.
    bool Lost() const;

    // A search for words through the index; none while the index cannot answer (not ready, building, its file
    // unusable or Lost) or a word has characters the index cannot hold; the caller then reads the files
    // itself.
    std::unique_ptr<IndexedSearch> Begin(const QStringList& words, std::function<void()> pump);

signals:
    // The first build's progress: files read or found current, of every listed file.
    void Progress(qint64 done, qint64 total);
    // The first build has ended; ready tells whether the index can answer now.
    void BuildEnded(bool ready);

private:
    void Build(const QStringList& folders);
    void Finish(bool complete);
    void WriteLog(const QString& line) const;

    QString cacheFolder_;
    QString path_;
    const Log* log_;
    bool ready_ = false;
    bool building_ = false;
    std::unique_ptr<IndexStore> store_; // this thread's connection, while ready
    std::atomic<bool> stop_{false};
    std::thread worker_;
};
