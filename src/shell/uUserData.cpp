/*
 * Builds the favourites and history of the main window. The constructor opens the user's store in
 * the core's user folder, creates the UserPages lists and hooks them into the page display and the
 * router. The lists get a rename dialog, a confirm dialog, a navigation callback and the history
 * limit from the settings. Three actions are registered on the window for their shortcuts and,
 * when a bar is given, gathered in a drop-down tool button. The destructor unhooks the display
 * callback and the router link, since both point into this object.
 */
#include "shell/uUserData.h"

#include "pages/uUserStore.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uPrompts.h"
#include "util/uSettingsSchema.h"

#include <QAction>
#include <QBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QToolTip>
#include <exception>

namespace {

// Returns null when there is no user folder, or when constructing the store throws. The exception
// is logged with the file path and its text instead of propagating, so the window still opens and
// the lists run without a store.
std::unique_ptr<UserStore> OpenStore(MainCore& core) {
    if (core.UserFolder().isEmpty())
        return nullptr;
    const QString file = core.UserFolder() + QLatin1Char('/') + UserData::FileName();
    try {
        return std::make_unique<UserStore>(file);
    } catch (const std::exception& e) {
        core.WriteLog(QStringLiteral("Error: ") + file + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

} // namespace

// store_ is set in the member list before lists_ is built in the body, because the lists get
// store_.get(), which is null when OpenStore failed. lists_ is declared after store_, so it is
// destroyed first and never outlives that store.
UserData::UserData(MainCore& core, MainPages& pages, QWidget& window, QWidget* bar)
    : QObject(&window), core_(core), pages_(pages), window_(window), store_(OpenStore(core)) {
    UserPages::Asks asks;
    // A cancelled dialog gives nullopt, so a cancel is told apart from an empty title; the current
    // title is the field's starting text.
    asks.newTitle = [this](const QString& title) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(&window_, QStringLiteral("Переименовать"),
                                  QStringLiteral("Название в избранном:"), QLineEdit::Normal, title, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    asks.confirm = [this](const QString& question) {
        return QMessageBox::question(&window_, QStringLiteral("История"), question) == QMessageBox::Yes;
    };
    // The navigate callback sends the address's URL and post data through the router as if the
    // browser were navigating there.
    lists_ = std::make_unique<UserPages>(
        core.Context(), store_.get(),
        [&pages](const PageAddress& address) {
            pages.Routing().WebBrowserBeforeNavigate2(address.url, address.post);
        },
        std::move(asks), setting::Read(core.Settings(), setting::kHistoryMaxEntries));
    // This replaces any earlier onPageShown handler; it captures this, so the destructor must
    // clear it.
    pages.Display().onPageShown = [this](const PageAddress& address, const QString& title) {
        lists_->Visited(address, title);
    };
    pages.Routing().SetUserLists(lists_.get());

    QAction* add = MakeAction(QStringLiteral("aAddFavourite"), QStringLiteral("Добавить в избранное"),
                              QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction* show = MakeAction(QStringLiteral("aFavourites"), QStringLiteral("Показать избранное"), {});
    QAction* history =
        MakeAction(QStringLiteral("aHistory"), QStringLiteral("История"), QKeySequence(Qt::CTRL | Qt::Key_H));
    // With this as the context object, these connections are dropped when UserData is destroyed.
    connect(add, &QAction::triggered, this, [this] { AddCurrent(); });
    connect(show, &QAction::triggered, this, [this] { lists_->ShowFavourites(); });
    connect(history, &QAction::triggered, this, [this] { lists_->ShowHistory(); });

    if (bar) {
        button_ = new QToolButton(bar);
        button_->setObjectName(QStringLiteral("bFavourites"));
        button_->setText(QStringLiteral("Избранное"));
        button_->setToolTip(QStringLiteral("Избранное и история посещённых страниц"));
        button_->setAccessibleName(QStringLiteral("Избранное"));
        button_->setAutoRaise(true);
        button_->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button_);
        menu->setObjectName(QStringLiteral("mFavourites"));
        menu->addAction(add);
        menu->addAction(show);
        menu->addSeparator();
        menu->addAction(history);
        button_->setMenu(menu);
        // Beside the section tabs, before the stretch that pushes the site and update buttons right.
        if (auto* row = qobject_cast<QBoxLayout*>(bar->layout())) {
            // Walks the row to its first spacer. With tab, tab, stretch, site, update, the walk
            // stops at index 2, so the button goes between the tabs and the stretch. With no
            // spacer it goes last; a bar without a box layout gets no placement.
            int at = 0;
            while (at < row->count() && !row->itemAt(at)->spacerItem())
                ++at;
            row->insertWidget(at, button_);
        }
    }
}

// The display and the router hold a lambda and a pointer into this object; both are cleared so
// neither calls into it after destruction.
UserData::~UserData() {
    pages_.Display().onPageShown = nullptr;
    pages_.Routing().SetUserLists(nullptr);
}

// Parenting to this lets Action find the action with findChild. Adding it to the window makes its
// shortcut work even when it sits only in a menu. WindowShortcut limits the key to that window,
// and an empty key sets no shortcut at all.
QAction* UserData::MakeAction(const QString& name, const QString& text, const QKeySequence& key) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    window_.addAction(action);
    return action;
}

// Gives null for a name no action was made with.
QAction* UserData::Action(const QString& name) const {
    return findChild<QAction*>(name);
}

void UserData::AddCurrent() {
    QString title;
    // The title is filled by the lists and used only in the Added notice.
    switch (lists_->AddCurrent(&title)) {
    case UserPages::Added::Added:
        notice_ = QStringLiteral("Добавлено в избранное: «") + title + QStringLiteral("»");
        break;
    case UserPages::Added::AlreadyThere:
        notice_ = QStringLiteral("Эта страница уже есть в избранном.");
        break;
    case UserPages::Added::NoAddress:
        notice_ = QStringLiteral("Эту страницу нельзя добавить в избранное: её не открыть снова по ссылке.");
        break;
    // A failed save warns through the core's messages and returns before the tooltip; notice_
    // still holds the text.
    case UserPages::Added::Failed:
        notice_ = QStringLiteral("Не удалось сохранить избранное: файл пользователя недоступен.");
        core_.Messages().Warning(notice_);
        return;
    }
    // The tooltip appears below the bottom-left corner of the button, or of the window when there
    // is no button or it is hidden.
    QWidget* near = button_ && button_->isVisible() ? static_cast<QWidget*>(button_) : &window_;
    QToolTip::showText(near->mapToGlobal(QPoint(0, near->height())), notice_, near);
}
