/*
 * Gives the main window its browsing keys and mouse buttons. Each key becomes a QAction owned by
 * this object and added to the window, so its shortcut works while that window is active. An
 * application-wide event filter catches the mouse's back and forward buttons over any widget of
 * the window and runs the same back and forward callbacks.
 */
#include "shell/uShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

BrowsingKeys::BrowsingKeys(QWidget& window, BrowsingActions actions, QObject* parent)
    : QObject(parent), window_(window), actions_(std::move(actions)) {
    // Each action gets an object name so that Action can find it. A trigger with an empty callback
    // does nothing.
    auto add = [this](const char* name, const std::function<void()>& run, QList<QKeySequence> keys) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [run] {
            if (run)
                run();
        });
        window_.addAction(action);
    };
    add("aBack", actions_.back, {QKeySequence(Qt::ALT | Qt::Key_Left)});
    add("aForward", actions_.forward, {QKeySequence(Qt::ALT | Qt::Key_Right)});
    add("aPrint", actions_.print, {QKeySequence(Qt::CTRL | Qt::Key_P)});
    add("aSavePdf", actions_.savePdf, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    add("aRefresh", actions_.refresh, {QKeySequence(Qt::Key_F5)});
    add("aFocusSearch", actions_.focusSearch, {QKeySequence(Qt::CTRL | Qt::Key_L)});
    add("aFind", actions_.find, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    // Three sequences are given because the plus key may arrive as plus, with Shift, or as the
    // unshifted '=' key.
    add("aZoomIn", actions_.zoomIn,
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)});
    add("aZoomOut", actions_.zoomOut, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    add("aZoomReset", actions_.zoomReset, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    // An application-wide filter sees each event before the widget it is aimed at, page views
    // included.
    qApp->installEventFilter(this);
}

// Only actions created directly by this object are searched.
QAction* BrowsingKeys::Action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

bool BrowsingKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
         type != QEvent::MouseButtonDblClick) ||
        !watched->isWidgetType())
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button != Qt::BackButton && button != Qt::ForwardButton)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Buttons pressed in other top-level windows, such as dialogs, are left alone.
    if (widget->window() != &window_)
        return false;
    // The press steps; the release and a double click are taken too, so that no widget below acts on them.
    if (type == QEvent::MouseButtonPress) {
        const std::function<void()>& run = button == Qt::BackButton ? actions_.back : actions_.forward;
        if (run)
            run();
    }
    return true;
}
