/*
 * Builds and runs the main window. The constructor lays out the widgets in code. MainPages,
 * AdminBar, UserData and MainBrowsing are then created over those widgets and wired to the
 * controls. FormCreate runs the logged start-up steps, showEvent delays the update offer until the
 * window is on screen, and closeEvent runs the close query before letting the window go. Many
 * controls are found again with findChild by object name. A name changed in a Build method must
 * also change where it is looked up, or that connection or tab stop is silently skipped.
 */
#include "shell/uMain.h"

#include "catalogue/uSearchBar.h"
#include "catalogue/uSuggestBox.h"
#include "pages/web/WebPane.h"
#include "shell/uAbout.h"
#include "shell/uAdminBar.h"
#include "shell/uApplication.h"
#include "shell/uBrowsing.h"
#include "shell/uFirstRun.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uPaneMenu.h"
#include "shell/uPrompts.h"
#include "shell/uSite.h"
#include "shell/uStartOrder.h"
#include "shell/uUserData.h"
#include "shell/uZoom.h"
#include "tools/uListCSV.h"
#include "util/uFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

// The # selectors match setObjectName values given below. QLabel.header and QLabel.link match the
// "class" property that Header and Link set.
const char kStyleSheet[] = R"CSS(
TfMain, QWidget#sCentral { background: rgb(125,162,189); }
QTreeWidget { background: rgb(76,100,136); color: white; font-weight: bold; border: none; }
QFrame#sTreeStrip { background: rgb(76,100,136); }
QLabel.header { color: white; font-weight: bold; padding: 2px; }
QPushButton#sPanel1 { background: rgb(76,100,136); color: white; font-weight: bold; border: none; }
QToolButton#bTabNedv { color: rgb(255,0,0); font-weight: bold; }
QToolButton#bTabFair { color: rgb(0,128,0); font-weight: bold; }
QLabel.link { color: white; }
)CSS";

QLabel* Header(const QString& text, QWidget* parent) {
    // CR LF pairs in the captions become LF, so the label breaks each line at a single LF.
    auto* label = new QLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), parent);
    label->setProperty("class", QStringLiteral("header"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QVBoxLayout* Column(QWidget* w) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QToolButton* Button(const QString& name, const QString& text, QWidget* parent,
                    const QString& hint = QString()) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

QLabel* Link(const QString& name, const QString& text, QWidget* parent) {
    // The "#" target exists only so that the label emits linkActivated. ConnectControls reacts to
    // that signal and never uses the target.
    auto* l = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:white\">%1</a>").arg(text), parent);
    l->setObjectName(name);
    l->setProperty("class", QStringLiteral("link"));
    // Reached by Tab and followed with Enter, as a button is; a screen reader says the caption.
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setAccessibleName(text);
    return l;
}

} // namespace

