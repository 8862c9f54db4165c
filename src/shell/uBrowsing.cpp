/*
 * Sets up the browsing features around the main pane from the parts handed in. The find bar goes
 * into the pane's layout above the pane. Zoom, PDF saving and the key handler are owned here. The
 * same actions go both to the pane's right-click menu and to the window's keys. The lambdas hold
 * raw pointers to objects this class owns, which is why the destructor unhooks the pane's
 * onSavePdf.
 */
#include "shell/uBrowsing.h"

#include "pages/web/WebPane.h"
#include "shell/uFindBar.h"
#include "shell/uPaneMenu.h"
#include "shell/uPdfSave.h"
#include "shell/uShortcuts.h"
#include "shell/uZoom.h"

#include <QBoxLayout>

MainBrowsing::MainBrowsing(BrowsingParts parts)
    : pane_(&parts.pane), findBar_(new FindBar(parts.pane, parts.pane.parentWidget())),
      zoom_(std::make_unique<PaneZoom>(parts.pane, parts.settings)),
      pdf_(std::make_unique<PdfSaver>(parts.pane, parts.prompts, std::move(parts.askPdfPath))) {
    // With a box layout, the bar is inserted at the pane's index, which pushes the pane down. If
    // the pane is not found there, the bar goes first. Without a box layout, the bar stays a child
    // of the pane's parent with no place in a layout.
    if (auto* column = qobject_cast<QBoxLayout*>(
            parts.pane.parentWidget() ? parts.pane.parentWidget()->layout() : nullptr)) {
        const int at = column->indexOf(&parts.pane);
        column->insertWidget(at < 0 ? 0 : at, findBar_);
    }
    parts.pane.onSavePdf = [pdf = pdf_.get()] { pdf->SaveAs(); };

    // The menu receives copies of back, forward and print before the key actions below move them
    // out. Reversing the two blocks would leave the menu with empty functions.
    PaneMenuActions menu;
    menu.back = parts.back;
    menu.forward = parts.forward;
    menu.print = parts.print;
    menu.find = [bar = findBar_.data()] { bar->Open(); };
    menu.savePdf = [pdf = pdf_.get()] { pdf->SaveAs(); };
    menu.canBack = std::move(parts.canBack);
    menu.canForward = std::move(parts.canForward);
    menu.addFavourite = std::move(parts.addFavourite);
    AttachPaneMenu(parts.pane, std::move(menu));

    BrowsingActions actions;
    actions.back = std::move(parts.back);
    actions.forward = std::move(parts.forward);
    actions.print = std::move(parts.print);
    actions.focusSearch = std::move(parts.focusSearch);
    actions.savePdf = [pdf = pdf_.get()] { pdf->SaveAs(); };
    actions.refresh = [pane = &parts.pane] { pane->Rewrite(); };
    actions.find = [bar = findBar_.data()] { bar->Open(); };
    actions.zoomIn = [zoom = zoom_.get()] { zoom->ZoomIn(); };
    actions.zoomOut = [zoom = zoom_.get()] { zoom->ZoomOut(); };
    actions.zoomReset = [zoom = zoom_.get()] { zoom->ZoomReset(); };
    keys_ = std::make_unique<BrowsingKeys>(parts.window, std::move(actions));
}

MainBrowsing::~MainBrowsing() {
    // The pane may outlive this object. Clearing onSavePdf stops it from calling the PdfSaver that
    // is about to be destroyed. The QPointer is null if the pane went first.
    if (pane_)
        pane_->onSavePdf = nullptr;
}

FindBar& MainBrowsing::Find() const {
    return *findBar_;
}

PaneZoom& MainBrowsing::Zoom() const {
    return *zoom_;
}

PdfSaver& MainBrowsing::Pdf() const {
    return *pdf_;
}

BrowsingKeys& MainBrowsing::Keys() const {
    return *keys_;
}
