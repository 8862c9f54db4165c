#pragma once

// Search: `CatalogueSearch` with its four kinds and the search forms, and the splitting of the search text.

#include "catalogue/uSearchPage.h"
#include "catalogue/uTreeNodes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

struct AppContext;
class DocumentIndex;
class IndexedSearch;
class Log;

// The search words of a search text: lowered, trimmed, cut into maximal runs of word characters
// (IsWordCharacter, the characters of the document index's letter runs); order and repeats are kept.
QStringList SearchWords(const QString& text);

// The search bar and the search form: organisation names (kind 0), goods and services (kind 1),
// documents (kind 2) and INFO with the organisations' articles (kind 3). Results go to the page display.
//
// Kinds 2 and 3 read files and let pending events run between them (pump); while a search runs, another
// search is refused.
class CatalogueSearch {
public:
    enum Kind { Name = 0, Goods = 1, Documents = 2, Info = 3 };

    // nodes: the catalogue tree's nodes in display order. pump: lets pending events run (the default
    // processes the application's events).
    CatalogueSearch(AppContext& ctx, std::function<QList<CatalogueNode>()> nodes,
                    std::function<void()> pump = {});

    // sSpeedButton1Click: searches for text with the kind selected in cbSearch. False when refused
    // because a search is running.
    bool sSpeedButton1Click(const QString& text, int kind);
    // The "<search>" form: the posted body (bytes as characters 0-255) with "search_type" and
    // "search_text". Type "2" lists the organisations whose goods text is like the text, type "1" those
    // whose name contains it; other types do nothing. False when refused.
    bool SearchForm(const QString& body);
    bool Running() const { return running_; }
    // The document index that narrows the files kinds 2 and 3 read (none: every file is read). The owner
    // keeps it alive as long as this search.
    void SetIndex(DocumentIndex* index) { index_ = index; }
    // The folders on disk that kinds 2 and 3 read, each once: what the document index holds.
    QStringList IndexFolders();
    // Starts the document index over IndexFolders (nothing without an index); a search that finds the
    // index's file deleted starts it again so.
    void StartIndex();

    // The four kinds and the goods pattern of the form; each shows its page (or nothing).
    void SearchByName(const QString& text);
    void SearchGoods(const QString& text);
    void SearchDocuments(const QString& text);
    void SearchInfo(const QString& text);
    void SearchGoodsPattern(const QString& pattern);

private:
    // Where a matching file of a scanned folder is listed and under which name.
    struct Pass {
        QString marker; // put before the address ("" for documents)
        bool fixedText; // every link shows linkText (else the file's title, or its name)
        QString linkText;
    };
    // Adds a row to found for each matching "*.htm" file of folder that is not in seen; indexed tells which
    // files match (none: each file is read).
    void ScanFolder(const QString& folder, const QStringList& words, const Pass& pass, QSet<QString>& seen,
                    searchpage::Found& found, IndexedSearch* indexed);
    // The files of a tree table's folders (kind 2, first pass of kind 3).
    void ScanTreeFolders(const QString& table, const QStringList& words, const Pass& pass,
                         searchpage::Found& found, IndexedSearch* indexed);
    // The rows of the files that hold a word: documents (kind 2), INFO with the articles (kind 3); indexed
    // tells which files match (none: each file is read).
    searchpage::Found FindDocuments(const QStringList& words, IndexedSearch* indexed);
    searchpage::Found FindInfo(const QStringList& words, IndexedSearch* indexed);
    // The folders a tree table's rows point into, in row order, each once, those outside the program
    // folder left out (and written to log, when given).
    QStringList TreeFolders(const QString& table, const Log* log);
    // The organisations' article folders with their short names, in row order, hidden ones included.
    QList<std::pair<QString, QString>> ArticleFolders(const Log* log);
    std::unique_ptr<IndexedSearch> BeginIndexed(const QStringList& words);
    // Shows the entries found for text under a heading with their number, or a page that says nothing
    // was found.
    void ShowOrgPage(const searchpage::Found& entries, const QString& text, bool noWords = false);
    // A file search's table under a heading with the number of files found.
    void ShowFilePage(const searchpage::Found& files, const QString& text, const QStringList& words);
    // The entries of the visible organisations that found accepts, in list order. found sees the row's
    // rowid, id_org and the named column (a fixed column name of organizations), in that order.
    searchpage::Found FoundEntries(const QString& column,
                                   const std::function<bool(const class Statement& row)>& found,
                                   bool articleLink);

    AppContext& ctx_;
    std::function<QList<CatalogueNode>()> nodes_;
    std::function<void()> pump_;
    DocumentIndex* index_ = nullptr;
    bool running_ = false;
};
