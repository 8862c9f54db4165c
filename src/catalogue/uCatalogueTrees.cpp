/*
 * Fills the main window's catalogue trees from their database tables and turns clicks, Enter
 * presses and mouse-downs on them into calls on the click target. LoadOne resets a tree's state,
 * queries its table and hands the rows to LoadTreeLevel, which builds nodes level by level from
 * the Kode column while a digest records every row read. The outcome of the load sets loaded_,
 * problems_ and digests_ for that tree. Model signals raise edited_ only outside a load, and
 * Reload and ReloadAfterUpdate report the edits or typed captions a reload takes away. The same
 * nodes also feed the suggestion entries and the group pages.
 */
#include "catalogue/uCatalogueTrees.h"

#include "catalogue/uTreeSave.h"
#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "util/uLog.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A decimal integer column of a tree row; anything else stops the loading of the tree.
int DecimalField(const Query& db, const char* column) {
    // toInt with base 10 fails on empty text or text such as "12a". A Kode of "-1" parses to -1,
    // which LoadTreeLevel reads as an end-of-children row.
    const QString text = db.FieldByName(QLatin1String(column));
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw TreeLoadError(QStringLiteral("'%1' is not a valid integer value (%2)")
                                .arg(text, QLatin1String(column))
                                .toStdString());
    return value;
}

// A 16 by 16 icon drawn once for each usual screen scale, so that it stays sharp on a HiDPI screen.
QIcon Draw(const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    // Three pixmaps of 16, 32 and 48 device pixels are made, each with its own device pixel ratio,
    // so the paint callback always draws in 16-unit logical coordinates.
    for (const int scale : {1, 2, 3}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        {
            // The painter lives in its own block, so painting has ended before the pixmap is
            // handed to the icon.
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The captions typed into the open editors of tree and not yet handed to their nodes.
QStringList TypedCaptions(const QTreeWidget* tree) {
    QStringList typed;
    for (const QLineEdit* editor : OpenCaptionEditors(tree)) {
        // An editor over a node that already shows the same text holds nothing new. An editor over
        // no node, or over a node with other text (for example the editor reads "ab" and the node
        // still reads "a"), holds a caption that no node has yet.
        const QTreeWidgetItem* item = tree->itemAt(editor->geometry().center());
        if (!item || item->text(0) != editor->text())
            typed << QStringLiteral("«") + editor->text() + QStringLiteral("»");
    }
    return typed;
}

QTreeWidgetItem* SelectedNode(const QTreeWidget* tree) {
    if (!tree)
        return nullptr;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // A null tree or an empty selection gives null; otherwise the first selected item is returned.
    return selected.isEmpty() ? nullptr : selected.first();
}

} // namespace

// The list index is the image number node::SetImage is given for a catalogue node, and LocalityOf
// relies on image 0 being the locality.
QList<QIcon> CatalogueIcons() {
    // 0: a locality, a small town of three houses; 1: a section, a folder.
    const QIcon locality = Draw([](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(230, 200, 120));
        p.drawRect(QRectF(1.5, 7.5, 5, 7));
        p.drawRect(QRectF(9.5, 6.5, 5, 8));
        p.setBrush(QColor(200, 80, 60));
        p.drawRect(QRectF(5.5, 3.5, 5, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 245, 170));
        p.drawRect(QRectF(7, 5, 2, 2));
        p.drawRect(QRectF(7, 9, 2, 2));
    });
    const QIcon section = Draw([](QPainter& p) {
        p.setPen(QPen(QColor(120, 90, 20), 1));
        p.setBrush(QColor(250, 210, 90));
        p.drawRect(QRectF(1.5, 3.5, 6, 3));
        p.drawRect(QRectF(1.5, 5.5, 13, 9));
    });
    return {locality, section};
}

QList<QIcon> InfoIcons() {
    // 0: a page with lines of text.
    const QIcon page = Draw([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 90), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setPen(QPen(QColor(70, 110, 170), 1));
        // Five text lines are drawn at y 4, 6, 8, 10 and 12, each shifted by half a pixel so the
        // 1-pixel pen covers one pixel row.
        for (int y = 4; y <= 12; y += 2)
            p.drawLine(QPointF(5, y + 0.5), QPointF(11, y + 0.5));
    });
    return {page};
}