// The order matters. The Build methods fill the pane and tree pointers that MainPages takes
// references to. AdminBar needs MainPages' trees, and ConnectControls needs its tabs and display.
// UserData and MainBrowsing come after the controls are wired.
TfMain::TfMain(MainCore& core, QWidget* parent) : QMainWindow(parent), core_(core) {
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Velomar, ") + site::Name());
    setStyleSheet(QString::fromUtf8(kStyleSheet));
    resize(972, 700);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("sCentral"));
    auto* layout = Column(central);
    webTop_ = MakePane(QStringLiteral("WebTop"), central);
    webTop_->setFixedHeight(53);
    layout->addWidget(webTop_);
    layout->addWidget(BuildTopBar(central));

    // The side columns keep their design widths until the user drags them wider or narrower.
    auto* columns = new QSplitter(Qt::Horizontal, central);
    columns->setObjectName(QStringLiteral("sColumns"));
    columns->setChildrenCollapsible(false);
    columns->addWidget(BuildLeftColumn(columns));
    columns->addWidget(BuildCentre(columns));
    columns->addWidget(BuildRightColumn(columns));
    // Only the centre column stretches when the window is resized. The starting sizes 230, 542 and
    // 200 add up to 972, the window's starting width.
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    columns->setStretchFactor(2, 0);
    columns->setSizes({230, 542, 200});
    layout->addWidget(columns, 1);
    layout->addWidget(BuildAdminBar(central));
    setCentralWidget(central);
    NameForScreenReaders();

    // The document index's first build: a status bar shown while it runs.
    lIndex_ = new QLabel(this);
    lIndex_->setObjectName(QStringLiteral("lIndex"));
    pbIndex_ = new QProgressBar(this);
    pbIndex_->setObjectName(QStringLiteral("pbIndex"));
    pbIndex_->setTextVisible(false);
    pbIndex_->setFixedWidth(240);
    statusBar()->addWidget(lIndex_, 1);
    statusBar()->addPermanentWidget(pbIndex_);
    // The status bar stays hidden until the first Progress signal, and BuildEnded hides it again.
    statusBar()->hide();

    // "Строительство" lies over the left end of the tab bar.
    auto* sBitBtn3 = new QPushButton(QStringLiteral("Строительство"), central);
    sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
    // The button is placed by geometry, outside any layout. A y of 52 puts it over the top bar,
    // which starts below the 53-pixel header pane. The bar's left margin of 160 leaves room for
    // the button's 156-pixel width. raise keeps it above the bar's own widgets.
    sBitBtn3->setGeometry(0, 52, 156, 23);
    sBitBtn3->raise();

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    // Every 7 seconds, Timer1 writes the next left banner. The handler is connected in
    // ConnectControls.
    timer1_->setInterval(7000);
    timerINOadmin_ = new QTimer(this);
    timerINOadmin_->setObjectName(QStringLiteral("TimerINOadmin"));
    timerINOadmin_->setInterval(1000);

    // findChild returns null for a name that was never built, and MainPages then receives that
    // null in its panel array.
    auto panel = [this](const char* name) { return findChild<QWidget*>(QString::fromLatin1(name)); };
    // The tree array follows the trees_ indices filled by the Build methods: 0 is organisations, 1
    // normative documents, 2 fairs, 3 INFO and 4 the market.
    pages_ = std::make_unique<MainPages>(
        core_, MainPanes{*webBrowser_, *webBanerLeft_, *webBanerRight1_, *webBanerRight2_, *webTop_},
        static_cast<SectionView&>(*this),
        std::array<QTreeWidget*, kTreeCount>{trees_[0], trees_[1], trees_[2], trees_[3], trees_[4]},
        std::array<QWidget*, 4>{panel("pNormDOC"), panel("pFair"), panel("pINFO"), panel("pStrRINOK")});
    adminBar_ = std::make_unique<AdminBar>(core_, pages_->Trees(), pEdit_, timerINOadmin_, this);
    ConnectControls();
    // UserData receives the top bar through its object name sPanel15, which BuildTopBar sets.
    userData_ =
        std::make_unique<UserData>(core_, *pages_, *this, findChild<QWidget*>(QStringLiteral("sPanel15")));
    OrderTabs();
    // A pane's drawing surface, which takes its focus, comes with its first page: the order is set again.
    for (WebPane* pane : {webTop_, webBrowser_, webBanerLeft_, webBanerRight1_, webBanerRight2_})
        connect(pane, &WebPane::written, this, &TfMain::OrderTabs);
    // The timer starts only after its timeout handler is connected and pages_ exists.
    timer1_->start();

    PageDisplay& display = pages_->Display();
    browsing_ = std::make_unique<MainBrowsing>(BrowsingParts{
        *this,
        *webBrowser_,
        core_.Settings(),
        core_.Messages(),
        // The keys do what the buttons do; in the real-estate section, where the buttons are hidden with
        // the search bar, what the section's own back and forward links do.
        [this, &display] {
            // isVisibleTo(this) tells whether the button would show if the window were shown, so
            // the key behaves the same before the window appears. When the search bar is hidden,
            // the key falls to the real-estate route, or does nothing in other sections.
            if (sbBack_->isVisibleTo(this))
                display.sbBackClick();
            else if (pages_->Tabs().Current() == SectionTabs::Section::Realty)
                pages_->Routing().WebBrowserBeforeNavigate2(QStringLiteral("about:<back_page_dom>"), {});
        },
        [this, &display] {
            if (sbNext_->isVisibleTo(this))
                display.sbNextClick();
            else if (pages_->Tabs().Current() == SectionTabs::Section::Realty)
                pages_->Routing().WebBrowserBeforeNavigate2(QStringLiteral("about:<next_page_dom>"), {});
        },
        [this] { pages_->Routing().PrintIE(); },
        [this] {
            if (eSearch_->isVisibleTo(this)) {
                eSearch_->setFocus(Qt::ShortcutFocusReason);
                eSearch_->selectAll();
            }
        },
        {},
        [this] { return sbBack_->isEnabled(); },
        [this] { return sbNext_->isEnabled(); },
        [this] { userData_->AddCurrent(); }});
    // The zoom, shown while it is not 100 %.
    const auto showZoom = [this](double factor) {
        // qRound turns a product that lands just off a whole number, such as 1.1 times 100, into
        // 110. A factor of 1.25 shows "Масштаб 125 %", and 1.0 hides the label.
        const int percent = qRound(factor * 100);
        lZoom_->setText(QStringLiteral("Масштаб %1 %").arg(percent));
        lZoom_->setVisible(percent != 100);
    };
    browsing_->Zoom().onChanged = showZoom;
    // It is called once here so the label matches the current factor before any change is
    // reported.
    showZoom(browsing_->Zoom().Factor());
    // The small panes: copying and their links.
    for (WebPane* pane : {webBanerLeft_, webBanerRight1_, webBanerRight2_, webTop_})
        AttachPaneMenu(*pane, {});
}

