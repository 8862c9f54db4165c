/*
 * Carries out the edit commands on the CatalogueTrees widgets: adding sections and documents
 * through modal dialogs, changing and deleting nodes, copying child nodes, and saving all trees.
 * Nodes held across a dialog or between commands are kept as persistent model indexes (NodeRef,
 * nodeCopy_), so a reload while the dialog is open leaves them null rather than dangling.
 * SaveTrees commits open caption editors and gathers each fully loaded tree. It then writes the
 * trees through WriteTreeTables, waiting for the write lock in an event loop that holds back user
 * input. Finally it records the digests and reloads trees whose tables changed underneath. Every
 * message goes through EditPrompts.
 */
#include "catalogue/uTreeEditor.h"

#include "catalogue/uAddORG.h"
#include "catalogue/uCaptionCheck.h"
#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uNormativDOC.h"
#include "database/uDatabase.h"
#include "util/uLog.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <optional>

namespace {

// Ends the save in progress however it ends.
class SaveScope {
public:
    // The flag is cleared on every way out of the scope, exceptions included.
    explicit SaveScope(bool& flag) : flag_(flag) { flag_ = true; }
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;
    ~SaveScope() { flag_ = false; }

private:
    bool& flag_;
};

// Between two tries at the write lock the window runs this long: short enough to take the lock soon
// after it is free, long enough not to spin.
constexpr int kLockRetryMs = 50;

// The busy cursor over the whole application while it lives.
class BusyCursor {
public:
    // Override cursors stack, so each restore here undoes only this object's set.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The index of the tree saved to table; -1 for a table of no tree.
int TreeIndex(const QString& table) {
    for (int i = 0; i < kTreeCount; ++i)
        if (TreeName(i) == table)
            return i;
    return -1;
}

QString Quoted(int tIndex) {
    return QStringLiteral("«") + TreeCaption(tIndex) + QStringLiteral("»");
}

// A top-level node has level 0.
int Level(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    return level;
}

// A node addressed across a modal dialog, during which the tree may change (a reload after an update
// deletes every node): null once the node is gone.
class NodeRef {
public:
    // `wasSet_` separates "no node given" (adding at the top level) from "node deleted meanwhile".
    // Lost is true only in the second case; Get gives null in both.
    NodeRef(QTreeWidget* tree, QTreeWidgetItem* item)
        : tree_(tree),
          index_(item ? QPersistentModelIndex(tree->indexFromItem(item)) : QPersistentModelIndex()),
          wasSet_(item != nullptr) {}
    bool Lost() const { return wasSet_ && !index_.isValid(); }
    QTreeWidgetItem* Get() const { return index_.isValid() ? tree_->itemFromIndex(index_) : nullptr; }

private:
    QTreeWidget* tree_;
    QPersistentModelIndex index_;
    bool wasSet_;
};

} // namespace

// Pre-order walk of every node, each carrying its level and child count, so the hierarchy can be
// read back from the flat list.
std::vector<SavedNode> SavedNodes(const QTreeWidget* tree) {
    std::vector<SavedNode> nodes;
    if (!tree)
        return nodes;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        nodes.push_back({item->text(0), node::Image(item), node::State(item), node::Tag(item).FTag,
                         Level(item), item->childCount()});
    }
    return nodes;
}

// clone copies the whole subtree; the stack then visits each copy and clears its tag. A null
// target puts the copies at the top level.
void CopyChildNodes(QTreeWidget* tree, QTreeWidgetItem* target, const QTreeWidgetItem* source) {
    if (!tree || !source)
        return;
    QList<QTreeWidgetItem*> copies;
    for (int i = 0; i < source->childCount(); ++i)
        copies.append(source->child(i)->clone());
    // The copies carry the captions, images and state values; their data records start empty.
    std::vector<QTreeWidgetItem*> stack(copies.begin(), copies.end());
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        node::SetTag(item, TTagRec{});
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    if (target)
        target->addChildren(copies);
    else
        tree->addTopLevelItems(copies);
}

