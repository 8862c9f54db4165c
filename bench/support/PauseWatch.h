#pragma once

// `PauseWatch`: how long the event loop of the thread was kept away from its timers.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

// The longest gap between ticks of a 10 ms timer while started: how long the event loop was kept away.
class PauseWatch {
public:
    PauseWatch() {
        ticker_.setInterval(10);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, static_cast<double>(sinceTick_.restart()));
        });
    }
    void Start() {
        sinceTick_.start();
        ticker_.start();
    }
    void Stop() { ticker_.stop(); }
    double LongestMs() const { return longest_; }

private:
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    double longest_ = 0;
};