TfMain::~TfMain() {
    // The page engine goes before the panes it writes, the panes before the browser profile they use.
    browsing_.reset();
    suggestBox_.reset();
    userData_.reset();
    searchBar_.reset();
    adminBar_.reset();
    pages_.reset();
    // takeCentralWidget detaches the central widget so it is deleted here, after the helpers that
    // point into it are gone, not later by QMainWindow.
    delete takeCentralWidget();
}

void TfMain::ConnectControls() {
    SectionTabs& tabs = pages_->Tabs();
    // Both helpers look the control up by name and skip the connection when it is missing.
    auto onClick = [this](const char* name, auto handler) {
        if (auto* button = findChild<QAbstractButton*>(QString::fromLatin1(name)))
            connect(button, &QAbstractButton::clicked, this, handler);
    };
    auto onLink = [this](const char* name, auto handler) {
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name)))
            connect(label, &QLabel::linkActivated, this, handler);
    };
    onClick("sBitBtn3", [&tabs] { tabs.sBitBtn3Click(); });
    onClick("bTabFair", [&tabs] { tabs.bTabFairClick(); });
    onClick("bTabNedv", [this, &tabs] {
        bTabNedv_->setChecked(true); // never shown released again
        tabs.bTabNedvClick();
    });
    onClick("bTabMap", [&tabs] { tabs.bTabMapClick(); });
    onClick("sBitBtn4", [&tabs] { tabs.imgSiteClick(); });
    onClick("bUpdate", [&tabs] { tabs.bUpdateClick(); });
    onClick("sPanel1", [&tabs] { tabs.sPanel1Click(); });
    onClick("sSpeedButton2", [this] { sSpeedButton2Click(); });
    onLink("sLabel9", [&tabs] { tabs.sLabel9Click(); });
    onLink("sLabel8", [this] { pages_->Routing().PrintIE(); });
    onLink("sLabel7", [&tabs] { tabs.sLabel7Click(); });
    onLink("sLabelAbout", [this] { ShowAbout(); });
    auto* aAbout = new QAction(this);
    aAbout->setObjectName(QStringLiteral("aAbout"));
    aAbout->setShortcut(QKeySequence::HelpContents);
    addAction(aAbout);
    connect(aAbout, &QAction::triggered, this, [this] { ShowAbout(); });
    onClick("bSettings", [this] { bSettingsClick(); });
    auto* aSettings = new QAction(this);
    aSettings->setObjectName(QStringLiteral("aSettings"));
    aSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addAction(aSettings);
    connect(aSettings, &QAction::triggered, this, [this] { bSettingsClick(); });

    PageDisplay& display = pages_->Display();
    // MainPages reports the history state through this callback. The back and forward keys read
    // the same state back through the buttons' enabled flags.
    display.onButtonStates = [this](bool back, bool next) {
        sbBack_->setEnabled(back);
        sbNext_->setEnabled(next);
    };
    connect(sbBack_, &QToolButton::clicked, this, [&display] { display.sbBackClick(); });
    connect(sbNext_, &QToolButton::clicked, this, [&display] { display.sbNextClick(); });

    searchBar_ = std::make_unique<SearchBar>(eSearch_, cbSearch_,
                                             findChild<QAbstractButton*>(QStringLiteral("sSpeedButton1")),
                                             pages_->Catalog().Search());
    suggestBox_ = std::make_unique<SuggestBox>(
        eSearch_, pages_->Suggest(), [this] { return core_.IsEdit(); },
        [this](const suggest::Entry& entry) { pages_->OpenSuggestion(entry); },
        [this] { pages_->RefreshSuggestions(); });
    // The label and bar are updated on every Progress signal, and each one shows the status bar
    // again.
    connect(&pages_->Index(), &DocumentIndex::Progress, this, [this](qint64 done, qint64 total) {
        lIndex_->setText(QStringLiteral("Индексация документов для поиска: %1 из %2. Пока она идёт, поиск по "
                                        "документам читает файлы и работает дольше.")
                             .arg(done)
                             .arg(total));
        // QProgressBar takes int, so a total above INT_MAX is clamped. The done count is capped at
        // the total so the bar never passes full.
        pbIndex_->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
        pbIndex_->setValue(static_cast<int>(std::min(done, total)));
        statusBar()->show();
    });
    // BuildEnded hides the status bar directly, while its label keeps the last text.
    connect(&pages_->Index(), &DocumentIndex::BuildEnded, statusBar(), &QWidget::hide);

    connect(timer1_, &QTimer::timeout, this, [this] {
        // The hook may be empty, and then empty text is written to the left banner.
        webl1_write(core_.Hooks().leftBannerLine ? core_.Hooks().leftBannerLine() : QString());
    });
}

