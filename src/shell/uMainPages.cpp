/*
 * Builds the main window's page parts over its five panes and trees and wires them to one another.
 * It publishes the display and two start-up hooks through the core's shared context and hooks, and
 * the destructor withdraws them. Navigation from every pane goes to the router, which hands it to
 * the catalogue, the real-estate pages or the tabs. Members are built in declaration order, so a
 * part handed to another (banners to tabs, trees to catalogue) already exists; destruction runs
 * the other way.
 */
#include "shell/uMainPages.h"

#include "pages/uPageAddress.h"
#include "pages/uTemplates.h"
#include "shell/uApplication.h"
#include "shell/uMainCore.h"
#include "util/uFiles.h"

#include <QCryptographicHash>
#include <QStandardPaths>

namespace {

// The document index's folder: the user's cache folder, one index per program folder.
QString IndexFolder(const QString& programFolder) {
    // The folder name is the first 16 hex digits of the SHA-1 of the program folder's path. Each
    // program folder thus gets its own index, and the same folder always finds its index again.
    const QByteArray key =
        QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/documents/") +
           QString::fromLatin1(key);
}

} // namespace

MainPages::MainPages(MainCore& core, MainPanes panes, SectionView& view,
                     std::array<QTreeWidget*, kTreeCount> trees, std::array<QWidget*, 4> treePanels)
    : core_(core), display_(panes.webBrowser, core.Context()), router_(core.Context(), panes.webBrowser),
      banners_(panes.webBanerLeft, panes.webBanerRight1, panes.webBanerRight2, panes.webTop),
      tabs_(core.Context(), banners_, view, core.Messages()), trees_(trees, treePanels, &core.Logger()),
      index_(IndexFolder(core.ProgramFolder()), &core.Logger()),
      suggestions_(IndexFolder(core.ProgramFolder()) + QStringLiteral("/suggest.db")),
      catalogue_(core.Context(), &trees_), realty_(core.Context()) {
    // Published for the parts that reach the display through the context; the destructor clears it
    // again.
    core.Context().display = &display_;
    trees_.SetClickTarget(&catalogue_);
    catalogue_.Search().SetIndex(&index_);
    router_.SetTargets({&catalogue_, &realty_, &tabs_});
    // Each realty action keeps an AnnouncedAddress, with the first page's or the new buildings'
    // address, alive across the whole realty call.
    tabs_.SetRealty({[this] {
                         const AnnouncedAddress address(&display_, pageaddress::RealtyFirstPage());
                         realty_.ShowFirstPage();
                     },
                     [this] {
                         const AnnouncedAddress address(&display_, pageaddress::NewBuildings());
                         realty_.ShowNovList(QString(), QStringLiteral("1"));
                     }});
    tabs_.SetErrorHandler([&core](const std::exception& e) { core.WriteLog(AppErrorText(e)); });
    banners_.WireDocumentComplete();
    // All five panes, banners and header included, ask the router before any navigation, and its
    // answer goes back to the pane.
    for (HtmlPane* pane : {&panes.webBrowser, &panes.webBanerLeft, &panes.webBanerRight1,
                           &panes.webBanerRight2, &panes.webTop})
        pane->onBeforeNavigate = [this](const QString& url, const QByteArray& postData) {
            return router_.WebBrowserBeforeNavigate2(url, postData);
        };

    MainHooks& hooks = core.Hooks();
    // These lambdas capture this, so the destructor sets them back to empty before the members go.
    hooks.loadTrees = [this](Query& query) { trees_.Lodi(query, -1); };
    hooks.bTabNedvClick = [this] { tabs_.bTabNedvClick(); };
}

MainPages::~MainPages() {
    MainHooks& hooks = core_.Hooks();
    hooks.loadTrees = nullptr;
    hooks.bTabNedvClick = nullptr;
    core_.Context().display = nullptr;
}

void MainPages::RefreshSuggestions() {
    try {
        // The program folder ends with '/', so this names the arch.db inside it.
        suggestions_.Refresh(core_.ProgramFolder() + QStringLiteral("arch.db"), trees_.SuggestEntries());
    } catch (...) {
        // Without the trees' entries the index waits for the next refresh.
    }
}

void MainPages::OpenSuggestion(const suggest::Entry& entry) {
    switch (entry.group) {
    case suggest::Group::Organisation:
    case suggest::Group::Goods:
        catalogue_.ShowOrgCard(entry.target);
        break;
    // A section's target is two fields split at '|': "12|Кафе" gives "12" and "Кафе"; with no '|'
    // the second is empty.
    case suggest::Group::Section:
        catalogue_.ShowSectionList(entry.target.section(QLatin1Char('|'), 0, 0),
                                   entry.target.section(QLatin1Char('|'), 1, 1));
        break;
    case suggest::Group::Document:
    case suggest::Group::Article:
        catalogue_.OpenTreePage(entry.target);
        break;
    }
}

void MainPages::WriteBannersAndHeader() {
    const QString& folder = core_.ProgramFolder();
    // The left banner's line comes from an optional hook; with no hook set, the pane gets empty
    // text.
    banners_.webl1_write(core_.Hooks().leftBannerLine ? core_.Hooks().leftBannerLine() : QString());
    // The numbered log lines mark start-up steps 9 to 12 as each write is done.
    core_.WriteLog(QStringLiteral("9"));
    banners_.webr1_write(BannerPanes::RightBanner1(folder));
    core_.WriteLog(QStringLiteral("10"));
    banners_.webr2_write(BannerPanes::RightBanner2(folder));
    core_.WriteLog(QStringLiteral("11"));
    const QString header = LoadTextFile(folder + QStringLiteral("logos\\logo.htm"), &core_.Logger(), folder);
    // The header file's "<file_path>" tags are replaced by the program folder before it is written
    // into the top pane.
    banners_.webt1_write(ReplaceTag(header, QStringLiteral("<file_path>"), folder));
    core_.WriteLog(QStringLiteral("12"));
}
