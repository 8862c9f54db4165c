#include "documents/uIndexStore.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <vector>

namespace {

// The layout of the file; a file of another layout is made anew.
constexpr int kLayout = 5;

// Two levels. terms: every letter run met in any file, once, with the trigram table over them (terms_text),
// which finds the runs that hold a word. postings: per file, the numbers of its runs as words of a
// contentless table without positions, which finds the files of those runs. file_terms keeps a file's run
// numbers (ascending, as differences in variable-length bytes): the values its postings are taken out with;
// they live apart from files, whose small rows every search reads folder by folder.
// A run stays in terms when no file holds it any more; it then leads to no file.
const char* const kSchema =
    "CREATE TABLE files(id INTEGER PRIMARY KEY, folder TEXT NOT NULL, name TEXT NOT NULL, "
    "size INTEGER NOT NULL, modified INTEGER NOT NULL, title TEXT, UNIQUE(folder, name));"
    "CREATE TABLE file_terms(id INTEGER PRIMARY KEY, terms BLOB NOT NULL);"
    "CREATE TABLE terms(id INTEGER PRIMARY KEY, run TEXT NOT NULL UNIQUE);"
    "CREATE VIRTUAL TABLE terms_text USING fts5(run, content='terms', content_rowid='id', "
    "tokenize='trigram case_sensitive 1');"
    "CREATE VIRTUAL TABLE postings USING fts5(terms, content='', detail=none, tokenize='ascii');"
    "CREATE TABLE state(key TEXT PRIMARY KEY, value TEXT);"
    "PRAGMA user_version = 5;";

// Run numbers per postings query when a word is held by many runs.
constexpr int kTermsPerQuery = 200;

// Ascending numbers as differences, 7 bits a byte.
QByteArray PackTerms(const std::vector<qint64>& ids) {
    QByteArray out;
    qint64 last = 0;
    for (const qint64 id : ids) {
        quint64 d = quint64(id - last);
        last = id;
        while (d >= 0x80) {
            out += char((d & 0x7F) | 0x80);
            d >>= 7;
        }
        out += char(d);
    }
    return out;
}

std::vector<qint64> UnpackTerms(const QByteArray& packed) {
    std::vector<qint64> ids;
    qint64 last = 0;
    quint64 d = 0;
    int shift = 0;
    for (const char c : packed) {
        d |= quint64(uchar(c) & 0x7F) << shift;
        if (uchar(c) & 0x80) {
            shift += 7;
            continue;
        }
        last += qint64(d);
        ids.push_back(last);
        d = 0;
        shift = 0;
    }
    return ids;
}

// The postings text of run numbers: their decimals, blank-separated (ASCII, so UTF-8 as it is).
QByteArray PostingsText(const std::vector<qint64>& ids) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(ids.size()) * 8);
    char digits[24];
    for (const qint64 id : ids) {
        if (!text.isEmpty())
            text += ' ';
        quint64 v = quint64(id);
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0)
            text += digits[--n];
    }
    return text;
}

} // namespace

