#pragma once

// The main window's pages: the panes, the page display, the router and the page parts wired to it.

#include "catalogue/uCatalogue.h"
#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uSuggestions.h"
#include "documents/uDocumentIndex.h"
#include "pages/uPageDisplay.h"
#include "pages/uRouter.h"
#include "realty/uRealty.h"
#include "shell/uBanners.h"
#include "shell/uSectionTabs.h"

#include <array>

class MainCore;
class HtmlPane;

// The main window's five panes as the page engine uses them.
struct MainPanes {
    HtmlPane& webBrowser;
    HtmlPane& webBanerLeft;
    HtmlPane& webBanerRight1;
    HtmlPane& webBanerRight2;
    HtmlPane& webTop;
};

// The page engine and the page parts wired over the window's panes and trees: page display on the main
// pane, the router every pane reports to, the banner and header writers, the section tabs and the
// catalogue trees and their pages, the real-estate pages. Lives as long as the panes; the window creates it
// once its widgets exist.
class MainPages {
public:
    MainPages(MainCore& core, MainPanes panes, SectionView& view, std::array<QTreeWidget*, kTreeCount> trees,
              std::array<QWidget*, 4> treePanels);
    ~MainPages();
    MainPages(const MainPages&) = delete;
    MainPages& operator=(const MainPages&) = delete;

    PageDisplay& Display() { return display_; }
    Router& Routing() { return router_; }
    BannerPanes& Banners() { return banners_; }
    SectionTabs& Tabs() { return tabs_; }
    CatalogueTrees& Trees() { return trees_; }
    Catalogue& Catalog() { return catalogue_; }
    // The index of the document searches, in the user's cache folder for this program folder.
    DocumentIndex& Index() { return index_; }
    RealtyPages& Realty() { return realty_; }
    // The suggestions under the search box, their index beside the document index.
    Suggestions& Suggest() { return suggestions_; }
    // Builds the suggestions' index again when arch.db is another file or was written since (an import's
    // or an administrator's save's commit); the trees as they show now.
    void RefreshSuggestions();
    // Opens what a suggestion names: a card, a section list, a document's or an article's page.
    void OpenSuggestion(const suggest::Entry& entry);

    // Start-up steps 9 to 12: the left banner, the two right banners and the header.
    void WriteBannersAndHeader();

private:
    MainCore& core_;
    PageDisplay display_;
    Router router_;
    BannerPanes banners_;
    SectionTabs tabs_;
    CatalogueTrees trees_;
    DocumentIndex index_; // outlives the search that uses it
    Suggestions suggestions_;
    Catalogue catalogue_;
    RealtyPages realty_;
};
