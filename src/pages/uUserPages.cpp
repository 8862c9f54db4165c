/*
 * Builds the favourites and history list pages as HTML and carries out what their links ask for.
 * Every link is marker_ (the list marker, a per-run token and a slash) plus an action and an id;
 * Open refuses links without this run's token, splits action and id, and Act calls the store and
 * redraws the list. OpenEntry opens a saved address through the open_ callback and shows a "gone"
 * page when KnownGone says its file or offer has vanished, or when opening wrote no page. Every
 * list is shown through ShowList, and a null store_ gives the "unavailable" page instead of a
 * list.
 */
#include "pages/uUserPages.h"

#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"
#include "pages/uUserStore.h"
#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uPaths.h"

#include <QRandomGenerator>
#include <QUrl>
#include <exception>

namespace {

// Only this tokenless part is tested by Handles; marker_ adds the run's token and a slash after
// it.
const QString kMarker = QStringLiteral("<user_list>");
const QString kFavourites = QStringLiteral("Избранное");
const QString kHistory = QStringLiteral("История");

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A caption as a list shows it: never blank.
QString Caption(const QString& title) {
    // Only the blank test trims: a title with text is returned exactly as given, surrounding
    // spaces included.
    return title.trimmed().isEmpty() ? QStringLiteral("Страница без названия") : title;
}

QString RandomToken() {
    // A 64-bit value from the system generator written in base 36, so each run's list links differ
    // from those of other runs.
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

// The value of field name in a URL-encoded form body ('+' for a blank, UTF-8 percent escapes).
QString FormField(const QString& body, const QString& name) {
    // The first pair whose name matches exactly wins; '+' becomes a blank before percent-decoding,
    // so "q=a+b%2B" gives "a b+". A missing field and an empty one both give an empty string.
    for (const QString& pair : body.split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0 || pair.left(eq) != name)
            continue;
        QByteArray value = pair.mid(eq + 1).toLatin1();
        value.replace('+', ' ');
        return QUrl::fromPercentEncoding(value);
    }
    return QString();
}

// The text after the first occurrence of marker (exact case), or nothing when it is not there.
std::optional<QString> After(const QString& a, const QString& marker) {
    // Only the first occurrence counts, so everything after it, further markers included, is
    // returned.
    const qsizetype i = a.indexOf(marker);
    if (i < 0)
        return std::nullopt;
    return a.mid(i + marker.size());
}

} // namespace

// With token "abc" the marker is "<user_list>abc/"; an empty token is replaced by a random one.
UserPages::UserPages(AppContext& ctx, UserStore* store, std::function<void(const PageAddress&)> open,
                     Asks asks, qint64 historyMax, QString token)
    : ctx_(ctx), store_(store), open_(std::move(open)), asks_(std::move(asks)), historyMax_(historyMax),
      marker_(kMarker + (token.isEmpty() ? RandomToken() : token) + QLatin1Char('/')) {}

QDateTime UserPages::Now() const {
    // The asks_.now hook lets the clock be replaced; without it the local current time is used.
    return asks_.now ? asks_.now() : QDateTime::currentDateTime();
}

void UserPages::Log(const QString& line) const {
    if (ctx_.log)
        ctx_.log->WriteLog(line);
}

QString UserPages::Link(const QString& action, qint64 id) const {
    // Link("fav-open", 7) gives marker_ + "fav-open/7", which Open splits back into action and id.
    return marker_ + action + QLatin1Char('/') + QString::number(id);
}

UserPages::Added UserPages::AddCurrent(QString* title) {
    // The caption is handed back through title even when nothing is added, e.g. for a page with no
    // address.
    const PageAddress address = ctx_.display->CurrentAddress();
    const QString caption = Caption(ctx_.display->CurrentTitle());
    if (title)
        *title = caption;
    if (address.Empty())
        return Added::NoAddress;
    if (!store_)
        return Added::Failed;
    try {
        // Whether the favourite was new is judged only by the list's size: an add that leaves the
        // count unchanged is reported as AlreadyThere.
        const std::size_t before = store_->Favourites().size();
        store_->AddFavourite(address, caption, Now());
        return store_->Favourites().size() > before ? Added::Added : Added::AlreadyThere;
    } catch (const std::exception& e) {
        Log(QStringLiteral("favourites: ") + QString::fromUtf8(e.what()));
        return Added::Failed;
    }
}

