#pragma once

// The suggestions under the search box (`SuggestIndex`): a file of its own in the user's cache folder,
// never inside arch.db, with an FTS5 table per group of what can be suggested, and a trigram table of the
// names' words for typos.
//
// Every name is indexed by its words folded and by their stems (WordForms), goods texts by their stems
// alone. A typed text matches when every word but the last matches by its stem and the last word, as it
// is being typed, by a prefix of its stem or of itself. When nothing matches, the words that are no
// word of any name are replaced by the nearest one (trigram candidates, then one letter off for words up
// to five letters, two beyond), and the answer says so.

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class Connection;

namespace suggest {

// The groups, in the order the list shows them.
enum class Group { Organisation = 0, Goods, Section, Document, Article };
constexpr int kGroupCount = 5;
// The list's heading of a group ("Организации").
QString GroupCaption(Group group);
// The heading above the suggestions for a mistyped text.
QString TyposCaption();

// What a suggestion opens: an organisation's card (target: id_org), a section list (razd and city as
// "razd|city"), the page of a document or article tree node (its tag).
struct Entry {
    Group group = Group::Organisation;
    QString caption;
    QString detail; // shown beside the caption (an organisation's short name, a goods excerpt)
    QString target;
    bool hidden = false; // an organisation whose cd is not "y": suggested in administrator mode only
};

struct Answer {
    QString text;             // as asked
    std::vector<Entry> items; // grouped, in group order
    bool typos = false;       // nothing matched the text as typed: these match `corrected`
    QString corrected;
};

// The identity of a catalogue database file as the index records it: path, size and time of change of
// the file and its write-ahead log. Another file, or one written since, has another identity.
QString DatabaseIdentity(const QString& dbPath);

// The caption as HTML, escaped, with the parts that match the typed words in bold.
QString HighlightHtml(const QString& caption, const QString& typed);

class SuggestIndex {
public:
    // Writes the index of the catalogue at dbPath (organisations and their goods) and of `trees` (the
    // sections and localities, documents and articles, as the trees show them) to `path`: built beside it
    // and renamed over it. Looks at `cancelled` between rows. Throws DbError.
    static void Build(const QString& path, const QString& dbPath, const std::vector<Entry>& trees,
                      const std::atomic<bool>& cancelled);

    // Opens the index at path (nothing happens until it is asked).
    explicit SuggestIndex(QString path);
    ~SuggestIndex();
    SuggestIndex(const SuggestIndex&) = delete;
    SuggestIndex& operator=(const SuggestIndex&) = delete;

    // The database identity the file was built from; empty when there is no usable index.
    QString Identity();
    // The suggestions for `text`: up to perGroup of each group. Hidden organisations only when admin.
    // Nothing for a text of fewer than two letters. Throws DbError.
    Answer Ask(const QString& text, bool admin, int perGroup = 4);
    // Closes the file (before it is replaced).
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace suggest
