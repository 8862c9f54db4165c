#pragma once

// The five catalogue trees: `CatalogueTrees` (loading with `Lodi`, reloading after an update, pictures,
// selection, clicks), the click target the trees call, and the icons drawn for them.

#include "catalogue/uSuggestIndex.h"
#include "catalogue/uTreeNodes.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <array>
#include <optional>
#include <stdexcept>

class Connection;
class Query;
class Log;
class TreeDigest;
class QHelpEvent;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A tree row that cannot be turned into a node (Kode, Imag or stat is no decimal integer).
class TreeLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A group node of the document, exhibition, INFO or market tree: a node with children and no page of its
// own (empty FTag). Its children as a click on each would open them.
struct TreeGroup {
    struct Child {
        QString caption;
        QString tag;     // the page a leaf opens (may be empty: it opens nothing)
        QList<int> rows; // a group child: where it is (see GroupRows); empty for a leaf
    };
    int tree = 1;
    QString caption;
    QList<Child> children;
};

// What a click on a tree node opens.
class TreeClickTarget {
public:
    virtual ~TreeClickTarget() = default;
    // The organisations of section razd in locality city (both decimal text).
    virtual void ShowSectionList(const QString& razd, const QString& city) = 0;
    // The page a node of the document, exhibition, INFO or market tree names (FTag).
    virtual void OpenTreePage(const QString& tag) = 0;
    // The page of a group node of tree tIndex (1 to 4), at rows (see CatalogueTrees::GroupRows).
    virtual void OpenTreeGroup(int tIndex, const QList<int>& rows) = 0;
};

// The two catalogue pictures (0 locality, 1 section) and the INFO picture (0), 16x16, drawn at run time.
QList<QIcon> CatalogueIcons();
QList<QIcon> InfoIcons();

// The caption editors open on tree: the line edits on its viewport. (A closed editor stays hidden until
// it is deleted.)
QList<QLineEdit*> OpenCaptionEditors(const QTreeWidget* tree);

// The five catalogue trees of the main window: loading them from their tables, the panels that show
// only when their tree has nodes, selection on mouse-down and the two click handlers. The widgets are
// the window's; this object only fills them and listens to them.
class CatalogueTrees : public QObject {
    Q_OBJECT
public:
    // trees by tree index; panels of trees 1 to 4 (pNormDOC, pFair, pINFO, pStrRINOK), each may be null.
    CatalogueTrees(std::array<QTreeWidget*, kTreeCount> trees, std::array<QWidget*, 4> panels,
                   const Log* log = nullptr, QObject* parent = nullptr);

    // Where clicks go; not owned. Without one, clicks do nothing.
    void SetClickTarget(TreeClickTarget* target) { target_ = target; }
    // What the trees offer the suggestions, as they show now: every node of the catalogue tree (a section
    // list, as a click on it lists it; a section shows its locality beside it), and the nodes of the
    // document and INFO trees that open a page.
    std::vector<suggest::Entry> SuggestEntries() const;

    // Loads tree tIndex from its table with db (made by the caller), or all five in order when tIndex
    // is negative; an index above 4 loads the catalogue tree. Throws DbError or TreeLoadError: the
    // nodes made so far stay and the trees after a failing one are not loaded.
    void Lodi(Query& db, int tIndex);
    // Reads rows from the query's current row into nodes under parent (top-level nodes of tree when
    // parent is null) until an end-of-children row closes that level or the rows end. Every row read
    // goes into digest when one is given.
    void LoadTreeLevel(Query& db, QTreeWidget* tree, QTreeWidgetItem* parent, TreeDigest* digest = nullptr);
    // Reads tree tIndex again from its table with a query on db; a failure is logged and the nodes made
    // so far stay. True when the tree held edits not yet saved, which are gone with the old nodes.
    bool Reload(Connection& db, int tIndex);
    // Reads tree tIndex again after an update changed its table, in either mode of the window. When the
    // reload took away what the window held, edits not yet saved or a caption being typed,
    // EditsDiscarded says so.
    void ReloadAfterUpdate(Connection& db, int tIndex);

    // Administrator mode: the nodes loaded from now on take in-place editing of their captions.
    void SetEditable(bool editable) { editable_ = editable; }
    // Whether the last load of tree tIndex showed its whole table (false before any load, after a load
    // that failed and after one that an end-of-children row at the top level ended before the last row).
    // Only such a tree may be saved over its table.
    bool Loaded(int tIndex) const { return loaded_[Index(tIndex)]; }
    // Why the last load of tree tIndex did not show the whole table (empty when it did).
    QString LoadProblem(int tIndex) const { return problems_[Index(tIndex)]; }
    // The digest of the table as the last complete load read it, or as the last save wrote it.
    QByteArray Digest(int tIndex) const { return digests_[Index(tIndex)]; }
    // Whether tree tIndex was changed in the window since it was last loaded or saved.
    bool Edited(int tIndex) const { return edited_[Index(tIndex)]; }
    // Tree tIndex has just been written; digest is its table's now.
    void MarkSaved(int tIndex, const QByteArray& digest);

    // After the start-up load: the first locality open with its sections closed.
    void PresentAtStartup();

    // tvCatalogORGMouseDown: the node at pos (viewport coordinates) becomes the selected one; a point
    // off every node clears the selection.
    void tvCatalogORGMouseDown(QTreeWidget* tree, const QPoint& pos);
    // tvCatalogORGClick: the section list of the selected node in the locality above it.
    void tvCatalogORGClick();
    // tvNormativDOCClick: the page of the selected node of tree tIndex (1 to 4).
    void tvNormativDOCClick(int tIndex);

    // Whether item is a group node: children and no page of its own.
    static bool IsGroup(const QTreeWidgetItem* item);
    // Where item is: its row under each of its ancestors, from the top-level node down.
    static QList<int> GroupRows(const QTreeWidgetItem* item);
    // The group node at rows of tree tIndex (1 to 4); none when there is no such node or it is no group.
    std::optional<TreeGroup> Group(int tIndex, const QList<int>& rows) const;

    QTreeWidget* Tree(int tIndex) const;
    // The catalogue tree's nodes in display order.
    QList<CatalogueNode> CatalogueNodes() const { return NodesInDisplayOrder(trees_[0]); }
    // The pictures of tree tIndex (empty list for the trees without pictures).
    const QList<QIcon>* Icons(int tIndex) const;

signals:
    // An update's reload of tree tIndex took away edits not yet saved or captions being typed; typed
    // holds those captions (each in «»), which were in no node yet.
    void EditsDiscarded(int tIndex, const QStringList& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int Index(int tIndex) { return tIndex >= 1 && tIndex < kTreeCount ? tIndex : 0; }
    void LoadOne(Query& db, int tIndex);
    // The click handler of tree tIndex for its selected node.
    void OpenSelected(int tIndex);
    // The whole caption of the node under the pointer as a tooltip, when the column cuts it short.
    bool ShowCutCaption(QTreeWidget* tree, QHelpEvent* event);

    std::array<QTreeWidget*, kTreeCount> trees_;
    std::array<QWidget*, 4> panels_;
    const Log* log_;
    TreeClickTarget* target_ = nullptr;
    bool editable_ = false;
    std::array<bool, kTreeCount> loaded_{};
    std::array<QString, kTreeCount> problems_;
    std::array<QByteArray, kTreeCount> digests_;
    std::array<bool, kTreeCount> edited_{};
    bool loading_ = false;
    QList<QIcon> catalogueIcons_;
    QList<QIcon> infoIcons_;
};
