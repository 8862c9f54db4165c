#pragma once

// The document index's file: `IndexStore`, one SQLite file with the listed files (folder, name, size,
// modification time, link title), every letter run met in them with an FTS5 trigram table over the runs, and
// the runs of each file in a second FTS5 table. One connection per thread.

#include "database/uDatabase.h"
#include "documents/uDocumentText.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A failure of the index file; the search goes on without the index. The engine's failures come as
// DbError itself.
class IndexError : public DbError {
public:
    using DbError::DbError;
};

// What the index holds of one file.
struct IndexEntry {
    qint64 id = 0;
    qint64 size = 0;
    qint64 modified = 0; // the later of modification and status change, nanoseconds since the epoch
    std::optional<QString> title;
};

class IndexStore {
public:
    // Opens the file, creating it with its tables when missing. A file that is not an index of this kind
    // (another layout, not a database, damaged) is deleted and made anew. Throws DbError when neither
    // works.
    explicit IndexStore(const QString& path);
    ~IndexStore();
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    // The shortest word the trigram table finds by itself; shorter words are looked for in the stored runs.
    static constexpr int kTrigram = 3;

    // Whether a first build over every searched folder has ended; a build sets it when it ends.
    bool Complete();
    void SetComplete();

    // The entries of a folder (a disk path, as the build and the searches give it) by file name.
    QHash<QString, IndexEntry> Entries(const QString& folder);
    // Stores the file with its digest: a new entry, or the entry id (non-zero) replaced. Returns the id.
    qint64 Put(const QString& folder, const QString& name, qint64 size, qint64 modified,
               const DocumentDigest& digest, qint64 id = 0);
    void Remove(qint64 id);
    // The ids of the files whose letter runs hold the word (lowered, letters only).
    QSet<qint64> Holding(const QString& word);

    // A transaction around many writes (BEGIN, the locks taken as they are needed); Commit ends it, its
    // destructor rolls back an unended one and forgets the runs it added.
    class Transaction {
    public:
        explicit Transaction(IndexStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit() { transaction_.Commit(); }

    private:
        IndexStore& store_;
        ::Transaction transaction_;
    };

private:
    void Open(const QString& path);
    // Takes the file's postings out (they are taken out with the run numbers they were made of).
    void Forget(qint64 id);
    // The numbers of the runs, ascending, each once; new runs are added to the terms.
    std::vector<qint64> TermsOf(const QStringList& runs);
    Connection db_{Connection::OpenMode::OwnFile};
    // The statement of sql (a literal), prepared at its first use and reset for new values; the statements
    // are finalized before db_ is closed.
    Statement& Cached(const char* sql);
    std::map<const char*, std::unique_ptr<Statement>> statements_;
    // Every run's number, read at the first write.
    QHash<QString, qint64> terms_;
    bool termsLoaded_ = false;
};
