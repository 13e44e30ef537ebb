#!/usr/bin/env bash
# Installs what is missing, builds everything under the sanitizers and runs every test.
# Exits non-zero when anything fails. Extra arguments go to ctest (for example -L unit).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh test

# Many tests wait on peers, time-outs and process start-up rather than on the CPU: run two per core.
jobs="$(( $(nproc) * 2 ))"
export QT_QPA_PLATFORM=offscreen
cd build/test
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"

# Fuzz the parsers of outside input for a bounded time; any crash or sanitizer report fails.
if [ $# -eq 0 ]; then
    cd ../..
    scripts/fuzz.sh "${VESQUOR_FUZZ_SECONDS:-60}" # for all targets together
    cd build/test
fi

# Benchmarks are reported, never asserted.
if [ $# -eq 0 ]; then
    for bench in bench/bench_*; do
        [ -x "$bench" ] || continue
        echo "== $bench"
        "$bench" --benchmark_min_time=0.2 || echo "(benchmark $bench failed to run)"
    done
fi
