/*
 * Catalogue turns catalogue requests into pages on the shared display. Section lists and
 * organisation cards go to pages_, search form posts go to search_, and tree pages and tree group
 * pages are composed here. Both pages_ and search_ read tree nodes through the same accessor over
 * trees, which may be null. Each method that shows a page first builds an AnnouncedAddress for
 * what it shows, which lives until the method returns.
 */
#include "catalogue/uCatalogue.h"

#include "catalogue/uTreeGroupPage.h"
#include "pages/AppContext.h"
#include "pages/uLinks.h"
#include "pages/uPageAddress.h"
#include "pages/uPageDisplay.h"
#include "pages/uTemplates.h"
#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uPaths.h"

#include <QDir>

namespace {

// With no trees an empty function is returned, so pages_ and search_ get no node source.
std::function<QList<CatalogueNode>()> NodesOf(const CatalogueTrees* trees) {
    if (!trees)
        return {};
    return [trees] { return trees->CatalogueNodes(); };
}

// A tree's tags come from the database and the article feed: the page they name is read only when it is
// the program folder itself (a folder node without a page) or lies below it.
bool InProgramFolder(const QString& path, const QString& folder) {
    // The cleaned-path comparison also lets the folder itself pass, for a folder node whose tag
    // names no page.
    return InsideFolder(path, folder) || QDir::cleanPath(Slashes(path)) == QDir::cleanPath(Slashes(folder));
}

} // namespace

Catalogue::Catalogue(AppContext& ctx, const CatalogueTrees* trees, std::function<void()> pump)
    : ctx_(ctx), trees_(trees), pages_(ctx, NodesOf(trees)), search_(ctx, NodesOf(trees), std::move(pump)) {}

void Catalogue::ShowSectionList(const QString& razd, const QString& city) {
    const AnnouncedAddress address(ctx_.display, pageaddress::SectionList(razd, city));
    pages_.ShowSectionList(razd, city);
}

void Catalogue::OpenTreePage(const QString& tag) {
    const AnnouncedAddress address(ctx_.display, pageaddress::ProgramPage(tag));
    try {
        const QString& folder = ctx_.programFolder;
        const QString path = JoinPath(folder + tag, QString());
        // cut is the last separator of either kind; with none it is -1, and Web_Path becomes
        // empty.
        const qsizetype cut =
            std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        // The check comes before Web_Path is set, so a refused path only logs; the screen and
        // Web_Path stay as they were.
        if (!InProgramFolder(path, folder)) {
            if (ctx_.log)
                ctx_.log->WriteLog(QStringLiteral("Refused page outside the program folder: ") + path);
            return;
        }
        // For example, ".../org/a/page.htm" gives ".../org/a/", the value that replaces
        // "<file_path>" in the page text below.
        ctx_.Web_Path = path.left(cut + 1);
        QString text = LoadTextFile(path, ctx_.log, folder);
        text = ReplaceTag(RewriteSrc(text), QStringLiteral("<file_path>"), ctx_.Web_Path);
        ctx_.display->ShowPage(text, QString());
        if (ctx_.log) {
            ctx_.log->WriteLog(path);
            ctx_.log->WriteLog(ctx_.Web_Path);
        }
    } catch (...) {
        // The page on screen stays.
    }
}

void Catalogue::OpenTreeGroup(int tIndex, const QList<int>& rows) {
    // Both a null tree set and a group that Group does not find end here, logged with the link
    // built from the same index and rows.
    const std::optional<TreeGroup> group = trees_ ? trees_->Group(tIndex, rows) : std::nullopt;
    if (!group) {
        if (ctx_.log)
            ctx_.log->WriteLog(QStringLiteral("No group node: ") + TreeGroupLink(tIndex, rows));
        return;
    }
    ctx_.Web_Path.clear(); // a composed page
    const AnnouncedAddress address(ctx_.display,
                                   {QStringLiteral("about:") + TreeGroupLink(tIndex, rows), {}});
    ctx_.display->ShowPage(TreeGroupPage(*group), QString());
}

// A link that does not parse is ignored and nothing is shown.
void Catalogue::ShowTreeGroup(const QString& link) {
    int tree = 0;
    QList<int> rows;
    if (ParseTreeGroupLink(link, tree, rows))
        OpenTreeGroup(tree, rows);
}

void Catalogue::SearchFromPost(const QString& body) {
    search_.SearchForm(body);
}

void Catalogue::ShowOrgCard(const QString& id) {
    const AnnouncedAddress address(ctx_.display, pageaddress::OrgCard(id));
    pages_.ShowCard(id);
}

// Only the organisation's visibility changes; no address is announced and no page is shown here.
void Catalogue::SetOrgVisible(const QString& id, bool visible) {
    pages_.SetOrgVisible(id, visible);
}
