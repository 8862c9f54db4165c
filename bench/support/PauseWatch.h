#pragma once

// `PauseWatch`: how long the event loop of the thread was kept away from its timers.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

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

// The same watch on an idle event loop for 3 s: the pauses that the machine's load alone causes, to read
// a benchmark's pause figure against. Register it with
// BENCHMARK(BM_EventLoopIdle_3s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
inline void BM_EventLoopIdle_3s(benchmark::State& state) {
    double longestPauseMs = 0;
    for (auto _ : state) {
        PauseWatch watch;
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        watch.Start();
        loop.exec();
        longestPauseMs = std::max(longestPauseMs, watch.LongestMs());
    }
    state.counters["longest_event_loop_pause_ms"] = longestPauseMs;
}
