/*
 * Keeps a window's geometry and its named splitters' states in QSettings. The constructor restores
 * each named splitter, saves it after every drag, and filters the window's events to save the
 * geometry on close. The dialog constructor switches the key, restores the geometry at once and
 * also saves on a programmatic hide.
 */
#include "shell/uWindowState.h"

#include "util/uSettingsSchema.h"

#include <QEvent>
#include <QSettings>
#include <QSplitter>
#include <QWidget>

QString WindowState::GeometryKey() {
    return setting::Key(setting::kWindowGeometry);
}

QString WindowState::UpdateGeometryKey() {
    return setting::Key(setting::kUpdateWindowGeometry);
}

QString WindowState::SplitterKey(const QSplitter& splitter) {
    return setting::SplitterKey(splitter.objectName());
}

WindowState::WindowState(QWidget& window, QSettings& settings)
    : QObject(&window), window_(window), settings_(settings) {
    // Unnamed splitters are skipped because their key is built from the object name.
    for (QSplitter* splitter : window_.findChildren<QSplitter*>()) {
        if (splitter->objectName().isEmpty())
            continue;
        const QByteArray state = settings_.value(SplitterKey(*splitter)).toByteArray();
        if (!state.isEmpty())
            splitter->restoreState(state);
        // Only a drag is stored: a column hidden by a section switch never leaves a width of zero behind.
        connect(splitter, &QSplitter::splitterMoved, this,
                [this, splitter] { settings_.setValue(SplitterKey(*splitter), splitter->saveState()); });
    }
    window_.installEventFilter(this);
}

// Delegation runs first, so the splitters are restored and the filter installed before the key
// replaces the default GeometryKey.
WindowState::WindowState(QWidget& dialog, QSettings& settings, QString geometryKey)
    : WindowState(dialog, settings) {
    geometryKey_ = std::move(geometryKey);
    dialog_ = true;
    const QByteArray geometry = settings_.value(geometryKey_).toByteArray();
    if (!geometry.isEmpty())
        window_.restoreGeometry(geometry);
}

void WindowState::Show() {
    const QByteArray geometry = settings_.value(geometryKey_).toByteArray();
    // Falls back to maximised both when nothing is stored and when the stored bytes cannot be
    // restored.
    if (geometry.isEmpty() || !window_.restoreGeometry(geometry)) {
        window_.showMaximized();
        return;
    }
    window_.show();
}

void WindowState::BringForward() {
    // Only the minimised flag is cleared, so a window that was maximised before comes back
    // maximised.
    if (window_.isMinimized())
        window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void WindowState::Save() {
    settings_.setValue(geometryKey_, window_.saveGeometry());
}

bool WindowState::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the window's own close handling, while it is still on screen with its geometry.
    if (watched == &window_ && event->type() == QEvent::Close && window_.isVisible())
        Save();
    // A dialog is mostly hidden rather than closed ("Закрыть").
    else if (dialog_ && watched == &window_ && event->type() == QEvent::Hide && !event->spontaneous())
        Save();
    // Returns false so the window still handles every event itself. A spontaneous hide, such as
    // minimising, is not saved.
    return false;
}
