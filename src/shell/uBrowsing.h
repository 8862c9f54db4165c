#pragma once

// `MainBrowsing`: what a reader of pages expects of the main pane: find in page, zoom, the history keys
// and mouse buttons, F5, Ctrl+L, Ctrl+P, saving as PDF and the right-click menu (PaneMenu).

#include <QPointer>
#include <functional>
#include <memory>

class BrowsingKeys;
class FindBar;
class PaneZoom;
class PdfSaver;
class Prompts;
class QSettings;
class QWidget;
class WebPane;

// The main window's parts the browsing features work on.
struct BrowsingParts {
    QWidget& window;
    WebPane& pane; // the main pane; the find bar goes into its column, above it
    QSettings& settings;
    Prompts& prompts;
    std::function<void()> back;        // the page history's back step, as the back button does
    std::function<void()> forward;     // the forward step, as the forward button does
    std::function<void()> print;       // the print preview of "Печать"
    std::function<void()> focusSearch; // the cursor into the search box
    std::function<QString(const QString& suggested)> askPdfPath; // empty: a file-save dialog
    // The history's state for the pane's menu: whether back and forward lead anywhere now.
    std::function<bool()> canBack = {};
    std::function<bool()> canForward = {};
    // The pane's menu's "Добавить в избранное" (empty: no such item).
    std::function<void()> addFavourite = {};
};

// Find bar, zoom, PDF saver and keys over the main pane. Lives no longer than the window and the pane.
class MainBrowsing {
public:
    explicit MainBrowsing(BrowsingParts parts);
    ~MainBrowsing();
    MainBrowsing(const MainBrowsing&) = delete;
    MainBrowsing& operator=(const MainBrowsing&) = delete;

    FindBar& Find() const;
    PaneZoom& Zoom() const;
    PdfSaver& Pdf() const;
    BrowsingKeys& Keys() const;

private:
    QPointer<WebPane> pane_;
    QPointer<FindBar> findBar_; // owned by the pane's column
    std::unique_ptr<PaneZoom> zoom_;
    std::unique_ptr<PdfSaver> pdf_;
    std::unique_ptr<BrowsingKeys> keys_;
};
