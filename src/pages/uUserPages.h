#pragma once

// The favourites' and the history's pages (`UserPages`): the lists composed as pages of the main pane, their
// links (open, rename, remove, search, clear) taken by the router, adding the page on screen to the
// favourites and recording each page shown in the history.

#include "pages/PageTargets.h"
#include "pages/uPageAddress.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

struct AppContext;
class UserStore;

class UserPages : public UserListTarget {
public:
    // What the lists ask the user, and the clock.
    struct Asks {
        // The new caption of a favourite, shown with its old one; nothing when the user cancels.
        std::function<std::optional<QString>(const QString& title)> newTitle;
        // Whether to go on after question (yes or no).
        std::function<bool(const QString& question)> confirm;
        // Now; the system clock when empty.
        std::function<QDateTime()> now;
    };

    // What adding the page on screen came to.
    enum class Added { Added, AlreadyThere, NoAddress, Failed };

    // ctx.display shows the pages; store may be null (the user's file could not be opened: the lists say
    // so); open hands an address to the router as a click would. historyMax: the visits kept. token: the
    // secret of this run that the lists' links carry (random when empty), so that no other page's link acts
    // on the lists. All must outlive the pages.
    UserPages(AppContext& ctx, UserStore* store, std::function<void(const PageAddress&)> open, Asks asks,
              qint64 historyMax, QString token = QString());

    // Ctrl+D: the page on screen, by its address and caption. title receives the caption.
    Added AddCurrent(QString* title = nullptr);
    // The lists, framed and recorded in the page history like other pages.
    void ShowFavourites();
    void ShowHistory(const QString& filter = QString());
    // A page with an address was shown (the display's onPageShown).
    void Visited(const PageAddress& address, const QString& title);

    // UserListTarget
    bool Handles(const QString& a) const override;
    void Open(const QString& a, const QString& body) override;

    // The lists' link to action with argument (for tests and the menu).
    QString Link(const QString& action, qint64 id = 0) const;

private:
    void Act(const QString& action, qint64 id, const QString& body);
    // Opens an entry's address; says so instead when what it named is gone.
    void OpenEntry(const PageAddress& address, const QString& title, bool favourite, qint64 id);
    // Whether a page of the data folder that the address names is missing, or an offer it names is gone.
    bool KnownGone(const PageAddress& address) const;
    void ShowGone(const QString& title, bool favourite, qint64 id);
    void ShowList(const QString& title, const QString& body);
    void ShowUnavailable(const QString& title);
    QDateTime Now() const;
    void Log(const QString& line) const;

    AppContext& ctx_;
    UserStore* store_;
    std::function<void(const PageAddress&)> open_;
    Asks asks_;
    qint64 historyMax_;
    QString marker_; // "<user_list>" + token + "/"
};