void TfMain::ShowAbout() {
    const auto box =
        about::MakeAboutBox(this, about::AboutText(QStringLiteral(VELOMAR_VERSION), about::BuildDate(),
                                                   about::CatalogueDate(core_.ZConnection())));
    box->exec();
}

void TfMain::SetSidePanelsVisible(bool visible) {
    // The left column, the search bar and the right column are hidden or shown together, while the
    // centre page stays.
    for (QWidget* panel : {sPLeft_, sPSearch_, sPRight_})
        panel->setVisible(visible);
}

void TfMain::ShowNedvPressed() {
    bTabNedv_->setChecked(true);
}

void TfMain::sSpeedButton2Click() {
    // listCSV_, openSettings_ and updateOffer_ may be unset, and the matching click then does
    // nothing.
    if (listCSV_)
        listCSV_->ShowModal();
}

void TfMain::bSettingsClick() {
    if (openSettings_)
        openSettings_();
}

void TfMain::ShowUpdateWindow() {
    if (updateOffer_)
        updateOffer_->ShowModal();
}

WebPane* TfMain::MakePane(const QString& name, QWidget* parent) {
    auto* pane = new WebPane(core_.Web(), parent);
    pane->setObjectName(name);
    return pane;
}

QTreeWidget* TfMain::MakeTree(const QString& name, QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setFrameShape(QFrame::NoFrame);
    // The trees are read-only lists with no context menu.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setContextMenuPolicy(Qt::NoContextMenu);
    return tree;
}

QWidget* TfMain::BuildTopBar(QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("sPanel15"));
    bar->setFixedHeight(21);
    auto* row = new QHBoxLayout(bar);
    // The left margin of 160 keeps the tabs clear of sBitBtn3, which the constructor places over
    // this bar at x 0 with a width of 156.
    row->setContentsMargins(160, 0, 4, 0);
    row->setSpacing(4);
    bTabNedv_ = Button(QStringLiteral("bTabNedv"), QStringLiteral("Недвижимость"), bar);
    bTabNedv_->setCheckable(true);
    // The real-estate and map tabs stay hidden until the end of StartupSteps shows them.
    bTabNedv_->hide();
    auto* bTabFair = Button(QStringLiteral("bTabFair"), QStringLiteral("Выставка ТАРВЕКС"), bar);
    bTabMap_ = Button(QStringLiteral("bTabMap"), QStringLiteral("Карта НСО"), bar);
    bTabMap_->hide();
    row->addWidget(bTabNedv_);
    row->addWidget(bTabFair);
    row->addWidget(bTabMap_);
    row->addStretch(1);
    row->addWidget(Button(QStringLiteral("sBitBtn4"), site::Name(), bar));
    row->addWidget(Button(QStringLiteral("bUpdate"), QStringLiteral("Обновить"), bar));
    QToolButton* bSettings =
        Button(QStringLiteral("bSettings"), QStringLiteral("Настройки"), bar,
               QStringLiteral("Адрес сайта, прокси-сервер, обновление, масштаб (Ctrl+,)"));
    // The tooltip holds the long hint, and the accessible name keeps only the caption.
    bSettings->setAccessibleName(QStringLiteral("Настройки"));
    row->addWidget(bSettings);
    row->addWidget(Link(QStringLiteral("sLabel9"), QStringLiteral("Главная"), bar));
    row->addWidget(new QLabel(QStringLiteral("/"), bar));
    row->addWidget(Link(QStringLiteral("sLabel8"), QStringLiteral("Печать"), bar));
    row->addWidget(new QLabel(QStringLiteral("/"), bar));
    row->addWidget(Link(QStringLiteral("sLabel7"), QStringLiteral("Анкета"), bar));
    row->addWidget(new QLabel(QStringLiteral("/"), bar));
    row->addWidget(Link(QStringLiteral("sLabelAbout"), QStringLiteral("О программе"), bar));
    return bar;
}

