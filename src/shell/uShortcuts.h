#pragma once

// `BrowsingKeys`: the keys and mouse buttons a reader of pages expects in the main window.

#include <QObject>
#include <functional>

class QAction;
class QWidget;

// What the keys do. Each may stay empty.
struct BrowsingActions {
    std::function<void()> back;        // Alt+Left, the mouse's back button
    std::function<void()> forward;     // Alt+Right, the mouse's forward button
    std::function<void()> print;       // Ctrl+P
    std::function<void()> savePdf;     // Ctrl+Shift+S
    std::function<void()> refresh;     // F5
    std::function<void()> focusSearch; // Ctrl+L
    std::function<void()> find;        // Ctrl+F
    std::function<void()> zoomIn;      // Ctrl++ (also Ctrl+=)
    std::function<void()> zoomOut;     // Ctrl+-
    std::function<void()> zoomReset;   // Ctrl+0
};

// Puts the keys on window (active while the window is) and takes the mouse's back and forward buttons
// pressed anywhere inside it, pages included, so that the page engine never walks a history of its own.
class BrowsingKeys : public QObject {
    Q_OBJECT
public:
    BrowsingKeys(QWidget& window, BrowsingActions actions, QObject* parent = nullptr);

    // The action of a key, by its object name ("aBack", "aForward", "aPrint", "aSavePdf", "aRefresh",
    // "aFocusSearch", "aFind", "aZoomIn", "aZoomOut", "aZoomReset").
    QAction* Action(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    BrowsingActions actions_;
};
