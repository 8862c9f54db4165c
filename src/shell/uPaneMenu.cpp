/*
 * Builds a pane's right-click menu from a snapshot of the place clicked and a set of optional
 * actions, and attaches it to a web pane. AttachPaneMenu fills in defaults for copy and link
 * opening. On each right click it reads the engine's last context-menu request, asks the history
 * callbacks, and pops up a fresh menu that deletes itself when closed. Every item runs its action
 * through one wrapper that swallows exceptions.
 */
#include "shell/uPaneMenu.h"

#include "pages/web/WebPane.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWebEngineContextMenuRequest>

namespace {

// Adds one named item. The callable is copied into a slot tied to the menu, so the slot goes when
// the menu is deleted.
QAction* Item(QMenu* menu, const char* name, const QString& text, const std::function<void()>& run,
              bool enabled = true) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu, [run] {
        try {
            run();
        } catch (...) {
            // Nothing escapes into the event loop.
        }
    });
    return action;
}

// The link as the user reads it: decoded, the program's own addresses without their "about:" form.
QString LinkText(const QUrl& link) {
    // Percent-decoded, then stripped of "about:": "about:card%3D7" becomes "card=7".
    const QString text = QUrl::fromPercentEncoding(link.toEncoded());
    return text.startsWith(QLatin1String("about:")) ? text.mid(6) : text;
}

// A left click at `at`, as the user makes one: the pane's own click handling decides.
void ClickAt(WebPane& pane, const QPoint& at) {
    // Events go to the pane's focus proxy when it has one, the widget that takes its input;
    // otherwise they go to the pane itself.
    QWidget* target = pane.focusProxy() ? pane.focusProxy() : &pane;
    const QPointF local(at);
    const QPointF global = target->mapToGlobal(local);
    // Press and release are sent synchronously at the same point; the release holds no buttons, as
    // after a real click.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

QMenu* MakePaneMenu(const PaneMenuContext& context, const PaneMenuActions& actions, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mPane"));
    menu->setAccessibleName(QStringLiteral("Меню страницы"));
    if (actions.copy)
        Item(menu, "aCopy", QStringLiteral("Копировать"), actions.copy, !context.selectedText.isEmpty());
    const bool link = !context.link.isEmpty();
    // The link item is always added but disabled without a link. Its address is taken when the
    // menu is built, so the item copies that link.
    Item(
        menu, "aCopyLink", QStringLiteral("Копировать адрес ссылки"),
        [address = LinkText(context.link)] { QGuiApplication::clipboard()->setText(address); }, link);
    if (actions.openLink)
        Item(
            menu, "aOpenLink", QStringLiteral("Открыть ссылку"),
            [open = actions.openLink, at = context.at] { open(at); }, link);
    menu->addSeparator();
    if (actions.back)
        Item(menu, "aBack", QStringLiteral("Назад"), actions.back, context.canBack);
    if (actions.forward)
        Item(menu, "aForward", QStringLiteral("Вперёд"), actions.forward, context.canForward);
    if (actions.addFavourite)
        Item(menu, "aAddFavourite", QStringLiteral("Добавить в избранное"), actions.addFavourite);
    menu->addSeparator();
    if (actions.find)
        Item(menu, "aFind", QStringLiteral("Найти на странице"), actions.find);
    if (actions.print)
        Item(menu, "aPrint", QStringLiteral("Печать"), actions.print);
    if (actions.savePdf)
        Item(menu, "aSavePdf", QStringLiteral("Сохранить как PDF"), actions.savePdf);
    return menu;
}

void AttachPaneMenu(WebPane& pane, PaneMenuActions actions) {
    // Defaults only fill empty actions: copy uses the page's own Copy action, and opening a link
    // is a simulated left click.
    if (!actions.copy)
        actions.copy = [&pane] { pane.page()->triggerAction(QWebEnginePage::Copy); };
    if (!actions.openLink)
        actions.openLink = [&pane](const QPoint& at) { ClickAt(pane, at); };
    pane.setContextMenuPolicy(Qt::CustomContextMenu);
    // The actions are copied into the slot, so changing the caller's struct afterwards has no
    // effect. The slot is tied to the pane.
    QObject::connect(&pane, &QWidget::customContextMenuRequested, &pane, [&pane, actions](const QPoint& at) {
        PaneMenuContext context;
        context.at = at;
        // With no engine request the context keeps no text and no link, so copy and both link
        // items are disabled.
        if (const QWebEngineContextMenuRequest* request = pane.lastContextMenuRequest()) {
            context.selectedText = request->selectedText();
            context.link = request->linkUrl();
        }
        // An empty history callback counts as false.
        context.canBack = actions.canBack && actions.canBack();
        context.canForward = actions.canForward && actions.canForward();
        QMenu* menu = MakePaneMenu(context, actions, &pane);
        // The menu is deleted once closed; popup returns at once.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(pane.mapToGlobal(at));
    });
}