QList<QLineEdit*> OpenCaptionEditors(const QTreeWidget* tree) {
    QList<QLineEdit*> open;
    if (!tree)
        return open;
    // Only direct children of the viewport are looked at; hidden ones are skipped.
    for (QLineEdit* editor : tree->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        if (!editor->isHidden())
            open << editor;
    return open;
}

CatalogueTrees::CatalogueTrees(std::array<QTreeWidget*, kTreeCount> trees, std::array<QWidget*, 4> panels,
                               const Log* log, QObject* parent)
    : QObject(parent), trees_(trees), panels_(panels), log_(log), catalogueIcons_(CatalogueIcons()),
      infoIcons_(InfoIcons()) {
    // Every tree starts as unread, so LoadProblem is non-empty until a load succeeds. A null tree
    // keeps this text for good.
    problems_.fill(QStringLiteral("таблица не прочитана"));
    for (int i = 0; i < kTreeCount; ++i) {
        QTreeWidget* tree = trees_[i];
        if (!tree)
            continue;
        tree->setIconSize(QSize(16, 16));
        // Mouse presses and tooltip events reach the viewport, while key presses reach the tree
        // itself, so both are filtered.
        tree->viewport()->installEventFilter(this);
        // Any change of the nodes outside a load is an edit the tables do not have yet.
        QAbstractItemModel* model = tree->model();
        // Each lambda captures its own index, so each tree's edited flag is separate. While
        // LoadOne rebuilds a tree, loading_ is true, so the clear and the new nodes do not count
        // as edits.
        const auto edited = [this, i] {
            if (!loading_)
                edited_[i] = true;
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, edited);
        connect(model, &QAbstractItemModel::rowsRemoved, this, edited);
        connect(model, &QAbstractItemModel::rowsMoved, this, edited);
        connect(model, &QAbstractItemModel::dataChanged, this, edited);
        tree->installEventFilter(this); // Enter opens the current node as a click does
        connect(tree, &QTreeWidget::itemClicked, this, [this, i] { OpenSelected(i); });
    }
    if (trees_[0])
        trees_[0]->setProperty("keepsSelectionVisible", true);
    if (trees_[3])
        trees_[3]->setRootIsDecorated(false);
}

QTreeWidget* CatalogueTrees::Tree(int tIndex) const {
    // An out-of-range index, negative ones included, falls back to the catalogue tree: Tree(7) and
    // Tree(-1) both return trees_[0].
    return trees_[tIndex >= 1 && tIndex < kTreeCount ? tIndex : 0];
}

const QList<QIcon>* CatalogueTrees::Icons(int tIndex) const {
    // Only trees 0 and 3 have pictures; every other tree gets null, and SetImage is called with
    // that null.
    if (tIndex == 0)
        return &catalogueIcons_;
    if (tIndex == 3)
        return &infoIcons_;
    return nullptr;
}

void CatalogueTrees::Lodi(Query& db, int tIndex) {
    // A negative index loads every tree in order. An exception from LoadOne leaves the loop, so
    // the trees after the failing one keep their old nodes.
    if (tIndex < 0) {
        for (int i = 0; i < kTreeCount; ++i)
            LoadOne(db, i);
    } else {
        LoadOne(db, tIndex >= 1 && tIndex < kTreeCount ? tIndex : 0);
    }
}

void CatalogueTrees::LoadOne(Query& db, int tIndex) {
    // The index is used as given; Lodi has already clamped it to a valid tree.
    QTreeWidget* tree = trees_[tIndex];
    if (!tree)
        return;
    // Redrawing stays suspended while the tree is rebuilt, and comes back however the load ends; what
    // the load does to the nodes is no edit.
    struct Redraw {
        QTreeWidget* tree;
        bool& loading;
        Redraw(QTreeWidget* t, bool& l) : tree(t), loading(l) {
            tree->setUpdatesEnabled(false);
            loading = true;
        }
        ~Redraw() {
            loading = false;
            tree->setUpdatesEnabled(true);
        }
    } redraw(tree, loading_);
    // State is reset before the query runs, so a load that throws leaves loaded_ false, an empty
    // digest and a problem text.
    edited_[tIndex] = false;
    loaded_[tIndex] = false;
    problems_[tIndex] = QStringLiteral("таблица не прочитана");
    digests_[tIndex].clear();
    tree->clear();
    // The same query object serves every tree in Lodi, so the previous statement is closed and
    // cleared first.
    db.Close();
    db.Clear();
    db.Add(QStringLiteral("SELECT Name,Imag,Kode,stat,tag FROM ") + TreeName(tIndex));
    TreeDigest digest;
    try {
        db.Open();
        db.First();
        // An empty table leaves the tree empty but still counts as a complete load, with the
        // digest of no rows.
        if (db.RecordCount() > 0)
            LoadTreeLevel(db, tree, nullptr, &digest);
    } catch (const std::exception& e) {
        // The error text becomes the tree's problem, and the exception goes on to Lodi's caller.
        problems_[tIndex] = QString::fromUtf8(e.what());
        throw;
    }
    // An end-of-children row at the top level ends the tree; the rows after it are not shown, and a
    // save of what is shown would delete them.
    int hidden = 0;
    // LoadTreeLevel returns early only on a top-level end row. For example, with rows A (Kode 0),
    // end (-1) and B (0), A is shown, the reader stands on B, and hidden becomes 1.
    for (; !db.Eof(); db.Next())
        ++hidden;
    db.Close();
    if (hidden > 0) {
        problems_[tIndex] =
            QStringLiteral("строка конца уровня на верхнем уровне скрывает строки после неё: %1").arg(hidden);
    } else {
        // Only a load that read every row is marked loaded and keeps its digest.
        loaded_[tIndex] = true;
        problems_[tIndex].clear();
        digests_[tIndex] = digest.Result();
    }
    if (tIndex >= 1) {
        // Tree 1's panel is panels_[0]. The panel shows only while the tree has top-level nodes;
        // after an exception it is left as it was.
        if (QWidget* panel = panels_[tIndex - 1])
            panel->setVisible(tree->topLevelItemCount() > 0);
    }
}

bool CatalogueTrees::Reload(Connection& db, int tIndex) {
    // Unlike Lodi, a negative index here loads nothing and reports no lost edits.
    if (tIndex < 0)
        return false;
    // The flag is read before the reload, because LoadOne clears it.
    const bool edited = Edited(tIndex);
    try {
        Lodi(*DBCrate(db), tIndex);
    } catch (const std::exception& e) {
        // The failure is only logged. The method still returns whether edits were lost, since the
        // old nodes are cleared before the query.
        if (log_)
            log_->WriteLog(QStringLiteral("Lodi: ") + QString::fromUtf8(e.what()));
    }
    return edited;
}

void CatalogueTrees::ReloadAfterUpdate(Connection& db, int tIndex) {
    // A caption being typed is in no node yet, and the reload closes its editor: it is named, as the
    // reload cannot tell which of the new nodes it belonged to.
    const QStringList typed = TypedCaptions(Tree(tIndex));
    // A reload of an unedited tree with no open caption editor emits nothing.
    if (Reload(db, tIndex) || !typed.isEmpty())
        emit EditsDiscarded(tIndex, typed);
}

void CatalogueTrees::MarkSaved(int tIndex, const QByteArray& digest) {
    // The written digest replaces the loaded one, so Digest now describes the table as saved.
    // Out-of-range indexes map to tree 0.
    digests_[Index(tIndex)] = digest;
    edited_[Index(tIndex)] = false;
}

void CatalogueTrees::LoadTreeLevel(Query& db, QTreeWidget* tree, QTreeWidgetItem* parent,
                                   TreeDigest* digest) {
    // The tree's position in trees_ gives its index. A tree that is not in the array yields
    // kTreeCount, for which Icons gives null.
    const int tIndex = static_cast<int>(std::find(trees_.begin(), trees_.end(), tree) - trees_.begin());
    const QList<QIcon>* icons = Icons(tIndex);
    // The open levels, innermost last; the first is the level this call fills. Nodes are made detached
    // and the finished top level is handed to the tree in one call.
    QList<QTreeWidgetItem*> topLevel;
    // levels starts with parent, which is null for the top level. attach always adds to the
    // innermost open level, and top-level nodes are collected in topLevel.
    std::vector<QTreeWidgetItem*> levels{parent};
    auto attach = [&](QTreeWidgetItem* item) {
        if (QTreeWidgetItem* owner = levels.back())
            owner->addChild(item);
        else
            topLevel.append(item);
    };
    auto flush = [&] {
        if (!topLevel.isEmpty())
            tree->addTopLevelItems(topLevel);
        topLevel.clear();
    };
    try {
        while (!db.Eof()) {
            // Every row goes into the digest before it is interpreted, end rows included.
            if (digest)
                digest->AddRow(db);
            // A negative Kode closes the innermost level, a positive one opens a level for the
            // rows that follow, and zero makes a leaf. For example, rows X (1), Y (0), end (-1), Z
            // (0) put Y under X and make X and Z top-level nodes.
            const int kode = DecimalField(db, "Kode");
            if (kode < 0) {
                // The reader moves past the end row before breaking, so the caller resumes after
                // it.
                db.Next();
                if (levels.size() == 1)
                    break; // the level this call fills is closed
                levels.pop_back();
                continue;
            }
            auto* item = new QTreeWidgetItem;
            if (editable_)
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            attach(item);
            item->setText(0, hextostr(db.FieldByName(QStringLiteral("Name")), log_));
            const QString stat = db.FieldByName(QStringLiteral("stat"));
            // A stat of exactly "0" takes image 13, and Imag is not parsed for such rows, so a
            // non-numeric Imag there does not stop the load.
            const int image = stat == QLatin1String("0") ? 13 : DecimalField(db, "Imag");
            node::SetImage(item, image, icons);
            node::SetState(item, DecimalField(db, "stat"));
            node::SetTag(item, TTagRec{hextostr(db.FieldByName(QStringLiteral("tag")), log_)});
            db.Next();
            // The level is pushed after Next, so the node's children are the rows that follow it.
            if (kode > 0)
                levels.push_back(item);
        }
    } catch (...) {
        // Children are already attached to their parents; only the collected top-level nodes still
        // need to reach the tree, so the nodes made before the failing row stay.
        flush();
        throw;
    }
    flush();
}

void CatalogueTrees::PresentAtStartup() {
    QTreeWidget* tree = trees_[0];
    if (!tree || tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* first = tree->topLevelItem(0);
    // The walk covers only the first top-level node's subtree; the other top-level nodes keep
    // whatever expansion they had.
    std::vector<QTreeWidgetItem*> stack{first};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        // Open the first node only; everything below its direct children stays closed.
        item->setExpanded(item == first);
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
}

void CatalogueTrees::tvCatalogORGMouseDown(QTreeWidget* tree, const QPoint& pos) {
    if (!tree)
        return;
    // The node under the point becomes both current and selected; a point off every node clears
    // both.
    if (QTreeWidgetItem* item = tree->itemAt(pos)) {
        tree->setCurrentItem(item);
        item->setSelected(true);
    } else {
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
    }
}

namespace {

// The locality a catalogue node lists its section in: its nearest ancestor drawn as a locality.
const QTreeWidgetItem* LocalityOf(const QTreeWidgetItem* item) {
    // The walk starts at the parent, so a locality node gets its nearest locality ancestor, or
    // null. For example, a section under a section under locality L gets L.
    const QTreeWidgetItem* locality = item->parent();
    while (locality && node::Image(locality) != 0)
        locality = locality->parent();
    return locality;
}

void Walk(const QTreeWidgetItem* item, const std::function<void(const QTreeWidgetItem*)>& each) {
    // Pre-order recursion, so entries come out in display order with each parent before its
    // children.
    each(item);
    for (int i = 0; i < item->childCount(); ++i)
        Walk(item->child(i), each);
}

} // namespace

std::vector<suggest::Entry> CatalogueTrees::SuggestEntries() const {
    std::vector<suggest::Entry> entries;
    const auto walk = [this](int tIndex, const std::function<void(const QTreeWidgetItem*)>& each) {
        if (const QTreeWidget* tree = trees_[static_cast<std::size_t>(tIndex)])
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                Walk(tree->topLevelItem(i), each);
    };
    // Every catalogue node, localities included, becomes a Section entry whose last field is
    // "state|localityState". For example, state 12 under a locality with state 3 gives "12|3", the
    // pair tvCatalogORGClick passes; with no locality it gives "12|0".
    walk(0, [&entries](const QTreeWidgetItem* item) {
        const QTreeWidgetItem* locality = LocalityOf(item);
        entries.push_back({suggest::Group::Section, item->text(0), locality ? locality->text(0) : QString(),
                           QString::number(node::State(item)) + QLatin1Char('|') +
                               QString::number(locality ? node::State(locality) : 0)});
    });
    // Only trees 1 and 3 give entries, and nodes with an empty tag are skipped, which leaves out
    // group nodes.
    for (const auto& [tIndex, group] :
         {std::pair{1, suggest::Group::Document}, std::pair{3, suggest::Group::Article}})
        walk(tIndex, [&entries, group](const QTreeWidgetItem* item) {
            const QString tag = node::Tag(item).FTag;
            if (!tag.isEmpty())
                entries.push_back({group, item->text(0), QString(), tag});
        });
    return entries;
}

void CatalogueTrees::tvCatalogORGClick() {
    try {
        const QTreeWidgetItem* selected = SelectedNode(trees_[0]);
        if (!selected || !target_)
            return;
        const QTreeWidgetItem* locality = LocalityOf(selected);
        // With no locality above the node, the city passed is "0".
        target_->ShowSectionList(QString::number(node::State(selected)),
                                 QString::number(locality ? node::State(locality) : 0));
    } catch (...) {
        // A listing that fails leaves the page on screen.
    }
}

void CatalogueTrees::tvNormativDOCClick(int tIndex) {
    try {
        const QTreeWidgetItem* selected =
            SelectedNode(trees_[tIndex >= 1 && tIndex < kTreeCount ? tIndex : 0]);
        if (!selected || !target_)
            return;
        // A node with children and its own tag opens its page like a leaf does. A leaf with an
        // empty tag passes the empty tag to OpenTreePage.
        if (IsGroup(selected))
            target_->OpenTreeGroup(tIndex, GroupRows(selected));
        else
            target_->OpenTreePage(node::Tag(selected).FTag);
    } catch (...) {
    }
}

bool CatalogueTrees::IsGroup(const QTreeWidgetItem* item) {
    // A tag of only spaces counts as empty; a null item is no group.
    return item && item->childCount() > 0 && node::Tag(item).FTag.trimmed().isEmpty();
}

QList<int> CatalogueTrees::GroupRows(const QTreeWidgetItem* item) {
    QList<int> rows;
    // Rows are prepended while climbing, so the list reads from the top down. For example, row 1
    // under top-level row 2 gives [2, 1]. A top-level item must belong to a tree.
    for (; item; item = item->parent()) {
        auto* self = const_cast<QTreeWidgetItem*>(item); // Qt's lookups take no const item; nothing changes
        rows.prepend(item->parent() ? item->parent()->indexOfChild(self)
                                    : item->treeWidget()->indexOfTopLevelItem(self));
    }
    return rows;
}

std::optional<TreeGroup> CatalogueTrees::Group(int tIndex, const QList<int>& rows) const {
    // Only trees 1 and above have group pages; tree 0 and an empty path give nothing.
    if (tIndex < 1 || tIndex >= kTreeCount || !trees_[tIndex] || rows.isEmpty())
        return std::nullopt;
    const QTreeWidget* tree = trees_[tIndex];
    QTreeWidgetItem* item =
        rows.first() < tree->topLevelItemCount() ? tree->topLevelItem(rows.first()) : nullptr;
    // Each step is bounds-checked, so a row that no longer exists yields null, and IsGroup(null)
    // turns it into nullopt.
    for (qsizetype i = 1; item && i < rows.size(); ++i)
        item = rows[i] < item->childCount() ? item->child(rows[i]) : nullptr;
    if (!IsGroup(item))
        return std::nullopt;
    TreeGroup group;
    group.tree = tIndex;
    group.caption = item->text(0);
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        const bool isGroup = IsGroup(child);
        // Only group children carry rows, so the page can link deeper groups by position; leaves
        // carry their tag.
        group.children.append(
            {child->text(0), node::Tag(child).FTag, isGroup ? GroupRows(child) : QList<int>()});
    }
    return group;
}

void CatalogueTrees::OpenSelected(int tIndex) {
    if (tIndex == 0)
        tvCatalogORGClick();
    else
        tvNormativDOCClick(tIndex);
}

bool CatalogueTrees::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        for (int i = 0; i < kTreeCount; ++i) {
            // Return and Enter on a tree are consumed and open its selected node; other keys pass
            // on.
            if (trees_[i] && watched == trees_[i] && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                OpenSelected(i);
                return true;
            }
        }
    } else if (event->type() == QEvent::ToolTip) {
        for (QTreeWidget* tree : trees_) {
            // The tooltip on a tree's viewport is fully handled by ShowCutCaption, which always
            // consumes it.
            if (tree && watched == tree->viewport())
                return ShowCutCaption(tree, static_cast<QHelpEvent*>(event));
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        for (QTreeWidget* tree : trees_) {
            if (!tree || watched != tree->viewport())
                continue;
            // The view selects the node under the left button itself, and must see whether it was
            // selected before: only a click on the node already selected starts editing its caption.
            if (mouse->button() != Qt::LeftButton || !tree->itemAt(pos))
                tvCatalogORGMouseDown(tree, pos);
            // Only one viewport can match, so the search stops there.
            break;
        }
    }
    // The press is not consumed, so the view still selects, and may start editing, as usual.
    return QObject::eventFilter(watched, event);
}

bool CatalogueTrees::ShowCutCaption(QTreeWidget* tree, QHelpEvent* event) {
    const QTreeWidgetItem* item = tree->itemAt(event->pos());
    if (!item) {
        // Off every node, any tooltip is hidden and the event is consumed, so no default tooltip
        // appears.
        QToolTip::hideText();
        return true;
    }
    // Only a caption that the column cuts short (drawn with "…") gets its whole text as a tooltip.
    const QRect rect = tree->visualItemRect(item);
    // The room is the row width minus the icon width when there is an icon, minus 8 pixels. For
    // example, a width of 120 with a 16-pixel icon leaves 96, so a caption 100 pixels wide gets
    // the tooltip.
    const int room = rect.width() - (item->icon(0).isNull() ? 0 : tree->iconSize().width()) - 8;
    const QString caption = item->text(0);
    if (tree->fontMetrics().horizontalAdvance(caption) > room)
        QToolTip::showText(event->globalPos(), caption, tree->viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}
