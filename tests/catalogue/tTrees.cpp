/*
 * Tests CatalogueTrees against a temporary catalogue database. Rows written to the five tree
 * tables are loaded into five QTreeWidgets, and the tests check the shape built from each row's
 * child count, what each node carries, when a tree's panel shows, how load errors leave the trees,
 * and how clicks, Enter and tooltips behave. Opens are observed through RecordingTarget, which is
 * given to CatalogueTrees as its click target, so each opened section, page or group becomes one
 * Click, kept in order. The fixture declares catalogue last, so it is destroyed before the trees
 * and panels it holds pointers to.
 */
#include "CatalogueDb.h"
#include "TreeShape.h"

#include "catalogue/uCatalogueTrees.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// One recorded open. A section list fills razd and city, a page or group fills only tag, and the
// other fields stay empty.
struct Click {
    QString razd, city, tag;
};

// Stands in for the window that opens things. Each call appends to clicks, so a test can check
// both what opened and in what order.
class RecordingTarget : public TreeClickTarget {
public:
    void ShowSectionList(const QString& razd, const QString& city) override {
        clicks.push_back({razd, city, {}});
    }
    void OpenTreePage(const QString& tag) override { clicks.push_back({{}, {}, tag}); }
    // A group is recorded as "group <tree>:<rows joined by dots>". For example, tree 2 with rows
    // {0, 0} gives "group 2:0.0".
    void OpenTreeGroup(int tIndex, const QList<int>& rows) override {
        QStringList parts;
        for (const int row : rows)
            parts << QString::number(row);
        clicks.push_back({{}, {}, QStringLiteral("group %1:").arg(tIndex) + parts.join(QLatin1Char('.'))});
    }
    std::vector<Click> clicks;
};

class TreesTest : public ::testing::Test {
protected:
    // The database file lives in the temporary directory, which is declared before db so that it
    // exists first. Each tree gets its object name from TreeName(i) before CatalogueTrees is
    // constructed over it.
    TreesTest() : db(dir.filePath(QStringLiteral("arch.db"))) {
        for (int i = 0; i < kTreeCount; ++i) {
            trees[i] = std::make_unique<QTreeWidget>();
            trees[i]->setObjectName(TreeName(i));
        }
        for (auto& p : panels)
            p = std::make_unique<QWidget>();
        // CatalogueTrees gets raw pointers to all five trees and four panels, while the fixture
        // keeps ownership through the unique_ptrs. There are four panels for five trees; the tests
        // show panels[1] following tree 2 and panels[2] following tree 3.
        catalogue = std::make_unique<CatalogueTrees>(
            std::array<QTreeWidget*, kTreeCount>{trees[0].get(), trees[1].get(), trees[2].get(),
                                                 trees[3].get(), trees[4].get()},
            std::array<QWidget*, 4>{panels[0].get(), panels[1].get(), panels[2].get(), panels[3].get()});
        catalogue->SetClickTarget(&target);
    }
    // Loads tree tIndex from the current rows through a fresh query. -1 loads every tree, as the
    // startup and error tests use it.
    void Load(int tIndex) {
        auto q = DBCrate(db.Db());
        catalogue->Lodi(*q, tIndex);
    }
    QString Shape(int tIndex) const { return TreeShape(trees[tIndex].get()); }
    // Sends a right-button press at the centre of the item, or at (5, 390) near the bottom of the
    // 300×400 tree, below the few rows these tests write, so nothing is hit. The tree is resized
    // and expanded first so that visualItemRect gives a real place for nested rows.
    void Press(int tIndex, QTreeWidgetItem* item) {
        QTreeWidget* tree = trees[tIndex].get();
        tree->resize(300, 400);
        tree->expandAll();
        const QPoint pos = item ? tree->visualItemRect(item).center() : QPoint(5, 390);
        QMouseEvent press(QEvent::MouseButtonPress, pos, tree->viewport()->mapToGlobal(pos), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &press);
    }

    QTemporaryDir dir;
    CatalogueDb db;
    std::unique_ptr<QTreeWidget> trees[kTreeCount];
    std::unique_ptr<QWidget> panels[4];
    RecordingTarget target;
    std::unique_ptr<CatalogueTrees> catalogue;
};

struct Row {
    const char* name;
    int kode;
};

struct ShapeCase {
    std::vector<Row> rows;
    const char* shape;
};

