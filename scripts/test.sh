#!/usr/bin/env bash
# Installs what is missing, runs the standing source checks (scripts/check.sh), builds everything
# under the sanitizers and runs every test, then the bounded fuzz run and the benchmarks. Exits
# non-zero when anything fails. Extra arguments go to ctest (for example -L unit) and skip the fuzz
# run and the benchmarks.
# Prints the wall and CPU seconds of each phase at the end (docs/CI.md keeps the measured figures).
set -euo pipefail
cd "$(dirname "$0")/.."

summary=()
times_file="$(mktemp)"
# CPU seconds (user + system) of this shell's children so far. `times` runs in this shell (in a
# command substitution it would report the subshell's children); awk reads what it wrote.
children_cpu() {
    times > "$times_file" # the second line holds the children's "XmY.YYYs XmY.YYYs"
    CHILDREN_CPU="$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); sub("s", "", u[2]); sub("s", "", s[2]);
                                   printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")"
}
phase() { # <name> <command...>
    local name="$1"; shift
    local wall0 cpu0
    wall0="$(date +%s)"; children_cpu; cpu0="$CHILDREN_CPU"
    "$@"
    children_cpu
    summary+=("$(printf '%-22s %6d s wall %7d s CPU' "$name" $(( $(date +%s) - wall0 )) $(( CHILDREN_CPU - cpu0 )))")
}
report() {
    echo "== Time per phase ($(nproc) cores)"
    printf '%s\n' "${summary[@]}"
}
trap 'report; rm -f "$times_file"' EXIT

phase "dependencies" scripts/deps.sh
phase "checks" scripts/check.sh
phase "build (test tree)" scripts/build.sh test

# Each shard of a binary runs its cases in one process; most wait on peers and time-outs rather
# than on the CPU: two shards per core, and at least six side by side (on two cores the real
# server's binaries alone would otherwise queue behind each other).
# Two per core, at least 6 (the tests mostly wait on peers), at most 16: the real ActiveSync server's
# workers are shared by every real-server binary, and each waiting Ping holds one.
test_jobs=$(( $(nproc) * 2 ))
[ "$test_jobs" -ge 6 ] || test_jobs=6
[ "$test_jobs" -le 16 ] || test_jobs=16
# Every run's screenshots in a folder of their own (tests/support/ScreenHarness.h).
export VESQUOR_SCREENSHOT_DIR="${VESQUOR_SCREENSHOT_DIR:-$PWD/build/test/screenshots/$(date +%Y%m%d-%H%M%S)}"
run_tests() {
    local rc=0
    (cd build/test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j "$test_jobs" "$@") || rc=$?
    echo "Screenshots of this run: $VESQUOR_SCREENSHOT_DIR"
    [ "$rc" -eq 0 ] || scripts/failure_digest.py build/test # after ctest's report, where a log's end shows it
    return "$rc"
}
# The trees of the later phases are built while the tests run, at the lowest priority: the tests
# mostly wait on peers and time-outs, and the builds take the CPU they leave idle. Not when ctest
# arguments choose a part of the tests (no later phases then).
benches=()
mapfile -t benches < <(grep -oP 'vesquor_add_benchmark\(\K\w+' bench/CMakeLists.txt) # every benchmark
# The benchmarks are reported, never asserted, and their optimised tree is a third compile of nearly
# all the code: on a machine of fewer than four cores, which that tree alone would hold for about a
# quarter of an hour, they are left out unless VESQUOR_BENCHMARKS=1 (VESQUOR_BENCHMARKS=0 leaves them
# out anywhere). docs/CI.md has the figures.
if [ -z "${VESQUOR_BENCHMARKS:-}" ]; then
    if [ "$(nproc)" -ge 4 ]; then VESQUOR_BENCHMARKS=1; else VESQUOR_BENCHMARKS=0; fi
fi
[ "$VESQUOR_BENCHMARKS" = 1 ] || benches=()
later_builds=
if [ $# -eq 0 ]; then
    # A session of its own, so that the builds' whole process group can be stopped.
    setsid bash -c 'nice -n 19 scripts/build.sh tsan && { [ $# -eq 0 ] || nice -n 19 scripts/build.sh release "$@"; }' \
        later-builds "${benches[@]}" > build/later-builds.log 2>&1 &
    later_builds=$!
fi
stop_later_builds() { [ -z "$later_builds" ] || kill -- "-$later_builds" 2> /dev/null || true; }
trap 'stop_later_builds; report; rm -f "$times_file"' EXIT

phase "tests" run_tests "$@"
[ $# -eq 0 ] || exit 0

wait_for_later_builds() {
    if ! wait "$later_builds"; then
        later_builds=
        tail -n 60 build/later-builds.log
        echo "building the ThreadSanitizer and release trees failed (build/later-builds.log)" >&2
        return 1
    fi
    later_builds=
}
phase "later builds (rest)" wait_for_later_builds

# The tests of concurrent code again under ThreadSanitizer (their own tree, build/tsan): any report
# of the tool ends its test process with a failure.
run_tsan_tests() {
    scripts/build.sh tsan
    (cd build/tsan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j "$(( $(nproc) * 2 ))")
}
phase "ThreadSanitizer (build and run)" run_tsan_tests

# Fuzz the parsers of outside input for a bounded time; any crash or sanitizer report fails.
phase "fuzz (build and run)" scripts/fuzz.sh "${VESQUOR_FUZZ_SECONDS:-60}" # for all targets together

# Benchmarks, optimised and without sanitizers: reported, never asserted.
run_benchmarks() {
    if [ "${#benches[@]}" -eq 0 ]; then
        echo "benchmarks left out on $(nproc) cores (VESQUOR_BENCHMARKS=1 runs them)"
        return 0
    fi
    scripts/build.sh release "${benches[@]}" # built already: checks that nothing is out of date
    for bench in "${benches[@]}"; do
        echo "== $bench"
        QT_QPA_PLATFORM=offscreen "build/release/bench/$bench" --benchmark_min_time=0.1 ||
            echo "(benchmark $bench failed to run)"
    done
}
phase "benchmarks" run_benchmarks