QWidget* TfMain::BuildLeftColumn(QWidget* parent) {
    auto* left = new QWidget(parent);
    left->setObjectName(QStringLiteral("sP_Left"));
    sPLeft_ = left;
    left->setMinimumWidth(160);
    auto* column = Column(left);
    column->addWidget(Header(QStringLiteral("Каталог строительных\r\n  организаций Сибири"), left));

    auto* splitter = new QSplitter(Qt::Vertical, left);
    splitter->setObjectName(QStringLiteral("sLeftSplitter"));
    auto* upper = new QWidget(splitter);
    auto* upperColumn = Column(upper);
    // The trees_ slot numbers here and in BuildRightColumn fix the order MainPages receives them
    // in.
    trees_[0] = MakeTree(QStringLiteral("tvCatalogORG"), upper);
    upperColumn->addWidget(trees_[0], 1);
    auto* sPanel1 = new QPushButton(QStringLiteral("Каталог новостроек"), upper);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFixedHeight(31);
    sPanel1->setCursor(Qt::PointingHandCursor);
    upperColumn->addWidget(sPanel1);
    auto* strip = new QFrame(upper);
    strip->setObjectName(QStringLiteral("sTreeStrip"));
    strip->setFixedHeight(21);
    upperColumn->addWidget(strip);

    auto* pFair = new QWidget(splitter);
    pFair->setObjectName(QStringLiteral("pFair"));
    auto* fairColumn = Column(pFair);
    fairColumn->addWidget(Header(QStringLiteral("Строительные выставки"), pFair));
    trees_[2] = MakeTree(QStringLiteral("tvFair"), pFair);
    fairColumn->addWidget(trees_[2], 1);
    splitter->addWidget(upper);
    splitter->addWidget(pFair);
    splitter->setStretchFactor(0, 1);
    // At the start, the organisation part gets four fifths of the height and the fairs one fifth.
    // Only the upper part grows with the column.
    splitter->setSizes({400, 100});
    column->addWidget(splitter, 1);

    webBanerLeft_ = MakePane(QStringLiteral("webBanerLeft"), left);
    webBanerLeft_->setFixedHeight(60);
    column->addWidget(webBanerLeft_);
    return left;
}

QWidget* TfMain::BuildRightColumn(QWidget* parent) {
    auto* right = new QWidget(parent);
    right->setObjectName(QStringLiteral("sP_Right"));
    sPRight_ = right;
    right->setMinimumWidth(140);
    auto* column = Column(right);
    auto* splitter = new QSplitter(Qt::Vertical, right);
    splitter->setObjectName(QStringLiteral("sRightSplitter"));

    // Each call builds a titled panel in the right splitter and stores its tree at the given
    // trees_ index.
    auto panel = [&](const QString& name, const QString& header, int tree, const QString& treeName) {
        auto* p = new QWidget(splitter);
        p->setObjectName(name);
        auto* c = Column(p);
        c->addWidget(Header(header, p));
        trees_[tree] = MakeTree(treeName, p);
        c->addWidget(trees_[tree], 1);
        splitter->addWidget(p);
        return p;
    };
    panel(QStringLiteral("pNormDOC"), QStringLiteral("Нормативные документы"), 1,
          QStringLiteral("tvNormativDOC"));
    panel(QStringLiteral("pINFO"), QStringLiteral("    ИНФО: строительные \r\nматериалы и технологии"), 3,
          QStringLiteral("tvINFO"));
    QWidget* pStrRINOK = panel(QStringLiteral("pStrRINOK"), QStringLiteral("Строительный рынок"), 4,
                               QStringLiteral("tvStrRINOK"));
    // The market panel starts hidden, but its widget is still passed to MainPages by name.
    pStrRINOK->hide();
    trees_[3]->setRootIsDecorated(false);
    trees_[3]->setIconSize(QSize(16, 16));
    splitter->setStretchFactor(1, 1);
    // The sizes 157, 400 and 116 go to the normative, INFO and market panels. Only INFO, at index
    // 1, stretches.
    splitter->setSizes({157, 400, 116});
    column->addWidget(splitter, 1);

    webBanerRight1_ = MakePane(QStringLiteral("webBanerRight1"), right);
    webBanerRight1_->setFixedHeight(60);
    column->addWidget(webBanerRight1_);
    webBanerRight2_ = MakePane(QStringLiteral("webBanerRight2"), right);
    webBanerRight2_->setFixedHeight(60);
    column->addWidget(webBanerRight2_);
    return right;
}

