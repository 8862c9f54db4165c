#pragma once

// The favourites and the history in the main window (`UserData`): the user's file, the list pages wired to
// the page display and the router, the menu button "Избранное" and the keys Ctrl+D and Ctrl+H.

#include "pages/uUserPages.h"

#include <QObject>
#include <QString>
#include <memory>

class MainCore;
class MainPages;
class QAction;
class QToolButton;
class QWidget;
class UserStore;

class UserData : public QObject {
    Q_OBJECT
public:
    // The name of the user's file in the user's data folder.
    static QString FileName() { return QStringLiteral("user.db"); }

    // Opens the user's file in core's user folder (none when that is empty or the file cannot be opened:
    // the lists then say so), records every page shown in the history and hands the lists' links to the
    // router. window gets the keys; the button is made in bar's layout. All must outlive this object.
    UserData(MainCore& core, MainPages& pages, QWidget& window, QWidget* bar);
    ~UserData() override;

    UserPages& Lists() { return *lists_; }
    // "Избранное" in the tab bar, with its menu.
    QToolButton* Button() const { return button_; }
    // The menu's actions: "aAddFavourite" (Ctrl+D), "aFavourites", "aHistory" (Ctrl+H).
    QAction* Action(const QString& name) const;

    // Ctrl+D: adds the page on screen and says how that went next to the button.
    void AddCurrent();
    // What the last Ctrl+D said.
    const QString& LastNotice() const { return notice_; }

private:
    QAction* MakeAction(const QString& name, const QString& text, const QKeySequence& key);

    MainCore& core_;
    MainPages& pages_;
    QWidget& window_;
    std::unique_ptr<UserStore> store_;
    std::unique_ptr<UserPages> lists_;
    QToolButton* button_ = nullptr;
    QString notice_;
};
