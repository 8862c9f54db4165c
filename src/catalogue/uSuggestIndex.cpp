/*
 * Builds and queries the suggestion index. Build reads the organisations, their goods texts and
 * the given tree entries from the catalogue. For each suggestion it writes one `entry` row and one
 * token row in its group's FTS5 table, all into a fresh file that is then renamed over the old
 * one. A `SuggestIndex` opens that file only when first used, through `State`, which prepares one
 * query per group and a trigram query over the names' words. Ask first matches the typed words as
 * they are; only when that finds nothing does it swap words for their nearest name words and try
 * once more. Goods excerpts are not stored in the index: they are read back from the catalogue
 * whose path the index keeps in `meta`.
 */
#include "catalogue/uSuggestIndex.h"

#include "catalogue/uWordForms.h"
#include "database/uDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace suggest {

namespace {

// The fewest letters, summed over all typed words, before Ask queries at all; also the shortest
// head an excerpt looks for and the shortest common beginning that is set in bold.
constexpr int kMinLetters = 2;
// A goods excerpt shows about this many characters of the goods text.
constexpr int kExcerpt = 80;

// Gives words0 to words4, the same names the INSERT statements in Build spell out, so the group
// numbers, kGroupCount and those statements must stay in step.
QString WordsTable(int group) {
    return QStringLiteral("words%1").arg(group);
}

// The stems of a build, each word stemmed once (a catalogue repeats its words many times over), and the
// words of names among them: three letters or more, numbers aside, the words a typo is corrected to.
class Stems {
public:
    // A number is its own stem, and no word a typo is corrected to.
    const QString& Of(const QString& word, bool ofName) {
        // A word starting with a digit is returned as it is and never enters `known_`, so it is
        // never stemmed and never offered as a typo correction.
        if (word.front().isDigit())
            return word;
        // The cache stems each distinct word once, whether it comes from a name or from goods
        // text.
        auto it = known_.find(word);
        if (it == known_.end())
            it = known_.insert(word, {forms_.Stem(word), false});
        // The name flag only ever turns on: a word first met in goods text and later in a name
        // still becomes a name word. Words under three letters are left out because Nearest looks
        // words up by their three-letter runs, and such a word has none.
        if (ofName && !it->ofName && word.size() >= 3)
            it->ofName = true;
        return it->stem;
    }
    // These words fill the `vocab` table. Their hash order does not matter, because `vocab` is
    // queried by rank.
    QStringList NameWords() const {
        QStringList words;
        for (auto it = known_.cbegin(); it != known_.cend(); ++it)
            if (it->ofName)
                words << it.key();
        return words;
    }

private:
    // `stem` is the WordForms stem; `ofName` says whether the word was met in a name with three
    // letters or more.
    struct Known {
        QString stem;
        bool ofName;
    };
    WordForms forms_;
    QHash<QString, Known> known_;
};

// The text a name is indexed by: each word folded and its stem, once each.
QString NameTokens(const QStringList& words, Stems& stems) {
    // Each word adds its stem and, only when it differs, the word too. For example, words a (stem
    // a) and bc (stem b) give "a b bc". This lets a typed stem or a prefix of the whole word both
    // match.
    QStringList tokens;
    for (const QString& word : words) {
        const QString& stem = stems.Of(word, true);
        tokens << stem;
        if (stem != word)
            tokens << word;
    }
    return tokens.join(QLatin1Char(' '));
}

// Goods words are indexed by their stems alone and are marked as not from a name, so goods text
// never feeds the typo vocabulary.
QString StemTokens(const QString& text, Stems& stems) {
    QStringList tokens;
    for (const QString& word : WordForms::Words(text))
        tokens << stems.Of(word, false);
    return tokens.join(QLatin1Char(' '));
}

// Makes an FTS5 string literal, doubling any inner quote (ab"c becomes "ab""c"), so typed
// characters are read as text and not as query syntax.
QString Quoted(const QString& term) {
    QString q = term;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The FTS5 expression of typed words: all but the last by their stem, the last as a prefix.
QString MatchExpression(const QStringList& words, WordForms& forms) {
    // Terms written side by side are ANDed by FTS5. For typed "ab cde" where cde stems to cd, the
    // expression is "ab" ("cd"* OR "cde"*): the OR covers both the stem and the folded word that
    // NameTokens stored.
    QStringList terms;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString stem = forms.Stem(words[i]);
        if (i + 1 < words.size())
            terms << Quoted(stem);
        else if (stem == words[i])
            terms << Quoted(stem) + QLatin1Char('*');
        else
            terms << QStringLiteral("(%1* OR %2*)").arg(Quoted(stem), Quoted(words[i]));
    }
    return terms.join(QLatin1Char(' '));
}

// Edit distance (insert, delete, replace, each costing 1) kept in one row; `diagonal` carries the
// previous row's value at j-1. For example cat/cut gives 1, and ab/ba gives 2 because a swap
// counts as two edits.
int Distance(const QString& a, const QString& b) {
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[static_cast<std::size_t>(j)];
            row[static_cast<std::size_t>(j)] = std::min({up + 1, row[static_cast<std::size_t>(j - 1)] + 1,
                                                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row.back();
}

// Words up to five letters may be one letter off, longer ones two.
int Allowed(const QString& word) {
    // Nearest starts its best distance at this plus one, so a candidate is accepted only at a
    // distance no greater than this.
    return word.size() <= 5 ? 1 : 2;
}

// Finds the earliest place in the folded text where any typed word's head occurs, and cuts about
// 80 characters starting 20 before it. With a match at 100, the excerpt is mid(80, 80), with an
// ellipsis on both sides when the text runs past 160. With no match, `at` stays -1 and the excerpt
// starts at 0.
QString Excerpt(const QString& text, const QStringList& typed) {
    const QString folded = WordForms::Fold(text);
    qsizetype at = -1;
    for (const QString& word : typed) {
        // The head drops the last two letters but keeps at least two, so an inflected ending still
        // finds the word. For example, window gives wind, ab stays ab, and a one-letter word stays
        // whole.
        const QString head = word.left(std::max<qsizetype>(kMinLetters, word.size() - 2));
        const qsizetype found = folded.indexOf(head);
        if (found >= 0 && (at < 0 || found < at))
            at = found;
    }
    const qsizetype start = std::max<qsizetype>(0, at - kExcerpt / 4);
    QString excerpt = text.mid(start, kExcerpt).simplified();
    // The ellipsis character marks each end where text was cut off.
    if (start > 0)
        excerpt.prepend(QChar(0x2026));
    if (start + kExcerpt < text.size())
        excerpt.append(QChar(0x2026));
    return excerpt;
}

} // namespace

// A value outside the enum falls through to an empty caption.
QString GroupCaption(Group group) {
    switch (group) {
    case Group::Organisation:
        return QStringLiteral("Организации");
    case Group::Goods:
        return QStringLiteral("Товары и услуги");
    case Group::Section:
        return QStringLiteral("Разделы и населённые пункты");
    case Group::Document:
        return QStringLiteral("Нормативные документы");
    case Group::Article:
        return QStringLiteral("Статьи");
    }
    return {};
}

QString TyposCaption() {
    return QStringLiteral("Возможно, вы искали");
}

// Gives, for example, "/abs/path|1024@<msecs>|-" when there is no -wal file. A write to the
// database or to its log changes a size or a time, so the identity differs and a rebuild follows.
QString DatabaseIdentity(const QString& dbPath) {
    QStringList parts{QFileInfo(dbPath).absoluteFilePath()};
    for (const QString& file : {dbPath, dbPath + QStringLiteral("-wal")}) {
        const QFileInfo info(file);
        parts << (info.exists() ? QString::number(info.size()) + QLatin1Char('@') +
                                      QString::number(info.lastModified().toMSecsSinceEpoch())
                                : QStringLiteral("-"));
    }
    return parts.join(QLatin1Char('|'));
}

// Walks runs of letters and digits, escaping every other character one at a time. Each run is
// bolded for the longest beginning it shares with any typed word, when that shared beginning
// reaches min(2, word length). For example, typed cat against caption cable shares ca, giving
// <b>ca</b>ble; a one-letter typed word bolds one letter.
QString HighlightHtml(const QString& caption, const QString& typed) {
    const QStringList words = WordForms::Words(typed);
    QString html;
    qsizetype i = 0;
    while (i < caption.size()) {
        if (!caption[i].isLetterOrNumber()) {
            html += QString(caption[i]).toHtmlEscaped();
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < caption.size() && caption[end].isLetterOrNumber())
            ++end;
        const QString word = caption.mid(i, end - i);
        const QString folded = WordForms::Fold(word);
        qsizetype bold = 0;
        for (const QString& w : words) {
            qsizetype common = 0;
            while (common < w.size() && common < folded.size() && w[common] == folded[common])
                ++common;
            if (common >= std::min<qsizetype>(kMinLetters, w.size()))
                bold = std::max(bold, common);
        }
        if (bold > 0)
            html += QStringLiteral("<b>") + word.left(bold).toHtmlEscaped() + QStringLiteral("</b>") +
                    word.mid(bold).toHtmlEscaped();
        else
            html += word.toHtmlEscaped();
        i = end;
    }
    return html;
}

// Writes everything into path.building inside one transaction. On cancellation it returns before
// the commit and leaves the live index untouched.
void SuggestIndex::Build(const QString& path, const QString& dbPath, const std::vector<Entry>& trees,
                         const std::atomic<bool>& cancelled) {
    // The identity is taken before any row is read, so a write to the catalogue during the build
    // leaves a recorded identity that no longer matches, and the next refresh builds again.
    const QString identity = DatabaseIdentity(dbPath);
    const QString building = path + QStringLiteral(".building");
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Clears a leftover from a cancelled or failed build.
    QFile::remove(building);
    {
        Connection out(Connection::OpenMode::OwnFile);
        out.SetDatabase(building);
        // Journalling and syncing are turned off for speed. A crash can only spoil the .building
        // file, because the live index is replaced only after the commit.
        Exec(out, QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"));
        Transaction transaction(out);
        Exec(out, QStringLiteral("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                                 "CREATE TABLE entry(id INTEGER PRIMARY KEY, grp INTEGER, caption TEXT, "
                                 "detail TEXT, target TEXT, hidden INTEGER);"
                                 "CREATE VIRTUAL TABLE vocab USING fts5(word, tokenize='trigram');"));
        // These contentless tables (detail=none, no column sizes) record only which rowids hold
        // each token. That is enough for the token and prefix ANDs that MatchExpression builds;
        // what is shown comes from `entry`.
        for (int g = 0; g < kGroupCount; ++g)
            Exec(out, QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(w, content='', columnsize=0, "
                                     "detail=none, tokenize='unicode61 remove_diacritics 0');")
                          .arg(WordsTable(g)));
        Statement addEntry(out, "INSERT INTO entry(grp, caption, detail, target, hidden) VALUES(?,?,?,?,?)");
        // Indexed by the Group value, so this order must follow the enum.
        Statement addWords[kGroupCount] = {Statement(out, "INSERT INTO words0(rowid, w) VALUES(?,?)"),
                                           Statement(out, "INSERT INTO words1(rowid, w) VALUES(?,?)"),
                                           Statement(out, "INSERT INTO words2(rowid, w) VALUES(?,?)"),
                                           Statement(out, "INSERT INTO words3(rowid, w) VALUES(?,?)"),
                                           Statement(out, "INSERT INTO words4(rowid, w) VALUES(?,?)")};
        Stems stems;
        // An entry with no tokens is skipped. The token row takes the entry's id as its rowid, and
        // the group query joins on exactly that.
        auto add = [&](Group group, const QString& caption, const QString& detail, const QString& target,
                       bool hidden, const QString& tokens) {
            if (tokens.isEmpty())
                return;
            addEntry.Bind(static_cast<qint64>(group))
                .Bind(caption)
                .Bind(detail)
                .Bind(target)
                .Bind(static_cast<qint64>(hidden ? 1 : 0));
            addEntry.Run();
            addWords[static_cast<int>(group)].Bind(out.LastInsertId()).Bind(tokens);
            addWords[static_cast<int>(group)].Run();
        };
        // A name is found by its words; an organisation also by those of its short name.
        auto name = [&](Group group, const QString& caption, const QString& detail, const QString& target,
                        bool hidden) {
            // Only organisations add the words of their detail (the short name); other groups are
            // found by caption alone.
            const QStringList words = WordForms::Words(group == Group::Organisation && !detail.isEmpty()
                                                           ? caption + QLatin1Char(' ') + detail
                                                           : caption);
            add(group, caption, detail, target, hidden, NameTokens(words, stems));
        };

        Connection catalogue;
        catalogue.SetDatabase(dbPath);
        // In list order, so that each group offers the organisations the lists show first. The goods texts
        // are read apart, unsorted: a sort that carried them would cost more than the rest of the build.
        Statement orgs(catalogue, "SELECT id_org, name_org, short_name_org, cd, rowid FROM organizations "
                                  "ORDER BY baner_org DESC, page_name_org DESC, short_name_org ASC");
        struct Goods {
            QString name, id;
            bool hidden;
            qint64 rowid;
        };
        std::vector<Goods> listed;
        QHash<qint64, qsizetype> position;
        while (orgs.Step()) {
            if (cancelled)
                return;
            const QString id = orgs.Text(0);
            const QString nameText = orgs.Text(1);
            const QString shortName = orgs.Text(2);
            // Anything but exactly "y" in cd makes the organisation hidden.
            const bool hidden = orgs.Text(3) != QLatin1String("y");
            // A short name equal to the name is dropped, so it is neither shown nor indexed twice.
            name(Group::Organisation, nameText, shortName == nameText ? QString() : shortName, id, hidden);
            // Maps the catalogue rowid to a place in `listed`, which lets the unsorted goods pass
            // below be put back in list order.
            position.insert(orgs.Int(4), static_cast<qsizetype>(listed.size()));
            listed.push_back({nameText, id, hidden, orgs.Int(4)});
        }
        std::vector<std::pair<qsizetype, QString>> goods; // list position, goods tokens
        Statement texts(catalogue, "SELECT rowid, comment_org FROM organizations");
        while (texts.Step()) {
            if (cancelled)
                return;
            const QString tokens = StemTokens(texts.Text(1), stems);
            if (!tokens.isEmpty())
                goods.emplace_back(position.value(texts.Int(0), -1), tokens);
        }
        std::sort(goods.begin(), goods.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at, tokens] : goods) {
            if (cancelled)
                return;
            if (at < 0)
                continue; // written meanwhile
            const Goods& g = listed[static_cast<std::size_t>(at)];
            // The goods text stays in the catalogue: the excerpt is read from there when it is shown.
            add(Group::Goods, g.name, QString::number(g.rowid), g.id, g.hidden, tokens);
        }
        for (const Entry& e : trees) {
            if (cancelled)
                return;
            name(e.group, e.caption, e.detail, e.target, e.hidden);
        }
        // `vocab` is written after every name has passed through `stems`, so it holds each name
        // word of three letters or more once.
        Statement addWord(out, "INSERT INTO vocab(word) VALUES(?)");
        for (const QString& word : stems.NameWords()) {
            addWord.Bind(word);
            addWord.Run();
        }
        Statement meta(out, "INSERT INTO meta(key, value) VALUES('identity', ?), ('database', ?)");
        meta.Bind(identity).Bind(QFileInfo(dbPath).absoluteFilePath());
        meta.Run();
        transaction.Commit();
    }
    // QFile::rename does not overwrite an existing file, so the old index is removed first. If the
    // rename then fails, no index is left, Identity comes back empty, and the next refresh builds
    // again.
    QFile::remove(path);
    if (!QFile::rename(building, path)) {
        QFile::remove(building);
        throw DbError("cannot rename " + building.toStdString());
    }
}

// The connection and statements are opened on first use and released by Close. `opened` guards
// against preparing them twice.
struct SuggestIndex::State {
    QString path;
    Connection db{Connection::OpenMode::OwnFile};
    WordForms forms;
    bool opened = false;
    std::unique_ptr<Statement> groups[kGroupCount];
    std::unique_ptr<Statement> vocab;
    Connection catalogue;
    std::unique_ptr<Statement> goodsText;

    // The goods text of an organisation by its rowid in the catalogue the index was built from.
    QString GoodsText(const QString& rowid) {
        if (!goodsText) {
            Statement where(db, "SELECT value FROM meta WHERE key = 'database'");
            if (!where.Step())
                return {};
            catalogue.SetDatabase(where.Text(0));
            goodsText = std::make_unique<Statement>(catalogue,
                                                    "SELECT comment_org FROM organizations WHERE rowid = ?");
        }
        goodsText->Reset();
        goodsText->Bind(rowid.toLongLong());
        return goodsText->Step() ? goodsText->Text(0) : QString();
    }

    // A missing file makes Ask return an empty answer. `opened` is set only after every statement
    // is prepared, so an exception part way leaves the next call to try again.
    bool Open() {
        if (opened)
            return true;
        if (!QFileInfo::exists(path))
            return false;
        db.SetDatabase(path);
        db.Connect();
        // The second parameter is the admin flag: hidden rows pass only when it is 1. LIMIT caps
        // each group at perGroup.
        for (int g = 0; g < kGroupCount; ++g)
            groups[g] = std::make_unique<Statement>(
                db, QStringLiteral(
                        "SELECT e.caption, e.detail, e.target FROM %1 w JOIN entry e ON e.id = w.rowid "
                        "WHERE %1 MATCH ? AND (e.hidden = 0 OR ?) LIMIT ?")
                        .arg(WordsTable(g)));
        // Candidates are any name words sharing a three-letter run with the typed word, taken in
        // FTS5 rank order, at most 40 of them.
        vocab = std::make_unique<Statement>(
            db, "SELECT word FROM vocab WHERE vocab MATCH ? ORDER BY rank LIMIT 40");
        opened = true;
        return true;
    }

    // Items are appended one group after another, so the answer comes out grouped in group order.
    // `typed` is used only to place the goods excerpts.
    void Find(const QStringList& words, const QStringList& typed, bool admin, int perGroup, Answer& answer) {
        const QString match = MatchExpression(words, forms);
        for (int g = 0; g < kGroupCount; ++g) {
            Statement& s = *groups[g];
            s.Reset();
            s.Bind(match).Bind(static_cast<qint64>(admin ? 1 : 0)).Bind(static_cast<qint64>(perGroup));
            while (s.Step()) {
                Entry e{static_cast<Group>(g), s.Text(0), s.Text(1), s.Text(2), false};
                if (e.group == Group::Goods)
                    e.detail = Excerpt(GoodsText(e.detail), typed);
                answer.items.push_back(std::move(e));
            }
        }
    }

    // The nearest word of the names, when there is one close enough; prefix: the word is being typed, so
    // a longer name word counts by its beginning.
    QString Nearest(const QString& word, bool prefix) {
        // Shorter words have no trigram to search by.
        if (word.size() < 3)
            return {};
        QStringList trigrams;
        // For example, word yields "wor" OR "ord".
        for (qsizetype i = 0; i + 3 <= word.size(); ++i)
            trigrams << Quoted(word.mid(i, 3));
        vocab->Reset();
        vocab->Bind(trigrams.join(QStringLiteral(" OR ")));
        QString best;
        // Starting one above the limit accepts only distances up to Allowed. The strict < keeps
        // the first of equally near candidates in rank order, and d > 0 passes over any candidate
        // identical to the word.
        int bestDistance = Allowed(word) + 1;
        while (vocab->Step()) {
            const QString candidate = vocab->Text(0);
            int d = Distance(word, candidate);
            if (prefix && candidate.size() > word.size())
                d = std::min(d, Distance(word, candidate.left(word.size())));
            if (d < bestDistance && d > 0) {
                bestDistance = d;
                best = candidate;
            }
        }
        return best;
    }
};

// Nothing is opened here; the file is first touched by Identity or Ask.
SuggestIndex::SuggestIndex(QString path) : state_(std::make_unique<State>()) {
    state_->path = std::move(path);
}

SuggestIndex::~SuggestIndex() = default;

// Statements are released before the connections they were prepared on. Clearing `opened` makes
// the next Identity or Ask reopen the file, possibly a new one.
void SuggestIndex::Close() {
    for (auto& s : state_->groups)
        s.reset();
    state_->vocab.reset();
    state_->goodsText.reset();
    state_->catalogue.Disconnect();
    state_->db.Disconnect();
    state_->opened = false;
}

// Any DbError closes the index and gives an empty identity. That never equals a DatabaseIdentity,
// which always contains the path, so a rebuild follows.
QString SuggestIndex::Identity() {
    try {
        if (!state_->Open())
            return {};
        Statement s(state_->db, "SELECT value FROM meta WHERE key = 'identity'");
        return s.Step() ? s.Text(0) : QString();
    } catch (const DbError&) {
        Close();
        return {};
    }
}

Answer SuggestIndex::Ask(const QString& text, bool admin, int perGroup) {
    Answer answer;
    answer.text = text;
    const QStringList words = WordForms::Words(text);
    qsizetype letters = 0;
    for (const QString& w : words)
        letters += w.size();
    // Letters are summed over all words, so "a b" counts 2 and is asked. Below the minimum, the
    // answer still carries `text` but no items.
    if (letters < kMinLetters || !state_->Open())
        return answer;
    state_->Find(words, words, admin, perGroup, answer);
    if (!answer.items.empty())
        return answer;
    // Nothing as typed: each word that is no beginning of a name's word, replaced by the nearest one.
    QStringList corrected = words;
    bool changed = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Only the last word is matched against beginnings, as it is still being typed.
        const QString nearest = state_->Nearest(words[i], i + 1 == words.size());
        if (!nearest.isEmpty()) {
            corrected[i] = nearest;
            changed = true;
        }
    }
    // With no word replaced, the empty answer goes back with typos false.
    if (!changed)
        return answer;
    state_->Find(corrected, corrected, admin, perGroup, answer);
    // `typos` is true only when the corrected words found something, but `corrected` is set either
    // way.
    answer.typos = !answer.items.empty();
    answer.corrected = corrected.join(QLatin1Char(' '));
    return answer;
}

} // namespace suggest
