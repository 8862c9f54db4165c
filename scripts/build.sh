#!/usr/bin/env bash
# Configures and builds into ./build; the program folder is ./build/dist. Builds everything (the program,
# the tests, the benchmarks and the publisher's site); with --program-only just the program and its
# program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
[ "${1:-}" = "--program-only" ] && tests=OFF
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOMAR_BUILD_TESTS=$tests >/dev/null
cmake --build build -j"$(nproc)"
