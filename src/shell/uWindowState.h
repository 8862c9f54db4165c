#pragma once

// `WindowState`: the main window's size, position, maximised state and panel widths, kept per user.

#include <QObject>
#include <QString>

class QSettings;
class QSplitter;
class QWidget;

// Remembers a window in the settings store: its geometry and maximised state when it closes, and the
// sizes of its named splitters (the side columns and the panels inside them) whenever the user drags
// one. Restores the splitters at once and the geometry when the window is shown; a window never closed
// before opens maximised. A dialog is kept under a key of its own: restored at once (shown by its
// owner, in its own size the first time) and stored whenever it is hidden or closed.
class WindowState : public QObject {
    Q_OBJECT
public:
    static QString GeometryKey();
    // The key of the update window's geometry.
    static QString UpdateGeometryKey();
    // The key of a splitter's sizes: "Window/" + its object name.
    static QString SplitterKey(const QSplitter& splitter);

    WindowState(QWidget& window, QSettings& settings);
    // A dialog whose geometry is kept under geometryKey.
    WindowState(QWidget& dialog, QSettings& settings, QString geometryKey);

    // Shows the window where it was left, or maximised on first start.
    void Show();
    // Brings the window to the front, as a second start of the program does: restored when minimised,
    // raised and made active.
    void BringForward();
    // Stores the geometry now (also done when the window closes).
    void Save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    QSettings& settings_;
    QString geometryKey_ = GeometryKey();
    bool dialog_ = false;
};
