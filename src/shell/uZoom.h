#pragma once

// `PaneZoom`: the zoom of the main pane, kept across pages and runs.

#include <QObject>
#include <functional>

class QSettings;
class QWebEngineView;

// The zoom of one pane: steps in and out through fixed levels, back to 100 %, and Ctrl+wheel over the
// pane. The factor is stored in the settings store at every change, read at start, and applied again to
// every page the pane shows.
class PaneZoom : public QObject {
    Q_OBJECT
public:
    // The settings key of the factor.
    static QString Key();
    // The level after factor one step in (direction > 0) or out (< 0), within the fixed levels.
    static double Step(double factor, int direction);

    PaneZoom(QWebEngineView& view, QSettings& settings, QObject* parent = nullptr);

    void ZoomIn() { Set(Step(factor_, +1)); }
    void ZoomOut() { Set(Step(factor_, -1)); }
    void ZoomReset() { Set(1.0); }
    // The factor the settings store holds now (the settings window wrote it).
    void Reload();
    double Factor() const { return factor_; }
    // Told the factor at every change.
    std::function<void(double factor)> onChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Set(double factor);
    void Apply();

    QWebEngineView& view_;
    QSettings& settings_;
    double factor_ = 1.0;
    int wheelDelta_ = 0;
};
