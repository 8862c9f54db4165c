#pragma once

// The popup menus of the five trees in administrator mode: `AttachAdminMenus`.

#include "catalogue/uTreeNodes.h"

#include <array>

class CatalogueTrees;
class QMenu;
class QWidget;
class TreeEditor;

// Makes the menus pmORG, pmDOC, pmFair, pmINFO and pmRINOK (children of owner), wires their items to
// editor's commands with each item's tag, and attaches each menu to its tree: a right click selects
// the node under the pointer and opens the menu there. The trees also take in-place editing of their
// captions. Returns the menus by tree index.
std::array<QMenu*, kTreeCount> AttachAdminMenus(TreeEditor& editor, CatalogueTrees& trees, QWidget* owner);