QWidget* TfMain::BuildCentre(QWidget* parent) {
    auto* centre = new QWidget(parent);
    centre->setObjectName(QStringLiteral("sP_Main"));
    auto* column = Column(centre);
    auto* bar = new QFrame(centre);
    bar->setObjectName(QStringLiteral("sP_Search"));
    sPSearch_ = bar;
    bar->setFixedHeight(32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    sbBack_ = Button(QStringLiteral("sbBack"), QStringLiteral("<  назад"), bar, QStringLiteral("Назад"));
    sbNext_ = Button(QStringLiteral("sbNext"), QStringLiteral(">"), bar, QStringLiteral("Вперед"));
    // Both buttons start disabled until onButtonStates reports history to move through.
    sbBack_->setEnabled(false);
    sbNext_->setEnabled(false);
    row->addWidget(sbBack_);
    row->addWidget(sbNext_);
    row->addWidget(Button(QStringLiteral("sSpeedButton2"), QStringLiteral("csv"), bar,
                          QStringLiteral("Сохранить всю базу в файл")));
    row->addWidget(new QLabel(QStringLiteral("Поиск:"), bar));
    eSearch_ = new QLineEdit(bar);
    eSearch_->setObjectName(QStringLiteral("eSearch"));
    row->addWidget(eSearch_, 1);
    cbSearch_ = new QComboBox(bar);
    cbSearch_->setObjectName(QStringLiteral("cbSearch"));
    cbSearch_->addItems({QStringLiteral("Название организации"), QStringLiteral("Вид товара/услуг"),
                         QStringLiteral("Нормативные документы"), QStringLiteral("ИНФО")});
    cbSearch_->setCurrentIndex(0);
    row->addWidget(cbSearch_);
    row->addWidget(Button(QStringLiteral("sSpeedButton1"), QStringLiteral("Искать"), bar));
    lZoom_ = new QLabel(bar);
    lZoom_->setObjectName(QStringLiteral("lZoom"));
    lZoom_->hide();
    row->addWidget(lZoom_);
    column->addWidget(bar);
    webBrowser_ = MakePane(QStringLiteral("WebBrowser"), centre);
    column->addWidget(webBrowser_, 1);
    return centre;
}

QWidget* TfMain::BuildAdminBar(QWidget* parent) {
    pEdit_ = new QFrame(parent);
    pEdit_->setObjectName(QStringLiteral("pEdit"));
    pEdit_->setFixedHeight(41);
    auto* row = new QHBoxLayout(pEdit_);
    auto* relink = new QPushButton(QStringLiteral("ReLinkRazd"), pEdit_);
    relink->setObjectName(QStringLiteral("sBitBtn1"));
    row->addWidget(relink);
    // Two lines of text fit the bar's 41 pixels with little room above and below.
    row->setContentsMargins(row->contentsMargins().left(), 2, row->contentsMargins().right(), 2);
    // The counters in two columns: 1 over 2 on the left, 3 over 4 on the right.
    auto* counters = new QGridLayout;
    row->addLayout(counters);
    counters->setContentsMargins(0, 0, 0, 0);
    counters->setVerticalSpacing(0);
    for (int i = 1; i <= 4; ++i) {
        auto* info = new QLabel(pEdit_);
        info->setObjectName(QStringLiteral("lInfo%1").arg(i));
        // For i from 1 to 4, (i - 1) % 2 gives the row and (i - 1) / 2 the column: (0,0), (1,0),
        // (0,1) and (1,1).
        counters->addWidget(info, (i - 1) % 2, (i - 1) / 2);
    }
    row->addStretch(1);
    auto* showSql = new QPushButton(QStringLiteral("ShowSQL"), pEdit_);
    showSql->setObjectName(QStringLiteral("sBitBtn2"));
    row->addWidget(showSql);
    // The administrator's bar starts hidden.
    pEdit_->hide();
    return pEdit_;
}

void TfMain::NameForScreenReaders() {
    // What a screen reader says for the controls whose caption is a sign, a site or an English word, or
    // that have no caption of their own; a button with a Russian caption says its caption.
    static const struct {
        const char* object;
        const char* name;
    } names[] = {
        {"WebTop", "Заголовок каталога"},
        {"WebBrowser", "Страница каталога"},
        {"webBanerLeft", "Баннер слева"},
        {"webBanerRight1", "Баннер справа, верхний"},
        {"webBanerRight2", "Баннер справа, нижний"},
        {"tvCatalogORG", "Каталог строительных организаций Сибири"},
        {"tvFair", "Строительные выставки"},
        {"tvNormativDOC", "Нормативные документы"},
        {"tvINFO", "ИНФО: строительные материалы и технологии"},
        {"tvStrRINOK", "Строительный рынок"},
        {"sBitBtn4", "Сайт издателя"},
        {"sbBack", "Назад"},
        {"sbNext", "Вперед"},
        {"sSpeedButton2", "Сохранить всю базу в файл"},
        {"eSearch", "Поиск"},
        {"cbSearch", "Где искать"},
        {"sBitBtn1", "Перестроить связи организаций с разделами"},
        {"sBitBtn2", "Консоль SQL"},
    };
    // Names are searched under the central widget, and a name with no widget is skipped.
    for (const auto& n : names)
        if (auto* w = centralWidget()->findChild<QWidget*>(QString::fromLatin1(n.object)))
            w->setAccessibleName(QString::fromUtf8(n.name));
}

void TfMain::OrderTabs() {
    // Tab goes as the eye reads: the header, the left column, the search bar, the page, the right
    // column, the administrator's bar, and the banners last.
    static const char* const order[] = {
        "sBitBtn3",       "bTabNedv", "bTabFair",      "bTabMap",     "sBitBtn4",      "bUpdate",
        "sLabel9",        "sLabel8",  "sLabel7",       "sLabelAbout", "bFavourites",   "bSettings",
        "tvCatalogORG",   "sPanel1",  "tvFair",        "sbBack",      "sbNext",        "sSpeedButton2",
        "eSearch",        "cbSearch", "sSpeedButton1", "WebBrowser",  "tvNormativDOC", "tvINFO",
        "tvStrRINOK",     "sBitBtn1", "sBitBtn2",      "WebTop",      "webBanerLeft",  "webBanerRight1",
        "webBanerRight2",
    };
    QWidget* previous = nullptr;
    for (const char* name : order) {
        auto* w = centralWidget()->findChild<QWidget*>(QString::fromLatin1(name));
        if (!w)
            continue;
        // The loop follows a chain of proxies to its end, so the tab stop is the widget that
        // actually takes the focus.
        while (w->focusProxy()) // a pane's drawing surface stands in the chain for it
            w = w->focusProxy();
        // Each found widget is linked after the previous one. A name that is not found is skipped,
        // and the chain joins the neighbours around it.
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void TfMain::PrepareBrowser(WebPane* pane) {
    pane->Prepare();
}

void TfMain::webl1_write(const QString& s) {
    pages_->Banners().webl1_write(s);
}

void TfMain::webr1_write(const QString& s) {
    pages_->Banners().webr1_write(s);
}

void TfMain::webr2_write(const QString& s) {
    pages_->Banners().webr2_write(s);
}

void TfMain::webt1_write(const QString& s) {
    pages_->Banners().webt1_write(s);
}

void TfMain::FormCreate() {
    // The start page comes first: the banners and the header load once it has been shown.
    startOrder_ =
        new StartOrder(*webBrowser_, {webBanerLeft_, webBanerRight1_, webBanerRight2_, webTop_}, this);
    // An error in a step ends the start-up there; it is logged like any other escaping error and the
    // window opens with what was done.
    try {
        StartupSteps();
    } catch (const std::exception& e) {
        core_.WriteLog(AppErrorText(e));
    } catch (...) {
        core_.WriteLog(AppErrorText(std::runtime_error("unknown exception")));
    }
    // StartOrder hears of the end whether the steps finished or stopped on an error.
    startOrder_->StartupEnded();
}

void TfMain::StartupSteps() {
    // The numbered lines mark progress in the log, so after an error the last number logged shows
    // how far the start-up got.
    auto log = [this](const char* line) { core_.WriteLog(QString::fromLatin1(line)); };
    if (core_.Hooks().createGetters)
        core_.Hooks().createGetters();
    log("1");
    log("2");
    // Each pane is prepared before anything is written into it: the main pane before the start
    // page, and the small panes before the banners.
    PrepareBrowser(webBrowser_);
    log("3");
    {
        // AnnouncedAddress lives only in this block, around the ShowPage call.
        const AnnouncedAddress home(&pages_->Display(), pageaddress::Home());
        pages_->Display().ShowPage(pages_->Tabs().StartPageBody(), QString());
    }
    log("4");
    PrepareBrowser(webBanerLeft_);
    log("5");
    PrepareBrowser(webBanerRight1_);
    log("6");
    PrepareBrowser(webBanerRight2_);
    log("7");
    PrepareBrowser(webTop_);
    log("8");
    pages_->WriteBannersAndHeader(); // logs "9" to "12"
    core_.ConfigureConnection();     // logs "13" to "15"
    // The administrator's bar is set up only in edit mode.
    if (core_.IsEdit())
        adminBar_->Setup();
    log("16");
    core_.LoadTrees();
    pages_->Catalog().Search().StartIndex(); // the document index: ready at once, or built on a thread
    pages_->RefreshSuggestions();            // the suggestions' index likewise
    log("17");
    // An error while presenting the trees is swallowed so the remaining steps still run.
    try {
        pages_->Trees().PresentAtStartup();
    } catch (...) {
    }
    log("18");
    move(0, 0);
    log("19");
    log("20");
    log("22");
    log("23");
    log("24");
    // The two tabs hidden in BuildTopBar appear only after the trees and indexes have started
    // loading.
    bTabNedv_->show();
    bTabMap_->show();
    const QString noMap = pages_->Tabs().MapUnavailableReason();
    // An empty reason enables the map tab. Otherwise the tab stays disabled and the reason becomes
    // its tooltip.
    bTabMap_->setEnabled(noMap.isEmpty());
    bTabMap_->setToolTip(noMap);
    // The /nedv switch opens the real-estate section at start and shows its tab as pressed.
    if (core_.HasSwitch(QStringLiteral("/nedv"))) {
        if (core_.Hooks().bTabNedvClick)
            core_.Hooks().bTabNedvClick();
        bTabNedv_->setChecked(true);
    }
    // The last step is the one-time home-page prompt, asked only after the window's contents are
    // in place.
    firstrun::HomePagePrompt(core_.Settings(), core_.Messages());
}

void TfMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // The offer may open the update window modally: let the main window appear first.
    QTimer::singleShot(0, this, &TfMain::FormShow);
}

void TfMain::FormShow() {
    // A set skipFirstRunOffer_ or a missing updateOffer_ skips the offer.
    if (updateOffer_ && !skipFirstRunOffer_)
        firstrun::UpdateOfferOnShow(core_.Settings(), *updateOffer_, core_.Messages(), core_.ProgramFolder());
}

bool TfMain::FormCloseQuery() {
    // If the trees cannot be saved, the close is refused.
    if (!core_.SaveTreesAtClose())
        return false;
    try {
        // Errors from freeGetters are ignored so they cannot block the close.
        if (core_.Hooks().freeGetters)
            core_.Hooks().freeGetters();
    } catch (...) {
    }
    return true;
}

void TfMain::FormClose() {
    // Pending events are processed before and after hide, so the window disappears on screen
    // before the close goes on.
    QCoreApplication::processEvents();
    hide();
    QCoreApplication::processEvents();
}

void TfMain::closeEvent(QCloseEvent* event) {
    // Once a close has passed the query, closing_ lets a later close event through without asking
    // again.
    if (closing_) {
        event->accept();
        return;
    }
    // A close that comes while a save waits for the database: the save ends first.
    if (adminBar_->Editor().Saving() || !FormCloseQuery()) {
        event->ignore(); // the user keeps the window and the edits that could not be saved
        return;
    }
    closing_ = true;
    FormClose();
    event->accept();
}