// Each row's Kode is its number of children, which are read from the rows right after it; a Kode
// of -1 is an end row that closes the current level. Shapes are captions with children in
// parentheses. For example, A with Kode 2 takes B and C, the end row closes A's children, and D
// follows at the top: "A(B,C) D".
TEST_F(TreesTest, RowsBecomeNodesByTheirStructureCodes) {
    const std::vector<ShapeCase> cases = {
        {{{"A", 2}, {"B", 0}, {"C", 0}, {"", -1}, {"D", 0}}, "A(B,C) D"},
        {{{"", -1}, {"A", 0}}, ""},    // an end row first: empty tree
        {{{"A", 0}, {"F", 3}}, "A F"}, // a folder as the last row: no children
        {{{"A", 1}, {"B", 1}, {"C", 0}, {"", -1}, {"", -1}, {"D", 0}}, "A(B(C)) D"},
        {{{"A", 0}, {"", -1}, {"B", 0}}, "A"}, // an end row at the top ends the tree
    };
    for (const ShapeCase& c : cases) {
        // The table is emptied for each case, so each load sees only that case's rows.
        db.Exec(QStringLiteral("DELETE FROM tvNormativDOC;"));
        for (const Row& r : c.rows)
            db.TreeRow(QStringLiteral("tvNormativDOC"), QString::fromUtf8(r.name), 0, r.kode, 1);
        Load(1);
        EXPECT_EQ(Shape(1), QString::fromLatin1(c.shape)) << c.shape;
    }
}

// With stat 0 the node gets image 13 and no icon, even though Imag is 1. Imag 0 gives an icon. The
// tag is kept as stored, backslashes included.
TEST_F(TreesTest, NodeCarriesImageStateAndTag) {
    db.TreeRow(QStringLiteral("tvINFO"), QStringLiteral("Без картинки"), 1, 0, 0, QStringLiteral("a/b.htm"));
    db.TreeRow(QStringLiteral("tvINFO"), QStringLiteral("Статья"), 0, 0, -1,
               QStringLiteral("info\\stati\\c.htm"));
    Load(3);
    QTreeWidgetItem* plain = trees[3]->topLevelItem(0);
    QTreeWidgetItem* article = trees[3]->topLevelItem(1);
    EXPECT_EQ(plain->text(0), QStringLiteral("Без картинки"));
    EXPECT_EQ(node::Image(plain), 13);
    EXPECT_TRUE(plain->icon(0).isNull());
    EXPECT_EQ(node::State(plain), 0);
    EXPECT_EQ(node::Tag(plain).FTag, QStringLiteral("a/b.htm"));
    EXPECT_EQ(node::Image(article), 0);
    EXPECT_FALSE(article->icon(0).isNull());
    EXPECT_EQ(node::State(article), -1);
    EXPECT_EQ(node::Tag(article).FTag, QStringLiteral("info\\stati\\c.htm"));
}

// panels[1] follows tree 2. An empty load hides it even after show(), and a load with one node
// shows it again.
TEST_F(TreesTest, PanelShowsOnlyWhenItsTreeHasNodes) {
    panels[1]->show();
    Load(2);
    EXPECT_TRUE(panels[1]->isHidden());
    db.TreeRow(QStringLiteral("tvFair"), QStringLiteral("Выставка"), 0, 0, 1);
    Load(2);
    EXPECT_FALSE(panels[1]->isHidden());
}

// Loading twice yields one node, not two: a load replaces what the tree held.
TEST_F(TreesTest, ReloadReplacesTheNodes) {
    db.TreeRow(QStringLiteral("tvINFO"), QStringLiteral("A"), 0, 0, 1);
    Load(3);
    Load(3);
    EXPECT_EQ(Shape(3), QStringLiteral("A"));
}

