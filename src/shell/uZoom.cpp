#include "shell/uZoom.h"

#include "util/uSettingsSchema.h"

#include <QApplication>
#include <QSettings>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <array>

namespace {

// The levels of the common browsers.
constexpr std::array<double, 15> kLevels = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,
                                            1.1,  1.25, 1.5, 1.75, 2.0,  2.5, 3.0};

// The settings store keeps a zoom within the levels.
static_assert(kLevels.front() == setting::kZoom.least && kLevels.back() == setting::kZoom.most);

double Clamp(double factor) {
    return setting::Within(setting::kZoom, factor);
}

} // namespace

QString PaneZoom::Key() {
    return setting::Key(setting::kZoom);
}

double PaneZoom::Step(double factor, int direction) {
    factor = Clamp(factor);
    constexpr double kSame = 0.005;
    if (direction > 0) {
        for (double level : kLevels)
            if (level > factor + kSame)
                return level;
        return kLevels.back();
    }
    if (direction < 0) {
        for (auto it = kLevels.rbegin(); it != kLevels.rend(); ++it)
            if (*it < factor - kSame)
                return *it;
        return kLevels.front();
    }
    return factor;
}

PaneZoom::PaneZoom(QWebEngineView& view, QSettings& settings, QObject* parent)
    : QObject(parent), view_(view), settings_(settings) {
    factor_ = setting::Read(settings_, setting::kZoom);
    // The engine may keep its own zoom per address: every page shown gets the pane's factor again.
    connect(view_.page(), &QWebEnginePage::loadStarted, this, &PaneZoom::Apply);
    connect(view_.page(), &QWebEnginePage::loadFinished, this, &PaneZoom::Apply);
    // The wheel goes to the widget the engine paints in, a child of the view: watched application-wide.
    qApp->installEventFilter(this);
    Apply();
}

void PaneZoom::Reload() {
    Set(setting::Read(settings_, setting::kZoom));
}

void PaneZoom::Set(double factor) {
    factor_ = Clamp(factor);
    settings_.setValue(Key(), factor_);
    Apply();
    if (onChanged)
        onChanged(factor_);
}

void PaneZoom::Apply() {
    if (!qFuzzyCompare(view_.zoomFactor(), factor_))
        view_.setZoomFactor(factor_);
}

bool PaneZoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != &view_ && !view_.isAncestorOf(widget))
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!wheel->modifiers().testFlag(Qt::ControlModifier))
        return false;
    // One step per notch of a wheel (120); a touchpad's small deltas add up to one.
    wheelDelta_ += wheel->angleDelta().y();
    if (wheelDelta_ >= 120 || wheelDelta_ <= -120) {
        Set(Step(factor_, wheelDelta_ > 0 ? +1 : -1));
        wheelDelta_ = 0;
    }
    return true;
}
