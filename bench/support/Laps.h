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

// Sums of the measured code and of its comparison over the iterations of one benchmark. The comparison
// runs in the first few iterations only, so that a slow naive version does not multiply the run's time.
class Comparison {
public:
    explicit Comparison(int maxOther = 2) : maxOther_(maxOther) {}
    // Times the measured code (inside the benchmark's own timing); the lap is returned so that a second
    // comparison of the same run can take it too (Record).
    template <typename F> Lap Measured(F&& f) {
        const Lap lap = Time(f);
        Record(lap);
        return lap;
    }
    void Record(const Lap& lap) {
        Add(measured_, lap);
        ++measuredLaps_;
    }
    // Times the comparison with the benchmark's timer paused, in the first maxOther iterations.
    template <typename F> void Other(benchmark::State& state, F&& f) {
        if (otherLaps_ >= maxOther_)
            return;
        state.PauseTiming();
        Add(other_, Time(f));
        ++otherLaps_;
        state.ResumeTiming();
    }
    // Counters: the comparison's time per run in ms (CPU and wall) under name, and the ratio of the two
    // times per run (from CPU time, and from wall time with "_wall"): "<name>_over_measured" for a naive
    // version (how many times slower it is), "measured_over_<name>" for a limit.
    void Report(benchmark::State& state, const std::string& name, bool naive) const {
        if (measuredLaps_ == 0 || otherLaps_ == 0 || measured_.cpu <= 0 || measured_.wall <= 0 ||
            other_.cpu <= 0 || other_.wall <= 0)
            return;
        const double m = measuredLaps_, o = otherLaps_;
        state.counters[name + "_ms"] = other_.cpu / o * 1e3;
        state.counters[name + "_wall_ms"] = other_.wall / o * 1e3;
        const double cpu = (measured_.cpu / m) / (other_.cpu / o);
        const double wall = (measured_.wall / m) / (other_.wall / o);
        const std::string ratio = naive ? name + "_over_measured" : "measured_over_" + name;
        state.counters[ratio] = naive ? 1 / cpu : cpu;
        state.counters[ratio + "_wall"] = naive ? 1 / wall : wall;
    }

private:
    static void Add(Lap& sum, const Lap& lap) {
        sum.cpu += lap.cpu;
        sum.wall += lap.wall;
    }
    int maxOther_;
    int measuredLaps_ = 0;
    int otherLaps_ = 0;
    Lap measured_;
    Lap other_;
};

} // namespace bench