// An update's reload goes through the trees alone, with no administrator's editor: the new rows show,
// and the panel with them. Only a reload that takes edits away says so.
TEST_F(TreesTest, UpdateReloadShowsTheNewRowsWithNoEditor) {
    struct Case {
        const char* what;
        bool renamed; // a caption changed in the window before the update
    };
    const Case cases[] = {{"nothing edited", false}, {"a caption renamed", true}};
    std::vector<int> discarded;
    QObject listener;
    // The listener collects each EditsDiscarded; the typed list is expected to be empty in both
    // cases.
    QObject::connect(catalogue.get(), &CatalogueTrees::EditsDiscarded, &listener,
                     [&](int tIndex, const QStringList& typed) {
                         discarded.push_back(tIndex);
                         EXPECT_TRUE(typed.isEmpty());
                     });
    panels[2]->show();
    // Loading the still-empty table hides panels[2], so the later checks prove that
    // ReloadAfterUpdate shows it again.
    Load(3);
    EXPECT_TRUE(panels[2]->isHidden());
    int imported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        discarded.clear();
        if (c.renamed)
            trees[3]->topLevelItem(0)->setText(0, QStringLiteral("Переименовано"));
        // One more row is added per case. After the second case the tree must hold exactly two
        // nodes, and the renamed first caption must be back to the stored "Статья 1".
        db.TreeRow(QStringLiteral("tvINFO"), QStringLiteral("Статья %1").arg(++imported), 0, 0, 1);
        catalogue->ReloadAfterUpdate(db.Db(), 3);
        ASSERT_EQ(trees[3]->topLevelItemCount(), imported);
        EXPECT_EQ(trees[3]->topLevelItem(0)->text(0), QStringLiteral("Статья 1"));
        EXPECT_EQ(trees[3]->topLevelItem(imported - 1)->text(0), QStringLiteral("Статья %1").arg(imported));
        EXPECT_FALSE(panels[2]->isHidden());
        EXPECT_FALSE(catalogue->Edited(3));
        EXPECT_EQ(discarded, c.renamed ? std::vector<int>{3} : std::vector<int>{});
    }
}

// A Kode of "x" in tree 1 throws. By then tree 0 is complete, with its two top nodes from
// StandardCatalogueTree. Tree 1 keeps A but not B or C, and tree 3 is never filled. Updates on
// tree 1 must be enabled again even though the load threw.
TEST_F(TreesTest, BadNumberStopsTheLoadKeepingEarlierNodes) {
    StandardCatalogueTree(db);
    db.TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("A"), 0, 0, 1);
    db.TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("B"), 0, QStringLiteral("x"), 1);
    db.TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("C"), 0, 0, 1);
    db.TreeRow(QStringLiteral("tvINFO"), QStringLiteral("I"), 0, 0, 1);
    EXPECT_THROW(Load(-1), TreeLoadError);
    EXPECT_EQ(trees[0]->topLevelItemCount(), 2);
    EXPECT_EQ(Shape(1), QStringLiteral("A"));
    EXPECT_EQ(trees[3]->topLevelItemCount(), 0);
    EXPECT_TRUE(trees[1]->updatesEnabled());
}

// With its table dropped, tree 4's load throws DbError and leaves the tree with no nodes.
TEST_F(TreesTest, MissingTableFailsWithAnEmptyTree) {
    db.Exec(QStringLiteral("DROP TABLE tvStrRINOK;"));
    EXPECT_THROW(Load(4), DbError);
    EXPECT_EQ(trees[4]->topLevelItemCount(), 0);
}

// Город (Kode 1, code 12) holds the folder Папка (Image 13), which holds Раздел; two end rows
// close both levels, and the locality Другой follows. expandAll opens everything first, so the
// test can see PresentAtStartup close the first locality's folder and section while leaving the
// locality itself open.
TEST_F(TreesTest, StartupOpensTheFirstLocalityWithItsSectionsClosed) {
    const QString t = QStringLiteral("tvCatalogORG");
    db.TreeRow(t, QStringLiteral("Город"), 0, 1, 12);
    db.TreeRow(t, QStringLiteral("Папка"), 13, 1, 0);
    db.TreeRow(t, QStringLiteral("Раздел"), 1, 0, 5);
    db.TreeRow(t, QString(), 0, -1, 0);
    db.TreeRow(t, QString(), 0, -1, 0);
    db.TreeRow(t, QStringLiteral("Другой"), 0, 1, 13);
    db.TreeRow(t, QStringLiteral("Раздел"), 1, 0, 5);
    db.TreeRow(t, QString(), 0, -1, 0);
    Load(-1);
    trees[0]->expandAll();
    catalogue->PresentAtStartup();
    QTreeWidgetItem* first = trees[0]->topLevelItem(0);
    EXPECT_TRUE(first->isExpanded());
    EXPECT_FALSE(first->child(0)->isExpanded());
    EXPECT_FALSE(first->child(0)->child(0)->isExpanded());
    EXPECT_TRUE(trees[0]->topLevelItem(1)->isExpanded()); // only the first locality is arranged
}

