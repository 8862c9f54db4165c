/*
 * Builds the administrator popup menus of the five trees and wires their items to TreeEditor
 * commands. Each item carries an integer tag, stored as the action's data and passed to its
 * command. For the add items the tag picks folder or root; for rename and remove it is the tree's
 * index. Each tree then gets the caption-checking delegate, its edit triggers and a custom context
 * menu that pops its own menu at the click point, and finally all trees are made editable.
 */
#include "catalogue/uAdminMenus.h"

#include "catalogue/uCaptionCheck.h"
#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uTreeEditor.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QTreeWidget>
#include <functional>

namespace {

using Command = std::function<void(int tag)>;

// The lambda copies command and tag, so it outlives the caller's Command; the menu is the
// connection's context, so the connection ends with the menu. An item without a command is still
// added, but disabled.
QAction* Item(QMenu* menu, const QString& caption, int tag, const Command& command) {
    QAction* action = menu->addAction(caption);
    action->setData(tag);
    if (command)
        QObject::connect(action, &QAction::triggered, menu, [command, tag] { command(tag); });
    else
        action->setEnabled(false); // an item without a command
    return action;
}

// "Добавить в" with "Папку" (under the selected node) and "Корень" (top level).
void AddItems(QMenu* menu, int folderTag, int rootTag, const Command& add) {
    QMenu* sub = menu->addMenu(QStringLiteral("Добавить в"));
    Item(sub, QStringLiteral("Папку"), folderTag, add);
    Item(sub, QStringLiteral("Корень"), rootTag, add);
}

} // namespace

std::array<QMenu*, kTreeCount> AttachAdminMenus(TreeEditor& editor, CatalogueTrees& trees, QWidget* owner) {
    // Both commands get the item's tag, which for these items is the tree index (0 for pmORG, 1 to
    // 4 for the others).
    const Command rename = [&editor](int tag) { editor.N4Click(tag); };
    const Command remove = [&editor](int tag) { editor.N5Click(tag); };
    std::array<QMenu*, kTreeCount> menus{};
    // Names follow tree index order, so menus[i] belongs to trees.Tree(i) below: 0 organisations,
    // 1 documents, 2 exhibitions, 3 information, 4 market.
    const char* names[kTreeCount] = {"pmORG", "pmDOC", "pmFair", "pmINFO", "pmRINOK"};
    for (int i = 0; i < kTreeCount; ++i) {
        menus[i] = new QMenu(owner);
        menus[i]->setObjectName(QString::fromLatin1(names[i]));
    }

    QMenu* pmORG = menus[0];
    AddItems(pmORG, 0, 1, [&editor](int tag) { editor.N2Click(tag); });
    Item(pmORG, QStringLiteral("Переименовать"), 0, rename);
    Item(pmORG, QStringLiteral("Удалить"), 0, remove);
    Item(pmORG, QStringLiteral("Исправить"), 0, [&editor](int) { editor.N6Click(); });
    Item(pmORG, QStringLiteral("Копировать разделы из регона"), 0, [&editor](int) { editor.N7Click(); });
    Item(pmORG, QStringLiteral("Вставить разделы в регион"), 0, [&editor](int) { editor.N8Click(); });

    AddItems(menus[1], 0, 1, [&editor](int tag) { editor.MenuItem2Click(tag); });
    // The exhibition tree's add items have no command.
    AddItems(menus[2], 0, 0, Command());
    AddItems(menus[3], 0, 1, [&editor](int tag) { editor.MenuItem12Click(tag); });
    AddItems(menus[4], 0, 1, [&editor](int tag) { editor.MenuItem17Click(tag); });
    // The loop starts at 1 because pmORG already got its rename and remove items above, with tag
    // 0, its own index.
    for (int i = 1; i < kTreeCount; ++i) {
        Item(menus[i], QStringLiteral("Переименовать"), i, rename);
        Item(menus[i], QStringLiteral("Удалить"), i, remove);
    }

    for (int i = 0; i < kTreeCount; ++i) {
        QTreeWidget* tree = trees.Tree(i);
        // A missing tree is skipped, but its menu has already been made and is still returned.
        if (!tree)
            continue;
        // A click on the node that was already selected edits its caption; a first click only selects.
        tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        tree->setItemDelegate(new CaptionDelegate(tree));
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        QMenu* menu = menus[i];
        // For a tree view the requested position is in viewport coordinates, so it is mapped
        // through the viewport to place the popup under the pointer.
        QObject::connect(tree, &QWidget::customContextMenuRequested, menu, [tree, menu](const QPoint& pos) {
            menu->popup(tree->viewport()->mapToGlobal(pos));
        });
    }
    trees.SetEditable(true);
    return menus;
}