void UserPages::Visited(const PageAddress& address, const QString& title) {
    if (!store_ || address.Empty())
        return;
    try {
        // The visit is recorded under the same placeholder caption the lists show, and historyMax_
        // is passed on for the store to apply.
        store_->AddVisit(address, Caption(title), Now(), historyMax_);
    } catch (const std::exception& e) { // the page is on screen all the same
        Log(QStringLiteral("history: ") + QString::fromUtf8(e.what()));
    }
}

bool UserPages::Handles(const QString& a) const {
    // Any address with the bare marker is claimed, so a list link from another run still reaches
    // Open, which then refuses and logs it.
    return a.contains(kMarker);
}

void UserPages::Open(const QString& a, const QString& body) {
    try {
        // Only the links of the lists this run composed carry its token.
        const std::optional<QString> rest = After(a, marker_);
        if (!rest) {
            Log(QStringLiteral("Refused a list link of another page: ") + a);
            return;
        }
        // For rest "fav-open/7" the action is "fav-open" and the id 7; a missing or non-numeric id
        // becomes 0.
        const QString action = rest->section(QLatin1Char('/'), 0, 0);
        bool ok = false;
        const qint64 id = rest->section(QLatin1Char('/'), 1, 1).toLongLong(&ok);
        Act(action, ok ? id : 0, body);
    } catch (const std::exception& e) {
        Log(QStringLiteral("lists: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

void UserPages::Act(const QString& action, qint64 id, const QString& body) {
    // The two plain list views come before the store check because ShowFavourites and ShowHistory
    // handle a null store themselves.
    if (action == QLatin1String("fav")) {
        ShowFavourites();
    } else if (action == QLatin1String("hist")) {
        ShowHistory();
    } else if (!store_) {
        // With no store, any action starting with "fav" gets the favourites title and every other
        // one the history title.
        ShowUnavailable(action.startsWith(QLatin1String("fav")) ? kFavourites : kHistory);
    } else if (action == QLatin1String("fav-open")) {
        if (const auto entry = store_->Favourite(id))
            OpenEntry(entry->address, entry->title, true, id);
    } else if (action == QLatin1String("fav-rename")) {
        // Renaming needs both the entry and the newTitle hook; a cancelled or blank answer leaves
        // the name and the page as they were, and the new name has its whitespace collapsed.
        const auto entry = store_->Favourite(id);
        if (!entry || !asks_.newTitle)
            return;
        const std::optional<QString> title = asks_.newTitle(entry->title);
        if (title && !title->trimmed().isEmpty()) {
            store_->RenameFavourite(id, title->simplified());
            ShowFavourites();
        }
    } else if (action == QLatin1String("fav-remove")) {
        // The list is redrawn after the removal whatever the id, so a stale link just shows the
        // current list.
        store_->RemoveFavourite(id);
        ShowFavourites();
    } else if (action == QLatin1String("hist-open")) {
        if (const auto entry = store_->Visit(id))
            OpenEntry(entry->address, entry->title, false, id);
    } else if (action == QLatin1String("hist-search")) {
        ShowHistory(FormField(body, QStringLiteral("q")));
    } else if (action == QLatin1String("hist-clear")) {
        // Without a confirm hook the history is cleared without asking.
        if (!asks_.confirm || asks_.confirm(QStringLiteral("Очистить историю посещённых страниц?"))) {
            store_->ClearHistory();
            ShowHistory();
        }
    }
}

bool UserPages::KnownGone(const PageAddress& address) const {
    const QString& folder = ctx_.programFolder;
    const QString a = address.url;
    const auto spaces = [](QString s) { return s.replace(QStringLiteral("%20"), QStringLiteral(" ")); };
    // Pages of the data folder, by the marker that names them (first match, as the router tests them).
    static const char* const relativeMarkers[] = {"<id_file>", "<id_rb1>", "<id_rb2>", "<id_tb1>"};
    // The first marker found decides, and the text after it is taken as a path inside the program
    // folder.
    for (const char* marker : relativeMarkers)
        if (const auto rest = After(a, QString::fromLatin1(marker)))
            return !StoredFileExists(folder + *rest, folder);
    if (const auto rest = After(a, QStringLiteral("<dom_file>")))
        return !StoredFileExists(folder + QStringLiteral("info/") + *rest, folder);
    // Seven is the length of "<stati>"; "%20" becomes a blank, and a path that starts with a slash
    // once Slashes is applied is checked as it stands, any other under the program folder.
    const qsizetype stati = a.indexOf(QLatin1String("<stati>"), 0, Qt::CaseInsensitive);
    if (stati >= 0) {
        const QString path = spaces(a.mid(stati + 7));
        return !StoredFileExists(Slashes(path).startsWith(QLatin1Char('/')) ? path : folder + path, folder);
    }
    // Twelve is the length of "<linksearch>"; the path after it is always taken under the program
    // folder.
    const qsizetype search = a.indexOf(QLatin1String("<linksearch>"), 0, Qt::CaseInsensitive);
    if (search >= 0)
        return !StoredFileExists(folder + spaces(a.mid(search + 12)), folder);
    // An offer that an update took away still composes a page, an empty one.
    const qsizetype item = a.indexOf(QLatin1String("itemdomid="), 0, Qt::CaseInsensitive);
    // Ten is the length of "itemdomid="; the id runs up to the next '&', and the offer counts as
    // gone when no visible row has it. A database error counts as not gone.
    if (item >= 0 && ctx_.db) {
        const QString id = a.mid(item + 10).section(QLatin1Char('&'), 0, 0);
        try {
            Statement st(*ctx_.db, "SELECT 1 FROM jos_db2_dom_list WHERE visibledom = 1 AND id = ?");
            st.Bind(id);
            return !st.Step();
        } catch (...) {
            return false; // the router's page tells what it can
        }
    }
    return false;
}

void UserPages::OpenEntry(const PageAddress& address, const QString& title, bool favourite, qint64 id) {
    if (KnownGone(address)) {
        ShowGone(title, favourite, id);
        return;
    }
    // The display's write count is read before opening so that an open that shows no page can be
    // told from one that does.
    const int writes = ctx_.display->Writes();
    if (open_)
        open_(address);
    // A card, a section or an article that is no longer in the catalogue opens nothing.
    if (ctx_.display->Writes() == writes)
        ShowGone(title, favourite, id);
}

void UserPages::ShowGone(const QString& title, bool favourite, qint64 id) {
    QString body = QStringLiteral("<p>Страница «") + Escaped(Caption(title)) +
                   QStringLiteral("» больше не открывается: того, что на ней было, в каталоге уже нет "
                                  "(его убрало обновление, или удалён файл).</p><p>");
    // A vanished favourite gets a link to remove it as well as one back to the list; a history
    // entry only gets the link back.
    if (favourite)
        body += QStringLiteral("<a href=\"") + Escaped(Link(QStringLiteral("fav-remove"), id)) +
                QStringLiteral("\">Удалить из избранного</a> &middot; <a href=\"") +
                Escaped(Link(QStringLiteral("fav"))) + QStringLiteral("\">Всё избранное</a>");
    else
        body += QStringLiteral("<a href=\"") + Escaped(Link(QStringLiteral("hist"))) +
                QStringLiteral("\">Вся история</a>");
    body += QStringLiteral("</p>");
    ShowList(favourite ? kFavourites : kHistory, body);
}

void UserPages::ShowUnavailable(const QString& title) {
    ShowList(title, QStringLiteral("<p>Файл избранного и истории не удалось открыть: они сейчас недоступны. "
                                   "Подробности в журнале (/log).</p>"));
}

void UserPages::ShowList(const QString& title, const QString& body) {
    // The lists are not opened again by address: they are not put into the history or the favourites.
    const PageAddress announced = ctx_.display->AnnouncedAddress();
    ctx_.display->AnnounceAddress({});
    ctx_.display->ShowPage(QStringLiteral("<div class=\"user-list\">") + body + QStringLiteral("</div>"),
                           title);
    ctx_.display->AnnounceAddress(announced);
}

void UserPages::ShowFavourites() {
    if (!store_) {
        ShowUnavailable(kFavourites);
        return;
    }
    std::vector<UserEntry> entries;
    try {
        // A store that throws while reading is logged and shown as unavailable rather than as an
        // empty list.
        entries = store_->Favourites();
    } catch (const std::exception& e) {
        Log(QStringLiteral("favourites: ") + QString::fromUtf8(e.what()));
        ShowUnavailable(kFavourites);
        return;
    }
    QString body;
    if (entries.empty()) {
        body =
            QStringLiteral("<p>В избранном пока ничего нет. Чтобы добавить страницу, откройте её и нажмите "
                           "Ctrl+D или выберите «Добавить в избранное» в меню «Избранное».</p>");
    } else {
        body = QStringLiteral("<table class=\"favourites\" cellpadding=\"4\">");
        // Every row's caption and link pass through Escaped, so a title holding markup shows as
        // text.
        for (const UserEntry& e : entries)
            body += QStringLiteral("<tr><td><a href=\"") + Escaped(Link(QStringLiteral("fav-open"), e.id)) +
                    QStringLiteral("\">") + Escaped(Caption(e.title)) + QStringLiteral("</a></td><td>") +
                    e.when.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("</td><td><a href=\"") +
                    Escaped(Link(QStringLiteral("fav-rename"), e.id)) +
                    QStringLiteral("\">Переименовать</a></td><td><a href=\"") +
                    Escaped(Link(QStringLiteral("fav-remove"), e.id)) +
                    QStringLiteral("\">Удалить</a></td></tr>");
        body += QStringLiteral("</table>");
    }
    ShowList(kFavourites, body);
}

void UserPages::ShowHistory(const QString& filter) {
    if (!store_) {
        ShowUnavailable(kHistory);
        return;
    }
    std::vector<UserEntry> entries;
    try {
        entries = store_->Visits(filter);
    } catch (const std::exception& e) {
        Log(QStringLiteral("history: ") + QString::fromUtf8(e.what()));
        ShowUnavailable(kHistory);
        return;
    }
    // The search form posts its field "q" to the hist-search link, and Act reads it back with
    // FormField; the current filter is escaped back into the input.
    QString body =
        QStringLiteral("<form method=\"post\" action=\"") + Escaped(Link(QStringLiteral("hist-search"))) +
        QStringLiteral("\"><input type=\"text\" name=\"q\" size=\"40\" value=\"") + Escaped(filter) +
        QStringLiteral("\"> <input type=\"submit\" value=\"Найти\"> &middot; <a href=\"") +
        Escaped(Link(QStringLiteral("hist-clear"))) + QStringLiteral("\">Очистить историю</a></form>");
    if (entries.empty()) {
        // An empty result reads "history is empty" only when the filter is blank; otherwise it
        // names the filter, whitespace collapsed.
        body += filter.trimmed().isEmpty()
                    ? QStringLiteral("<p>История пуста.</p>")
                    : QStringLiteral("<p>В истории нет страниц, в названии или адресе которых есть «") +
                          Escaped(filter.simplified()) + QStringLiteral("».</p>");
    } else {
        body += QStringLiteral("<table class=\"history\" cellpadding=\"4\">");
        for (const UserEntry& e : entries)
            body += QStringLiteral("<tr><td>") + e.when.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
                    QStringLiteral("</td><td><a href=\"") + Escaped(Link(QStringLiteral("hist-open"), e.id)) +
                    QStringLiteral("\">") + Escaped(Caption(e.title)) + QStringLiteral("</a></td></tr>");
        body += QStringLiteral("</table>");
    }
    ShowList(kHistory, body);
}
