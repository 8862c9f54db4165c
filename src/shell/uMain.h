#pragma once

// The main window `TfMain` (unit uMain): its controls and their events. The work behind it is in
// uMainCore (start-up, switches, connection) and uMainPages (the page engine and page parts).

#include "shell/uSectionTabs.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class AdminBar;
class MainBrowsing;
class MainCore;
class MainPages;
class SearchBar;
class StartOrder;
class SuggestBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWidget;
class TfListCSV;
class UpdateOffer;
class UserData;
class WebPane;

// The main window: the header pane, the tab bar, the catalogue trees on both sides, the search bar,
// the main pane and the administrator bar. It lays the controls out and hands their events to the core.
class TfMain : public QMainWindow, private SectionView {
    Q_OBJECT
public:
    explicit TfMain(MainCore& core, QWidget* parent = nullptr);
    ~TfMain() override;

    // The start-up sequence; each step is followed by its log line.
    void FormCreate();
    // The update window, for the first-run offer when the window is first shown.
    void SetUpdateOffer(UpdateOffer* offer) { updateOffer_ = offer; }
    // No first-run offer at the first showing: the program was started to update from a file.
    void SkipFirstRunOffer() { skipFirstRunOffer_ = true; }
    // What "Настройки" and Ctrl+, open: the settings window.
    void SetSettingsOpener(std::function<void()> open) { openSettings_ = std::move(open); }
    // "Настройки" (also Ctrl+,).
    void bSettingsClick();
    // The export window of the "csv" button.
    void SetListCSV(TfListCSV* window) { listCSV_ = window; }
    // The "csv" button: the export window, modally.
    void sSpeedButton2Click();
    // "О программе" (also F1): the version, the build date and the date of the catalogue's data.
    void ShowAbout();

    // The five panes.
    WebPane* WebBrowser() const { return webBrowser_; }
    WebPane* WebTop() const { return webTop_; }
    WebPane* webBanerLeft() const { return webBanerLeft_; }
    WebPane* webBanerRight1() const { return webBanerRight1_; }
    WebPane* webBanerRight2() const { return webBanerRight2_; }
    // The small panes wait for the start page at start-up; none before FormCreate.
    const StartOrder* PaneStartOrder() const { return startOrder_; }
    // Tree by index: 0 tvCatalogORG, 1 tvNormativDOC, 2 tvFair, 3 tvINFO, 4 tvStrRINOK.
    QTreeWidget* Tree(int index) const { return trees_[index]; }
    // The page engine over the panes: page display, router, banners, tabs, trees.
    MainPages& Pages() { return *pages_; }
    // Administrator mode: the bar pEdit, the trees' menus and the tree save.
    AdminBar& Admin() { return *adminBar_; }
    // Find in page, zoom, the browsing keys and saving as PDF on the main pane.
    MainBrowsing& Browsing() { return *browsing_; }
    // The favourites and the history: the menu button "Избранное", Ctrl+D and Ctrl+H.
    UserData& User() { return *userData_; }

    // The pane writers of the banner and header panes.
    void webl1_write(const QString& s);
    void webr1_write(const QString& s);
    void webr2_write(const QString& s);
    void webt1_write(const QString& s);

    void FormShow();
    bool FormCloseQuery();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildTopBar(QWidget* parent);
    QWidget* BuildLeftColumn(QWidget* parent);
    QWidget* BuildRightColumn(QWidget* parent);
    QWidget* BuildCentre(QWidget* parent);
    QWidget* BuildAdminBar(QWidget* parent);
    QTreeWidget* MakeTree(const QString& name, QWidget* parent);
    WebPane* MakePane(const QString& name, QWidget* parent);
    // The Russian names a screen reader gives the controls.
    void NameForScreenReaders();
    // The order Tab takes through the controls.
    void OrderTabs();
    void PrepareBrowser(WebPane* pane);
    // FormCreate's steps, unguarded.
    void StartupSteps();
    void ConnectControls();

    // SectionView
    void SetSidePanelsVisible(bool visible) override;
    void ShowNedvPressed() override;
    void ShowUpdateWindow() override;

    MainCore& core_;
    UpdateOffer* updateOffer_ = nullptr;
    std::function<void()> openSettings_;
    TfListCSV* listCSV_ = nullptr;
    bool shown_ = false;
    bool skipFirstRunOffer_ = false;
    bool closing_ = false;

    WebPane* webBrowser_ = nullptr;
    WebPane* webTop_ = nullptr;
    WebPane* webBanerLeft_ = nullptr;
    WebPane* webBanerRight1_ = nullptr;
    WebPane* webBanerRight2_ = nullptr;
    StartOrder* startOrder_ = nullptr;
    QTreeWidget* trees_[5] = {};
    QToolButton* bTabNedv_ = nullptr;
    QToolButton* bTabMap_ = nullptr;
    QToolButton* sbBack_ = nullptr;
    QToolButton* sbNext_ = nullptr;
    QLineEdit* eSearch_ = nullptr;
    QComboBox* cbSearch_ = nullptr;
    QLabel* lIndex_ = nullptr; // the document index's first build, in the status bar while it runs
    QProgressBar* pbIndex_ = nullptr;
    QFrame* pEdit_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timerINOadmin_ = nullptr;
    QWidget* sPLeft_ = nullptr;
    QWidget* sPSearch_ = nullptr;
    QWidget* sPRight_ = nullptr;
    std::unique_ptr<MainPages> pages_; // created once the panes exist, destroyed before them
    std::unique_ptr<SearchBar> searchBar_;
    std::unique_ptr<SuggestBox> suggestBox_;
    QLabel* lZoom_ = nullptr; // the zoom, while it is not 100 %
    std::unique_ptr<AdminBar> adminBar_;
    std::unique_ptr<MainBrowsing> browsing_; // destroyed before the panes
    std::unique_ptr<UserData> userData_;     // destroyed before the page engine
};