// Returns true only for the Yes button; closing the box counts as No.
bool QtEditPrompts::InformationYesNo(const QString& text) {
    return QMessageBox::information(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtEditPrompts::ShowMessage(const QString& text) {
    QMessageBox::information(parent_, QString(), text, QMessageBox::Ok);
}

void QtEditPrompts::ShowWarning(const QString& text) {
    QMessageBox::warning(parent_, QString(), text, QMessageBox::Ok);
}

// The connection is stored so the destructor can cut it; otherwise the lambda could outlive this
// editor and reach a destroyed object.
TreeEditor::TreeEditor(CatalogueTrees& trees, Connection& db, EditPrompts& prompts, const Log* log)
    : trees_(trees), db_(db), prompts_(&prompts), log_(log),
      discarded_(
          QObject::connect(&trees, &CatalogueTrees::EditsDiscarded, &trees,
                           [this](int tIndex, const QStringList& typed) { TellDiscarded(tIndex, typed); })) {}

TreeEditor::~TreeEditor() {
    QObject::disconnect(discarded_);
}

void TreeEditor::SetDialogs(TfCatalogORG* section, TfNormativDOC* document) {
    section_ = section;
    document_ = document;
}

// A `showModal` hook, when set, replaces exec, so dialogs can be answered without a real modal
// loop.
bool TreeEditor::ShowModal(QDialog& dialog) {
    if (showModal)
        return showModal(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// With several nodes selected, only the first one in the widget's selection list counts.
QTreeWidgetItem* TreeEditor::Selected(int tIndex) const {
    const QTreeWidget* tree = trees_.Tree(tIndex);
    if (!tree)
        return nullptr;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem* TreeEditor::AddNode(int tIndex, QTreeWidgetItem* parent, const QString& caption, int image,
                                     int state, const QString& tag) {
    QTreeWidget* tree = trees_.Tree(tIndex);
    // The node is appended to its parent's children (or the tree's top level), which owns it.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, caption);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    node::SetImage(item, image, trees_.Icons(tIndex));
    node::SetState(item, state);
    node::SetTag(item, TTagRec{tag});
    return item;
}

// Expanding every ancestor makes the node visible before the view scrolls to it and opens the
// editor.
void TreeEditor::StartEditing(int tIndex, QTreeWidgetItem* item) {
    QTreeWidget* tree = trees_.Tree(tIndex);
    if (!tree || !item)
        return;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->setFocus();
    tree->setCurrentItem(item);
    tree->scrollToItem(item);
    if (!(item->flags() & Qt::ItemIsEditable))
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree->editItem(item, 0);
}

void TreeEditor::N2Click(int tag) {
    QTreeWidget* tree = trees_.Tree(0);
    if (!section_ || !tree)
        return;
    // A nonzero tag adds at the top level, which gives a NodeRef with no node, so Lost stays
    // false.
    const NodeRef parent(tree, tag != 0 ? nullptr : Selected(0));
    section_->eName()->setText(clipboardText ? clipboardText() : QGuiApplication::clipboard()->text());
    // If the chosen parent was deleted during the dialog, or the name holds characters that cannot
    // be stored, nothing is added.
    if (!ShowModal(*section_) || parent.Lost() || !Storable(section_->eName()->text()))
        return;
    QTreeWidgetItem* item = AddNode(0, parent.Get(), section_->eName()->text(), section_->iType()->value(),
                                    section_->iKod()->value(), QString());
    StartEditing(0, item);
    SaveNow();
}

void TreeEditor::AddDocument(int tIndex, int tag) {
    QTreeWidget* tree = trees_.Tree(tIndex);
    if (!document_ || !tree)
        return;
    const NodeRef parent(tree, tag != 0 ? nullptr : Selected(tIndex));
    // The name and the file are checked together, since both end up stored.
    if (!ShowModal(*document_) || parent.Lost() ||
        !Storable(document_->eName()->text() + document_->eFile()->text()))
        return;
    // A new node's image index and state value are those of any new node: 0 and -1.
    QTreeWidgetItem* item =
        AddNode(tIndex, parent.Get(), document_->eName()->text(), 0, -1, document_->eFile()->text());
    StartEditing(tIndex, item);
    SaveNow();
}

void TreeEditor::N4Click(int tag) {
    StartEditing(tag, Selected(tag));
}

void TreeEditor::N5Click(int tag) {
    QTreeWidget* tree = trees_.Tree(tag);
    QTreeWidgetItem* selected = Selected(tag);
    if (!tree || !selected)
        return;
    const NodeRef node(tree, selected);
    // The question is modal, so the node is looked up again afterwards; if it went meanwhile, Get
    // gives null and deleting null does nothing.
    if (!prompts_->InformationYesNo(QStringLiteral("Вы хотите удалиьт раздел? [") + selected->text(0) +
                                    QLatin1Char(']')))
        return;
    // Deleting the node takes its descendants with it, and forgets the copy source when it was among them.
    delete node.Get();
}

// The dialog starts with the node's caption, state and image. If the node vanished while the
// dialog was open, nothing is changed.
void TreeEditor::N6Click() {
    QTreeWidget* tree = trees_.Tree(0);
    QTreeWidgetItem* selected = Selected(0);
    if (!section_ || !tree || !selected)
        return;
    const NodeRef node(tree, selected);
    section_->eName()->setText(selected->text(0));
    section_->iKod()->setValue(node::State(selected));
    section_->iType()->setValue(node::Image(selected));
    if (!ShowModal(*section_) || !Storable(section_->eName()->text()))
        return;
    QTreeWidgetItem* item = node.Get();
    if (!item)
        return;
    item->setText(0, section_->eName()->text());
    node::SetImage(item, section_->iType()->value(), trees_.Icons(0));
    node::SetState(item, section_->iKod()->value());
    StartEditing(0, item);
}

void TreeEditor::N7Click() {
    QTreeWidget* tree = trees_.Tree(0);
    QTreeWidgetItem* selected = Selected(0);
    // Selecting nothing clears the copy source, and N8Click then does nothing.
    nodeCopy_ =
        tree && selected ? QPersistentModelIndex(tree->indexFromItem(selected)) : QPersistentModelIndex();
}

void TreeEditor::N8Click() {
    // With nothing selected, the copies go to the top level of the first tree.
    if (QTreeWidgetItem* source = nodeCopy())
        CopyChildNodes(trees_.Tree(0), Selected(0), source);
}

QTreeWidgetItem* TreeEditor::nodeCopy() const {
    QTreeWidget* tree = trees_.Tree(0);
    return tree && nodeCopy_.isValid() ? tree->itemFromIndex(nodeCopy_) : nullptr;
}

// Captions still being typed are written into their nodes before SavedNodes reads them. The direct
// invocation calls the view's protected commitData at once.
void TreeEditor::CommitEdits() {
    for (int i = 0; i < kTreeCount; ++i) {
        QTreeWidget* tree = trees_.Tree(i);
        if (!tree)
            continue;
        // The view hands the editors' text to their nodes and leaves them open.
        for (QLineEdit* editor : OpenCaptionEditors(tree))
            QMetaObject::invokeMethod(tree, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    }
}

bool TreeEditor::Storable(const QString& caption) {
    const QString bad = UnstorableChars(caption);
    if (bad.isEmpty())
        return true;
    prompts_->ShowWarning(UnstorableCaptionText(bad));
    return false;
}

// After lockWaitMs_ it gives up and sets gaveUpWaiting_, which SaveTrees uses to word the failure.
// Otherwise each call spends kLockRetryMs in a local event loop.
bool TreeEditor::WaitForLock(const QElapsedTimer& waited) {
    if (waited.elapsed() >= lockWaitMs_) {
        gaveUpWaiting_ = true;
        return false;
    }
    // Repaints, timers and the update's reports go on; clicks and keys wait for the save to end.
    QEventLoop loop;
    QTimer::singleShot(kLockRetryMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

// Logs on every save, but warns only once per tree for the life of this editor.
void TreeEditor::TellIncomplete(int tIndex) {
    if (log_)
        log_->WriteLog(QStringLiteral("SaveTrees: ") + TreeName(tIndex) +
                       QStringLiteral(" was not loaded completely and is not saved"));
    if (toldIncomplete_[tIndex])
        return;
    toldIncomplete_[tIndex] = true;
    prompts_->ShowWarning(QStringLiteral("Дерево ") + Quoted(tIndex) +
                          QStringLiteral(" загружено не полностью (") + trees_.LoadProblem(tIndex) +
                          QStringLiteral("), поэтому оно не сохраняется: таблица ") + TreeName(tIndex) +
                          QStringLiteral(" остаётся без изменений."));
}

// A warning is shown only for a table whose tree Reload reports it actually reloaded.
void TreeEditor::ReloadChanged(const QStringList& tables) {
    for (const QString& table : tables) {
        const int tIndex = TreeIndex(table);
        if (trees_.Reload(db_, tIndex))
            prompts_->ShowWarning(QStringLiteral("Таблица ") + table +
                                  QStringLiteral(" изменилась после того, как дерево ") + Quoted(tIndex) +
                                  QStringLiteral(" было загружено (обновлением или в консоли SQL), поэтому "
                                                 "дерево не сохранено. Оно загружено заново; несохранённые "
                                                 "правки этого дерева отменены."));
    }
}

void TreeEditor::TellDiscarded(int tIndex, const QStringList& typed) {
    QString text = QStringLiteral("Обновление изменило таблицу ") + TreeName(tIndex) +
                   QStringLiteral(": дерево ") + Quoted(tIndex) +
                   QStringLiteral(" загружено заново, его несохранённые правки отменены");
    if (!typed.isEmpty())
        text += QStringLiteral(", в том числе набиравшееся название ") + typed.join(QStringLiteral(", "));
    prompts_->ShowWarning(text + QLatin1Char('.'));
}

// A named table blames only its tree; otherwise every tree in the write is named, with the plural
// wording when more than one.
void TreeEditor::TellFailure(const std::vector<TreeTable>& tables, const QString& table,
                             const QString& cause) {
    QStringList names;
    if (!table.isEmpty()) {
        names << Quoted(TreeIndex(table));
    } else {
        for (const TreeTable& t : tables)
            names << Quoted(TreeIndex(t.table));
    }
    const QString what = names.size() == 1
                             ? QStringLiteral("Дерево ") + names.first() + QStringLiteral(" не сохранено: ")
                             : QStringLiteral("Деревья ") + names.join(QStringLiteral(", ")) +
                                   QStringLiteral(" не сохранены: ");
    if (log_)
        log_->WriteLog(QStringLiteral("SaveTrees: ") + cause);
    prompts_->ShowWarning(
        what + cause + QStringLiteral(".\nПравки остаются в окне и будут сохранены при следующей попытке."));
}

// The guard is needed because WaitForLock runs an event loop, where a timer could start another
// save. Returns true only when the write succeeded and no edited tree was left out.
bool TreeEditor::SaveTrees() {
    if (saving_)
        return false;
    SaveScope scope(saving_);
    CommitEdits();
    std::vector<TreeTable> tables;
    bool editsKept = true; // no edit stays unsaved for a tree that may not be saved
    for (int i = 0; i < kTreeCount; ++i) {
        const QTreeWidget* tree = trees_.Tree(i);
        if (!tree)
            continue;
        if (trees_.Loaded(i)) {
            tables.push_back({TreeName(i), SaveTreeLevel(SavedNodes(tree)), trees_.Digest(i)});
        } else {
            TellIncomplete(i);
            // An incompletely loaded tree is never written. The result turns false only when such
            // a tree carries edits.
            editsKept = editsKept && !trees_.Edited(i);
        }
    }
    if (tables.empty())
        return editsKept;

    TreeSaveResult result;
    try {
        std::optional<BusyCursor> busy;
        QElapsedTimer waited;
        waited.start();
        gaveUpWaiting_ = false;
        // The busy cursor appears on the first wait call and lasts until the try block ends, so a
        // write that never waits shows none.
        result = WriteTreeTables(db_, tables, [&] {
            if (!busy)
                busy.emplace();
            return WaitForLock(waited);
        });
    } catch (const TreeSaveError& e) {
        // Seconds are rounded up: 2500 ms reads as 3 s.
        const QString cause =
            gaveUpWaiting_ ? QStringLiteral("база данных занята другой записью (обновление или консоль SQL) "
                                            "дольше %1 с")
                                 .arg((lockWaitMs_ + 999) / 1000)
                           : QString::fromUtf8(e.what());
        TellFailure(tables, e.table, cause);
        return false;
    } catch (const std::exception& e) {
        TellFailure(tables, QString(), QString::fromUtf8(e.what()));
        return false;
    }
    // Digests are recorded only for tables that map to a tree; ReloadChanged then handles the
    // tables reported as changed underneath.
    for (const auto& [table, digest] : result.digests)
        if (const int tIndex = TreeIndex(table); tIndex >= 0)
            trees_.MarkSaved(tIndex, digest);
    ReloadChanged(result.changed);
    return editsKept;
}
