#include "catalogue/uSearch.h"

#include "catalogue/uOrgEntry.h"
#include "catalogue/uSearchPage.h"
#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "documents/uDocumentIndex.h"
#include "documents/uDocumentText.h"
#include "documents/uFolderListing.h"
#include "pages/AppContext.h"
#include "pages/uLinks.h"
#include "pages/uPageDisplay.h"
#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uPaths.h"
#include "util/uSwitches.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// The list order; rowid last, so that organisations alike in every key keep their stored order.
const QString kOrgOrder =
    QStringLiteral(" order by baner_org desc, page_name_org desc, short_name_org asc, rowid asc;");

// Marks a search as running for as long as it lives.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

// Tags and article folder names come from the database and the update feed: a folder is scanned only when
// it lies below the program folder (or, with root, is that folder itself); any other is logged and left out.
bool ScannableFolder(const QString& folder, const QString& programFolder, const Log* log, bool root) {
    if (InsideFolder(folder, programFolder) ||
        (root && QDir::cleanPath(Slashes(folder)) == QDir::cleanPath(Slashes(programFolder))))
        return true;
    if (log)
        log->WriteLog(QStringLiteral("Refused folder outside the program folder: ") + folder);
    return false;
}

// SQLite's LIKE without an escape character ("%" any run, "_" any one character) over the whole text,
// ignoring case for every letter (SQLite's own LIKE ignores it for Latin letters only).
QRegularExpression LikeNoCase(const QString& pattern) {
    QString rx = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    rx += QStringLiteral("\\z");
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
}

// The folder on disk that a scanned folder (a stored path below the program folder) names.
QString DiskFolder(const QString& folder, const QString& programFolder) {
    return QDir(ResolvePath(folder, programFolder)).absolutePath();
}