// Город has two children: Раздел (code 5), and a folder holding a folder holding Глубокий (code
// 9). Three end rows close the three open levels. A click anywhere under a locality reports the
// node's code as razd and the locality's code 12 as city, however deep the node is.
TEST_F(TreesTest, SectionClickFindsTheLocalityAbove) {
    const QString t = QStringLiteral("tvCatalogORG");
    db.TreeRow(t, QStringLiteral("Город"), 0, 2, 12);
    db.TreeRow(t, QStringLiteral("Раздел"), 1, 0, 5);
    db.TreeRow(t, QStringLiteral("Папка"), 1, 1, 0); // stat 0: image 13
    db.TreeRow(t, QStringLiteral("Папка"), 1, 1, 0);
    db.TreeRow(t, QStringLiteral("Глубокий"), 1, 0, 9);
    db.TreeRow(t, QString(), 0, -1, 0);
    db.TreeRow(t, QString(), 0, -1, 0);
    db.TreeRow(t, QString(), 0, -1, 0);
    Load(0);
    QTreeWidgetItem* city = trees[0]->topLevelItem(0);
    QTreeWidgetItem* deep = city->child(1)->child(0)->child(0);
    for (QTreeWidgetItem* item : {city->child(0), deep, city}) {
        Press(0, item);
        catalogue->tvCatalogORGClick();
    }
    ASSERT_EQ(target.clicks.size(), 3u);
    EXPECT_EQ(target.clicks[0].razd, QStringLiteral("5"));
    EXPECT_EQ(target.clicks[0].city, QStringLiteral("12"));
    EXPECT_EQ(target.clicks[1].razd, QStringLiteral("9"));
    EXPECT_EQ(target.clicks[1].city, QStringLiteral("12"));
    EXPECT_EQ(target.clicks[2].razd, QStringLiteral("12")); // a locality itself: code 0
    EXPECT_EQ(target.clicks[2].city, QStringLiteral("0"));
}

// The right-button press itself selects the node, so tvNormativDOCClick(4) acts on it. A press on
// empty space clears the selection, and the second click then records nothing.
TEST_F(TreesTest, MouseDownSelectsTheNodeAtThePointerOrNothing) {
    db.TreeRow(QStringLiteral("tvStrRINOK"), QStringLiteral("Рынок"), 0, 0, 1,
               QStringLiteral("info/rinok/a.htm"));
    Load(4);
    Press(4, trees[4]->topLevelItem(0));
    EXPECT_TRUE(trees[4]->topLevelItem(0)->isSelected());
    catalogue->tvNormativDOCClick(4);
    Press(4, nullptr);
    EXPECT_TRUE(trees[4]->selectedItems().isEmpty());
    catalogue->tvNormativDOCClick(4); // nothing selected: nothing opens
    ASSERT_EQ(target.clicks.size(), 1u);
    EXPECT_EQ(target.clicks[0].tag, QStringLiteral("info/rinok/a.htm"));
}

// There are three opens in order. The group node, which has no page, records "group 2:0" (tree 2,
// row 0). Its child has a page, so that page opens even though the child has children. The leaf
// opens its own page. GroupRows gives the path of row indexes from the top, {0, 0, 0} for the
// grandchild.
TEST_F(TreesTest, GroupNodeOpensItsGroupPageAndAFolderWithAPageItsPage) {
    const QString t = QStringLiteral("tvFair");
    db.TreeRow(t, QStringLiteral("Выставки"), 0, 1, 1); // children, no page: a group
    db.TreeRow(t, QStringLiteral("Осень"), 0, 1, 2, QStringLiteral("info/fair/autumn.htm")); // has a page
    db.TreeRow(t, QStringLiteral("Сибстрой"), 0, 0, 3, QStringLiteral("info/fair/sib.htm"));
    db.TreeRow(t, QString(), 0, -1, 0);
    db.TreeRow(t, QString(), 0, -1, 0);
    Load(2);
    QTreeWidgetItem* group = trees[2]->topLevelItem(0);
    for (QTreeWidgetItem* item : {group, group->child(0), group->child(0)->child(0)}) {
        Press(2, item);
        catalogue->tvNormativDOCClick(2);
    }
    ASSERT_EQ(target.clicks.size(), 3u);
    EXPECT_EQ(target.clicks[0].tag, QStringLiteral("group 2:0"));
    EXPECT_EQ(target.clicks[1].tag, QStringLiteral("info/fair/autumn.htm"));
    EXPECT_EQ(target.clicks[2].tag, QStringLiteral("info/fair/sib.htm"));
    EXPECT_EQ(CatalogueTrees::GroupRows(group->child(0)->child(0)), (QList<int>{0, 0, 0}));
    EXPECT_TRUE(catalogue->Group(2, {0}).has_value());
    EXPECT_FALSE(catalogue->Group(2, {0, 0}).has_value()); // a page of its own: no group
    EXPECT_FALSE(catalogue->Group(2, {5}).has_value());
    EXPECT_FALSE(catalogue->Group(0, {0}).has_value()); // the catalogue tree has no group pages
}

