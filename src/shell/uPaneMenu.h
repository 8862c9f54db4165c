#pragma once

// The right-click menu of the program's panes (`PaneMenu`), in Russian: copy, copy the link's address,
// open the link as a click would, back, forward, add to favourites, find in page, print, save as PDF.

#include <QPoint>
#include <QUrl>
#include <functional>

class QMenu;
class QWidget;
class WebPane;

// What the menu knows of the place clicked.
struct PaneMenuContext {
    QString selectedText;
    QUrl link; // empty: no link under the pointer
    QPoint at; // where the pane was clicked, in its own coordinates
    bool canBack = false;
    bool canForward = false;
};

// What its items do; an item whose action is empty is left out (the small panes have no history).
struct PaneMenuActions {
    std::function<void()> copy;
    std::function<void(const QPoint& at)> openLink;
    std::function<void()> back;
    std::function<void()> forward;
    std::function<void()> addFavourite;
    std::function<void()> find;
    std::function<void()> print;
    std::function<void()> savePdf;
    std::function<bool()> canBack; // the history's state when the menu opens (empty: false)
    std::function<bool()> canForward;
};

// The menu for a context; the caller owns it. "Копировать" is enabled with a selection, the link's items
// with a link, "Назад" and "Вперёд" as the history allows.
QMenu* MakePaneMenu(const PaneMenuContext& context, const PaneMenuActions& actions, QWidget* parent);

// A right click on the pane opens the menu there (shown, not waited for). Copy works on the pane itself;
// "Открыть ссылку" is a left click at the same place, so the link goes the way any click on it goes.
void AttachPaneMenu(WebPane& pane, PaneMenuActions actions);