void LogError(const Log* log, const QString& where, const std::exception& e) {
    if (log)
        log->WriteLog(where + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

} // namespace

QStringList SearchWords(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text.toLower().trimmed()) {
        if (IsWordCharacter(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

CatalogueSearch::CatalogueSearch(AppContext& ctx, std::function<QList<CatalogueNode>()> nodes,
                                 std::function<void()> pump)
    : ctx_(ctx), nodes_(std::move(nodes)), pump_(std::move(pump)) {
    if (!pump_)
        pump_ = [] { QCoreApplication::processEvents(); };
}

bool CatalogueSearch::sSpeedButton1Click(const QString& text, int kind) {
    if (running_) {
        if (ctx_.log)
            ctx_.log->WriteLog(QStringLiteral("search refused: a search is running"));
        return false;
    }
    RunningFlag flag(running_);
    if (text.trimmed().isEmpty()) {
        ctx_.display->ShowPage(searchpage::EmptyText(), QStringLiteral("Поиск"));
        return true;
    }
    switch (kind) {
    case Name:
        SearchByName(text);
        break;
    case Goods:
        SearchGoods(text);
        break;
    case Documents:
        SearchDocuments(text);
        break;
    case Info:
        SearchInfo(text);
        break;
    default:
        break;
    }
    return true;
}

bool CatalogueSearch::SearchForm(const QString& body) {
    if (running_) {
        if (ctx_.log)
            ctx_.log->WriteLog(QStringLiteral("search refused: a search is running"));
        return false;
    }
    RunningFlag flag(running_);
    const QString type = UrlParam(QStringLiteral("search_type"), body);
    if (type != QLatin1String("1") && type != QLatin1String("2"))
        return true;
    QString text;
    try {
        text = UrlDecodeWide(UrlParam(QStringLiteral("search_text"), body));
    } catch (const std::exception& e) {
        LogError(ctx_.log, QStringLiteral("search form"), e);
        return true;
    }
    if (type == QLatin1String("2"))
        SearchGoodsPattern(text);
    else
        SearchByName(text);
    return true;
}

void CatalogueSearch::ShowOrgPage(const searchpage::Found& entries, const QString& text, bool noWords) {
    if (entries.count == 0) {
        ctx_.display->ShowPage(searchpage::NothingFound(text, noWords), searchpage::Title(text, 0));
        return;
    }
    const QString page = org::FinishPage(entries.rows, ctx_.programFolder);
    if (!page.isEmpty())
        ctx_.display->ShowPage(page, searchpage::Title(text, entries.count));
}

void CatalogueSearch::ShowFilePage(const searchpage::Found& files, const QString& text,
                                   const QStringList& words) {
    ctx_.display->ShowPage(searchpage::FileTable(files, text, words.isEmpty()),
                           searchpage::Title(text, files.count));
}

searchpage::Found CatalogueSearch::FoundEntries(const QString& column,
                                                const std::function<bool(const Statement& row)>& found,
                                                bool articleLink) {
    const QString& folder = ctx_.programFolder;
    // The visible organisations in stored order, narrow: the test needs a few columns only, and only the
    // rows found are put in list order below, so no sort of every visible organisation is needed.
    QJsonArray rows;
    {
        // Stepped row by row: the rows are tested as they come, none is kept.
        Statement q(*ctx_.db, QStringLiteral("select rowid, id_org, ") + column +
                                  QStringLiteral(" from organizations where cd = 'y';"));
        while (q.Step()) {
            if (found(q))
                rows.append(q.Int(0));
        }
    }
    if (rows.isEmpty())
        return {};
    // Every column of the rows found, in list order; organisations that tie on every key of the order
    // keep their stored order, as the list index gives them.
    auto q = DBCrate(*ctx_.db);
    q->Add(QStringLiteral("select rowid as velomar_rowid, * from organizations where rowid in (select value "
                          "from json_each(?))") +
           kOrgOrder);
    q->Open({QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
    const QString item = LoadTextFile(folder + QStringLiteral("info\\item.htm"), ctx_.log, folder);
    const QString logo = LoadTextFile(folder + QStringLiteral("info\\itemlogo.htm"), ctx_.log, folder);
    const org::EntryStat stat = articleLink ? org::EntryStat::Article : org::EntryStat::None;
    const org::EntryTemplate entry(item, *q, 1);
    searchpage::Found entries;
    for (q->First(); !q->Eof(); q->Next())
        entries.Add(org::Entry(*q, entry, logo, folder, stat));
    return entries;
}

void CatalogueSearch::SearchByName(const QString& text) {
    if (text.isEmpty()) {
        ctx_.display->ShowPage(searchpage::EmptyText(), QStringLiteral("Поиск"));
        return;
    }
    try {
        // The names are read as bytes: fUnicodeToString leaves a text as it is.
        LoweredWords needle({text.toLower()});
        const searchpage::Found entries = FoundEntries(
            QStringLiteral("name_org"),
            [&needle](const Statement& row) { return needle.In(row.TextBytes(2)); }, true);
        ShowOrgPage(entries, text);
    } catch (const std::exception& e) {
        LogError(ctx_.log, QStringLiteral("search by name"), e);
    } catch (...) {
    }
}

void CatalogueSearch::SearchGoods(const QString& text) {
    try {
        const QStringList words = SearchWords(text);
        if (words.isEmpty()) { // nothing can be found
            ShowOrgPage({}, text, true);
            return;
        }
        // The sections whose caption holds a word; the organisations linked to any of them.
        QJsonArray sections;
        QSet<int> listed;
        if (nodes_) {
            for (const CatalogueNode& n : nodes_()) {
                const QString caption = n.caption.toLower();
                if (ContainsAnyWord(caption, words) && !listed.contains(n.state)) {
                    listed.insert(n.state);
                    sections.append(n.state);
                }
            }
        }
        QSet<QString> linked;
        if (!sections.isEmpty()) {
            auto probe = DBCrate(*ctx_.db);
            probe->Add(QStringLiteral(
                "select distinct id_org from orginrazd where id_razd in (select value from json_each(?));"));
            probe->Open({QString::fromUtf8(QJsonDocument(sections).toJson(QJsonDocument::Compact))});
            for (probe->First(); !probe->Eof(); probe->Next())
                linked.insert(probe->Field(0));
        }
        const searchpage::Found entries = FoundEntries(
            QStringLiteral("comment_org"),
            // The goods texts are read as bytes: fUnicodeToString leaves a text as it is.
            [&, lowered = LoweredWords(words)](const Statement& row) mutable {
                return lowered.In(row.TextBytes(2)) || (!linked.isEmpty() && linked.contains(row.Text(1)));
            },
            false);
        ShowOrgPage(entries, text);
    } catch (const std::exception& e) {
        LogError(ctx_.log, QStringLiteral("search by goods"), e);
    } catch (...) {
    }
}

void CatalogueSearch::SearchGoodsPattern(const QString& pattern) {
    try {
        const QString& folder = ctx_.programFolder;
        searchpage::Found entries;
        {
            // The pattern is matched here rather than by SQLite's LIKE, so that Cyrillic letters of any case
            // are found as Latin ones are.
            const QRegularExpression like = LikeNoCase(QStringLiteral("%") + pattern + QStringLiteral("%"));
            auto q = DBCrate(*ctx_.db);
            q->Add(QStringLiteral("select * from organizations where cd = 'y' and comment_org is not null;"));
            q->Open();
            const int goods = q->FieldIndex(QStringLiteral("comment_org"));
            const QString item = LoadTextFile(folder + QStringLiteral("info\\item.htm"), ctx_.log, folder);
            const QString logo =
                LoadTextFile(folder + QStringLiteral("info\\itemlogo.htm"), ctx_.log, folder);
            const org::EntryTemplate entry(item, *q);
            for (q->First(); !q->Eof(); q->Next()) {
                if (!like.match(q->Field(goods)).hasMatch())
                    continue;
                entries.Add(org::Entry(*q, entry, logo, folder, org::EntryStat::None));
            }
        }
        ShowOrgPage(entries, pattern);
    } catch (const std::exception& e) {
        LogError(ctx_.log, QStringLiteral("search form"), e);
    } catch (...) {
    }
}

void CatalogueSearch::ScanFolder(const QString& folder, const QStringList& words, const Pass& pass,
                                 QSet<QString>& seen, searchpage::Found& found, IndexedSearch* indexed) {
    if (words.isEmpty())
        return; // no file can match
    const QString& programFolder = ctx_.programFolder;
    const QString disk = DiskFolder(folder, programFolder);
    const FolderListing listing = ListHtmFiles(disk);
    const QHash<QString, FoundFile> matches =
        indexed ? indexed->Matches(listing) : QHash<QString, FoundFile>();
    for (const ListedFile& file : listing.files) {
        const QString& name = file.name;
        const auto hit = indexed ? matches.constFind(name) : matches.cend();
        if (indexed && hit == matches.cend())
            continue; // holds no word
        const QString full = folder + name;
        const QString key = full.toLower();
        if (seen.contains(key))
            continue;
        const std::optional<FoundFile> match =
            indexed ? std::optional<FoundFile>(*hit) : ScanFile(listing.PathOf(file), words, ctx_.log);
        if (match) {
            const QString linkText = pass.fixedText ? pass.linkText : match->title.value_or(name);
            const QString address = pass.marker + full.mid(programFolder.size());
            found.Add(QStringLiteral("<tr><td><li><a href=\"") + address + QStringLiteral("\">") + linkText +
                      QStringLiteral("</a></td></tr>"));
            seen.insert(key);
        }
        if (!indexed)
            pump_();
    }
}

QStringList CatalogueSearch::TreeFolders(const QString& table, const Log* log) {
    const QString& folder = ctx_.programFolder;
    QStringList folders;
    QSet<QString> listed; // a folder that several rows point into is read once
    auto q = DBCrate(*ctx_.db);
    q->Add(QStringLiteral("select tag from ") + table + QStringLiteral(";"));
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        const QString path = JoinPath(folder + hextostr(q->Field(0), log), QString());
        const QString scanFolder = FolderOf(path);
        if (listed.contains(scanFolder.toLower()))
            continue;
        listed.insert(scanFolder.toLower());
        // A row with an empty tag scans the program folder itself.
        if (ScannableFolder(scanFolder, folder, log, true))
            folders.append(scanFolder);
    }
    return folders;
}

QList<std::pair<QString, QString>> CatalogueSearch::ArticleFolders(const Log* log) {
    const QString& folder = ctx_.programFolder;
    QList<std::pair<QString, QString>> folders;
    auto q = DBCrate(*ctx_.db);
    q->Add(
        QStringLiteral("select page_name_org, short_name_org from organizations where page_name_org <> '';"));
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        const QString scanFolder =
            JoinPath(folder + QStringLiteral("pages\\") + q->Field(0) + QStringLiteral("\\"), QString());
        if (ScannableFolder(scanFolder, folder, log, false))
            folders.append({scanFolder, fUnicodeToString(q->Field(1))});
    }
    return folders;
}

QStringList CatalogueSearch::IndexFolders() {
    // Quiet: asked at start-up, whose log lines are the numbered steps; the searches log what they refuse.
    QStringList disk;
    try {
        for (const QString& table : {QStringLiteral("tvNormativDOC"), QStringLiteral("tvINFO")}) {
            for (const QString& folder : TreeFolders(table, nullptr))
                disk.append(DiskFolder(folder, ctx_.programFolder));
        }
        for (const auto& article : ArticleFolders(nullptr))
            disk.append(DiskFolder(article.first, ctx_.programFolder));
    } catch (...) {
        // What was found so far is indexed; the rest is read by the searches.
    }
    disk.removeDuplicates();
    return disk;
}

void CatalogueSearch::StartIndex() {
    if (index_)
        index_->Start(IndexFolders());
}

std::unique_ptr<IndexedSearch> CatalogueSearch::BeginIndexed(const QStringList& words) {
    if (!index_ || words.isEmpty())
        return nullptr;
    if (index_->Lost()) {
        StartIndex(); // the files are read until it is built again
        return nullptr;
    }
    return index_->Begin(words, pump_);
}

void CatalogueSearch::ScanTreeFolders(const QString& table, const QStringList& words, const Pass& pass,
                                      searchpage::Found& found, IndexedSearch* indexed) {
    QSet<QString> seen;
    try {
        for (const QString& scanFolder : TreeFolders(table, ctx_.log)) {
            ctx_.Web_Path = scanFolder;
            ScanFolder(scanFolder, words, pass, seen, found, indexed);
        }
    } catch (const std::exception& e) {
        LogError(ctx_.log, QStringLiteral("search in ") + table, e);
    } catch (...) {
    }
}

searchpage::Found CatalogueSearch::FindDocuments(const QStringList& words, IndexedSearch* indexed) {
    searchpage::Found found;
    ScanTreeFolders(QStringLiteral("tvNormativDOC"), words, {QString(), false, QString()}, found, indexed);
    ctx_.Web_Path = ctx_.programFolder;
    return found;
}

void CatalogueSearch::SearchDocuments(const QString& text) {
    const QStringList words = SearchWords(text);
    const auto indexed = BeginIndexed(words); // its last writes are committed after the page is shown
    ShowFilePage(FindDocuments(words, indexed.get()), text, words);
}

searchpage::Found CatalogueSearch::FindInfo(const QStringList& words, IndexedSearch* indexed) {
    const QString& folder = ctx_.programFolder;
    searchpage::Found found;
    ScanTreeFolders(QStringLiteral("tvINFO"), words, {QStringLiteral("<linksearch>"), false, QString()},
                    found, indexed);
    // The organisations' articles, hidden organisations included.
    QSet<QString> seen;
    try {
        for (const auto& [scanFolder, shortName] : ArticleFolders(ctx_.log)) {
            ctx_.Web_Path = scanFolder;
            ScanFolder(scanFolder, words, {QStringLiteral("<stati>"), true, shortName}, seen, found, indexed);
        }
    } catch (const std::exception& e) {
        LogError(ctx_.log, QStringLiteral("search in articles"), e);
    } catch (...) {
    }
    ctx_.Web_Path = folder;
    return found;
}

void CatalogueSearch::SearchInfo(const QString& text) {
    const QStringList words = SearchWords(text);
    const auto indexed = BeginIndexed(words);
    ShowFilePage(FindInfo(words, indexed.get()), text, words);
}
