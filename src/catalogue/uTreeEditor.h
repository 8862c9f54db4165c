#pragma once

// The administrator's editing of the five trees: `TreeEditor` (the popup menus' commands and
// `SaveTrees`), `CopyChildNodes`, the snapshot of a tree for the save, and the message boxes.

#include "catalogue/uEditPrompts.h"
#include "catalogue/uTreeNodes.h"
#include "catalogue/uTreeSave.h"
#include "util/uSettingsSchema.h"

#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class CatalogueTrees;
class Connection;
class Log;
class Query;
class QDialog;
class QElapsedTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TfCatalogORG;
class TfNormativDOC;

// The nodes of a tree in display order as the save writes them.
std::vector<SavedNode> SavedNodes(const QTreeWidget* tree);

// CopyChildNodes: copies of every descendant of source (not source itself) under target, in order,
// with the same captions, state values and images and an empty FTag; target null puts the copies at
// the top level of tree. The descendants are taken before anything is added, so target may be source
// or one of its descendants.
void CopyChildNodes(QTreeWidget* tree, QTreeWidgetItem* target, const QTreeWidgetItem* source);

// Message boxes over a window.
class QtEditPrompts : public EditPrompts {
public:
    explicit QtEditPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    bool InformationYesNo(const QString& text) override;
    void ShowMessage(const QString& text) override;
    void ShowWarning(const QString& text) override;

private:
    QWidget* parent_;
};

// The commands of the trees' popup menus in administrator mode and the save of all five trees. The
// trees in memory are the working copy: the add commands save them at once, everything else reaches
// the tables with the next save (at the latest when the window closes). The menu item's tag selects the
// tree of rename and delete (tree index) and, for the add commands, the place: non-zero the top level,
// 0 under the selected node.
class TreeEditor {
public:
    // How long a save waits for another connection's write lock (an update import, the SQL console)
    // before it fails, unless SetLockWaitMs says otherwise.
    static constexpr int kDefaultLockWaitMs = static_cast<int>(setting::kSaveLockWaitMs.fallback);

    // trees, db and prompts are not owned and outlive the editor. When an update's reload of a tree
    // discards edits (CatalogueTrees::ReloadAfterUpdate), the editor tells the user.
    TreeEditor(CatalogueTrees& trees, Connection& db, EditPrompts& prompts, const Log* log = nullptr);
    ~TreeEditor();
    TreeEditor(const TreeEditor&) = delete;
    TreeEditor& operator=(const TreeEditor&) = delete;

    // The section and document dialogs (not owned); without them the add and edit commands do nothing.
    void SetDialogs(TfCatalogORG* section, TfNormativDOC* document);
    void SetPrompts(EditPrompts& prompts) { prompts_ = &prompts; }

    // Shows a dialog modally; true when it was accepted. Default: QDialog::exec.
    std::function<bool(QDialog&)> showModal;
    // The clipboard's text. Default: the application clipboard.
    std::function<QString()> clipboardText;

    // N2Click: add a section (section dialog, eName from the clipboard), then save.
    void N2Click(int tag);
    // MenuItem2Click, MenuItem12Click, MenuItem17Click: add a document, an article or a market entry
    // (document dialog as it was left), then save.
    void MenuItem2Click(int tag) { AddDocument(1, tag); }
    void MenuItem12Click(int tag) { AddDocument(3, tag); }
    void MenuItem17Click(int tag) { AddDocument(4, tag); }
    void AddDocument(int tIndex, int tag);
    // N4Click: in-place editing of the selected node's caption in tree tag.
    void N4Click(int tag);
    // N5Click: after "Вы хотите удалиьт раздел? [caption]", deletes the selected node of tree tag with its
    // descendants.
    void N5Click(int tag);
    // N6Click: the section dialog filled from the selected catalogue node; accepted, it sets the node.
    void N6Click();
    // N7Click: remembers the selected catalogue node (or none) as the source of the next paste.
    void N7Click();
    // N8Click: copies the remembered node's descendants under the selected catalogue node.
    void N8Click();
    // The copy source, or null (also once it or an ancestor has been deleted).
    QTreeWidgetItem* nodeCopy() const;

    void SetLockWaitMs(int ms) { lockWaitMs_ = ms; }

    // SaveTrees: takes the text of the open caption editors into their nodes, then writes the five trees
    // to their tables in one transaction. The trees are read whole before anything is written.
    // - A tree that did not load completely is not written, so its table keeps the rows the program
    //   could not show; the user is told once.
    // - A table that changed since its tree was read (an update, the SQL console) is not written
    //   either: its tree is read again and the user told, so no save deletes rows it never showed.
    // - While another connection holds the write lock the save waits for it, the window repainting
    //   (user input held back) under a busy cursor, up to the lock wait; then it fails.
    // - A failure keeps every table as it was and is shown in a warning that names the tree and the
    //   cause; the edits stay in the trees for the next save.
    // True when no edit is left unsaved: every tree that may be written was written, and the trees
    // that may not be hold no edits. False also while a save is already under way.
    bool SaveTrees();
    bool Saving() const { return saving_; }

private:
    QTreeWidgetItem* AddNode(int tIndex, QTreeWidgetItem* parent, const QString& caption, int image,
                             int state, const QString& tag);
    void StartEditing(int tIndex, QTreeWidgetItem* item);
    void SaveNow() { SaveTrees(); }
    // Waits a little for the write lock, the window going on; false once the lock wait is over.
    bool WaitForLock(const QElapsedTimer& waited);
    void TellIncomplete(int tIndex);
    void ReloadChanged(const QStringList& tables);
    // An update's reload of tree tIndex discarded its edits not yet saved: the user is told they are
    // gone (a caption being typed by its text).
    void TellDiscarded(int tIndex, const QStringList& typed);
    void TellFailure(const std::vector<TreeTable>& tables, const QString& table, const QString& cause);
    // False, after a message, when caption holds characters the tables cannot store.
    bool Storable(const QString& caption);
    QTreeWidgetItem* Selected(int tIndex) const;
    void CommitEdits();
    bool ShowModal(QDialog& dialog);

    CatalogueTrees& trees_;
    Connection& db_;
    EditPrompts* prompts_;
    const Log* log_;
    TfCatalogORG* section_ = nullptr;
    TfNormativDOC* document_ = nullptr;
    QPersistentModelIndex nodeCopy_;
    bool saving_ = false;
    bool gaveUpWaiting_ = false;
    int lockWaitMs_ = kDefaultLockWaitMs;
    std::array<bool, kTreeCount> toldIncomplete_{};
    QMetaObject::Connection discarded_;
};