namespace {

void RemoveFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

IndexStore::IndexStore(const QString& path) {
    // A log left beside a deleted index belongs to that index, not to the one made now.
    if (!QFile::exists(path))
        RemoveFiles(path);
    try {
        Open(path);
    } catch (const DbError&) {
        db_.Disconnect();
        RemoveFiles(path);
        Open(path);
    }
}

IndexStore::~IndexStore() = default;

void IndexStore::Open(const QString& path) {
    db_.SetDatabase(path);
    db_.Connect();
    qint64 layout = 0;
    {
        Statement version(db_, "PRAGMA user_version;");
        if (version.Step())
            layout = version.Int(0);
    }
    if (layout == 0) {
        Exec(db_, QStringLiteral("PRAGMA journal_mode = WAL;"));
        ::Transaction schema(db_, ::Transaction::Lock::Deferred);
        Exec(db_, QString::fromUtf8(kSchema));
        schema.Commit();
    } else if (layout != kLayout) {
        throw IndexError("another index layout");
    }
    // A cache: a crash may lose the last writes, never the file's consistency (write-ahead log).
    Exec(db_, QStringLiteral("PRAGMA synchronous = NORMAL;"));
    Statement check(db_, "SELECT count(*) FROM files WHERE id = 0;");
    check.Step();
}

bool IndexStore::Complete() {
    Statement s(db_, "SELECT value FROM state WHERE key = 'complete';");
    return s.Step() && s.Text(0) == QLatin1String("1");
}

void IndexStore::SetComplete() {
    Exec(db_, QStringLiteral("INSERT OR REPLACE INTO state(key, value) VALUES('complete', '1');"));
}

Statement& IndexStore::Cached(const char* sql) {
    std::unique_ptr<Statement>& statement = statements_[sql];
    if (!statement)
        statement = std::make_unique<Statement>(db_, sql);
    statement->Reset();
    return *statement;
}

QHash<QString, IndexEntry> IndexStore::Entries(const QString& folder) {
    Statement& s = Cached("SELECT name, id, size, modified, title FROM files WHERE folder = ?;");
    s.Bind(folder);
    QHash<QString, IndexEntry> entries;
    while (s.Step()) {
        IndexEntry e{s.Int(1), s.Int(2), s.Int(3), std::nullopt};
        if (!s.Null(4))
            e.title = s.Text(4);
        entries.insert(s.Text(0), e);
    }
    return entries;
}

std::vector<qint64> IndexStore::TermsOf(const QStringList& runs) {
    if (!termsLoaded_) {
        Statement all(db_, "SELECT id, run FROM terms;");
        while (all.Step())
            terms_.insert(all.Text(1), all.Int(0));
        termsLoaded_ = true;
    }
    std::vector<qint64> ids;
    std::unique_ptr<Statement> add, text;
    for (const QString& run : runs) {
        auto it = terms_.constFind(run);
        if (it == terms_.cend()) {
            if (!add) {
                add = std::make_unique<Statement>(db_, "INSERT INTO terms(run) VALUES(?);");
                text = std::make_unique<Statement>(db_, "INSERT INTO terms_text(rowid, run) VALUES(?, ?);");
            }
            add->Reset();
            add->Bind(run).Step();
            const qint64 id = db_.LastInsertId();
            text->Reset();
            text->Bind(id).Bind(run).Step();
            it = terms_.insert(run, id);
        }
        ids.push_back(*it);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

qint64 IndexStore::Put(const QString& folder, const QString& name, qint64 size, qint64 modified,
                       const DocumentDigest& digest, qint64 id) {
    const std::vector<qint64> terms = TermsOf(digest.runs);
    if (id != 0) {
        Forget(id);
        Cached("UPDATE files SET size = ?, modified = ?, title = ? WHERE id = ?;")
            .Bind(size)
            .Bind(modified)
            .Bind(digest.title)
            .Bind(id)
            .Step();
    } else {
        Cached("INSERT INTO files(folder, name, size, modified, title) VALUES(?, ?, ?, ?, ?);")
            .Bind(folder)
            .Bind(name)
            .Bind(size)
            .Bind(modified)
            .Bind(digest.title)
            .Step();
        id = db_.LastInsertId();
    }
    Cached("INSERT OR REPLACE INTO file_terms(id, terms) VALUES(?, ?);")
        .Bind(id)
        .BindBlob(PackTerms(terms))
        .Step();
    Cached("INSERT INTO postings(rowid, terms) VALUES(?, ?);").Bind(id).BindUtf8(PostingsText(terms)).Step();
    return id;
}

void IndexStore::Forget(qint64 id) {
    Statement& old = Cached("SELECT terms FROM file_terms WHERE id = ?;");
    old.Bind(id);
    if (!old.Step())
        return;
    const QByteArray text = PostingsText(UnpackTerms(old.Blob(0)));
    old.Reset();
    Cached("INSERT INTO postings(postings, rowid, terms) VALUES('delete', ?, ?);")
        .Bind(id)
        .BindUtf8(text)
        .Step();
}

void IndexStore::Remove(qint64 id) {
    Forget(id);
    Cached("DELETE FROM files WHERE id = ?;").Bind(id).Step();
    Cached("DELETE FROM file_terms WHERE id = ?;").Bind(id).Step();
}

QSet<qint64> IndexStore::Holding(const QString& word) {
    // The runs that hold the word: a phrase of its trigrams at consecutive places, or, for a word too short
    // for a trigram, a look at every run.
    std::vector<qint64> terms;
    {
        const bool trigram = word.size() >= kTrigram;
        Statement s(db_, trigram ? "SELECT rowid FROM terms_text WHERE terms_text MATCH ?;"
                                 : "SELECT id FROM terms WHERE instr(run, ?) > 0;");
        s.Bind(trigram ? QLatin1Char('"') + word + QLatin1Char('"') : word);
        while (s.Step())
            terms.push_back(s.Int(0));
    }
    // The files of those runs.
    QSet<qint64> files;
    Statement s(db_, "SELECT rowid FROM postings WHERE postings MATCH ?;");
    for (std::size_t from = 0; from < terms.size(); from += kTermsPerQuery) {
        QString query;
        for (std::size_t i = from; i < std::min(terms.size(), from + kTermsPerQuery); ++i) {
            if (!query.isEmpty())
                query += QStringLiteral(" OR ");
            query += QString::number(terms[i]);
        }
        s.Reset();
        s.Bind(query);
        while (s.Step())
            files.insert(s.Int(0));
    }
    return files;
}

IndexStore::Transaction::Transaction(IndexStore& store)
    : store_(store), transaction_(store.db_, ::Transaction::Lock::Deferred) {}

IndexStore::Transaction::~Transaction() {
    if (!transaction_.Committed()) {
        // Runs added in the transaction are gone with it (the guard rolls it back when it ends): their
        // numbers are read again at the next write.
        store_.terms_.clear();
        store_.termsLoaded_ = false;
    }
}
