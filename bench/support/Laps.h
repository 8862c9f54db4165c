#pragma once

// Timing of a comparison run beside a benchmark in the same process: a naive version or the limit that the
// measured code is held against. Both are timed the same way (thread CPU time and wall time), so that their
// ratio is not skewed by other work on the machine as much as two separate runs would be.

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <string>

namespace bench {

struct Lap {
    double cpu = 0;  // seconds of this thread's CPU time
    double wall = 0; // seconds
};

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The time spent in f.
template <typename F> Lap Time(F&& f) {
    const double cpu = ThreadCpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    f();
    return {ThreadCpuSeconds() - cpu,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

// Sums of the measured code and of its comparison over the iterations of one benchmark.
class Comparison {
public:
    // Times the measured code (inside the benchmark's own timing).
    template <typename F> void Measured(F&& f) { Add(measured_, Time(f)); }
    // Times the comparison with the benchmark's timer paused.
    template <typename F> void Other(benchmark::State& state, F&& f) {
        state.PauseTiming();
        Add(other_, Time(f));
        state.ResumeTiming();
    }
    // Counters: the comparison's time per iteration in ms (CPU and wall) under name, and the ratio of the
    // measured code to it (measured / other, from CPU time and from wall time).
    void Report(benchmark::State& state, const std::string& name) const {
        const double n = state.iterations() > 0 ? double(state.iterations()) : 1.0;
        state.counters[name + "_ms"] = other_.cpu / n * 1e3;
        state.counters[name + "_wall_ms"] = other_.wall / n * 1e3;
        state.counters["ratio_" + name] = other_.cpu > 0 ? measured_.cpu / other_.cpu : 0;
        state.counters["ratio_" + name + "_wall"] = other_.wall > 0 ? measured_.wall / other_.wall : 0;
    }

private:
    static void Add(Lap& sum, const Lap& lap) {
        sum.cpu += lap.cpu;
        sum.wall += lap.wall;
    }
    Lap measured_;
    Lap other_;
};

} // namespace bench