// Keys are sent as Return to tree 0, Return to tree 3, Enter to tree 0, Enter to tree 3. Clicks 0
// and 2 are therefore the section on tree 0, and click 1 is the article on tree 3.
TEST_F(TreesTest, EnterOpensTheCurrentNodeAsAClickDoes) {
    const QString t = QStringLiteral("tvCatalogORG");
    db.TreeRow(t, QStringLiteral("Город"), 0, 2, 12);
    db.TreeRow(t, QStringLiteral("Раздел"), 1, 0, 5);
    db.TreeRow(t, QString(), 0, -1, 0);
    db.TreeRow(QStringLiteral("tvINFO"), QStringLiteral("Статья"), 0, 0, 1,
               QStringLiteral("info/stati/a.htm"));
    Load(-1);
    trees[0]->expandAll();
    trees[0]->setCurrentItem(trees[0]->topLevelItem(0)->child(0));
    trees[3]->setCurrentItem(trees[3]->topLevelItem(0));
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (const int tree : {0, 3}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(trees[tree].get(), &press);
        }
    }
    ASSERT_EQ(target.clicks.size(), 4u);
    EXPECT_EQ(target.clicks[0].razd, QStringLiteral("5"));
    EXPECT_EQ(target.clicks[0].city, QStringLiteral("12"));
    EXPECT_EQ(target.clicks[1].tag, QStringLiteral("info/stati/a.htm"));
    EXPECT_EQ(target.clicks[2].razd, QStringLiteral("5"));
}

// At 120 pixels wide the long caption is cut short, so its tooltip is the whole caption. The short
// "СНиП" fits and gets no tooltip. The tree is shown so that its rows have places on screen.
TEST_F(TreesTest, CaptionCutShortShowsWholeAsTooltip) {
    const QString longCaption = QStringLiteral("Охрана труда на строительной площадке и в мастерских");
    db.TreeRow(QStringLiteral("tvNormativDOC"), longCaption, 0, 0, 1, QStringLiteral("info/doc/a.htm"));
    db.TreeRow(QStringLiteral("tvNormativDOC"), QStringLiteral("СНиП"), 0, 0, 2,
               QStringLiteral("info/doc/b.htm"));
    Load(1);
    QTreeWidget* tree = trees[1].get();
    tree->resize(120, 200);
    tree->show();
    // The tooltip shown for the node, once a hidden one has had its (short) time to go.
    const auto tooltipAt = [&](QTreeWidgetItem* item) {
        const QPoint pos = tree->visualItemRect(item).center();
        QHelpEvent help(QEvent::ToolTip, pos, tree->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(tree->viewport(), &help);
        QElapsedTimer waited;
        waited.start();
        // A tooltip still visible with other text is the previous one on its way out. Events are
        // pumped until it goes, the expected text appears, or 3 s pass.
        while (QToolTip::isVisible() && QToolTip::text() != item->text(0) && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(tree->topLevelItem(0)), longCaption);
    EXPECT_EQ(tooltipAt(tree->topLevelItem(1)), QString());
    QToolTip::hideText();
}

// SectionTitle returns the first node with middle value 1 whose code matches the given text.
// "Город" also has code 5 but is a locality. "05" finds nothing, so the match is on text, not on
// number.
TEST(SectionTitle, FirstSectionNodeWithTheNumber) {
    const QList<CatalogueNode> nodes = {
        {QStringLiteral("Город"), 0, 5}, {QStringLiteral("Кирпич"), 1, 5}, {QStringLiteral("Другой"), 1, 5}};
    EXPECT_EQ(SectionTitle(nodes, QStringLiteral("5")), QStringLiteral("Кирпич"));
    EXPECT_EQ(SectionTitle(nodes.mid(0, 1), QStringLiteral("5")), QString()); // only a locality has it
    EXPECT_EQ(SectionTitle(nodes, QStringLiteral("05")), QString());
}

} // namespace
