#pragma once

// The main of a benchmark program that needs a Qt application object.

#include <benchmark/benchmark.h>

namespace bench {

// Makes the application object (App: QCoreApplication or QApplication), reads the benchmark options of the
// command line, runs before (work shared by every benchmark of the program) and then the benchmarks.
template <typename App, typename Before = void (*)()>
int RunWithApp(
    int argc, char** argv, Before before = [] {}) {
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    before();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
