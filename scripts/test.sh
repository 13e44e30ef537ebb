#!/usr/bin/env bash
# Installs what is missing, runs the standing source checks (scripts/check.sh), builds everything
# under the sanitizers and runs every test (the real server's binaries first, while the rest of the
# tree builds; the rest's tests start beside them once built), then the bounded fuzz run and the
# benchmarks. Exits non-zero when anything fails.
# Extra arguments go to ctest (for example -L unit) and skip the fuzz run and the benchmarks. On
# fewer than four cores the benchmarks and the ThreadSanitizer tree are left out (see below).
# On fewer than four cores the sanitizer tree is built with a lighter set of sanitizers (see below).
# Prints the failed tests' digest (when any failed), the sanitizers that ran and the wall and CPU
# seconds of each phase at the end (docs/CI.md keeps the measured figures).
set -euo pipefail
cd "$(dirname "$0")/.."

# The sanitizer tree's sanitizers (scripts/build.sh test): on a machine of fewer than four cores the
# light set, whose compiles and runs cost a two-core run less CPU than the full set (docs/CI.md has
# the figures), unless VESQUOR_FULL_SANITIZERS=1 (VESQUOR_FULL_SANITIZERS=0 chooses the light set
# anywhere). Exported: every build of the tree in this run (the background build, the fuzz
# targets') configures it the same way.
if [ -z "${VESQUOR_FULL_SANITIZERS:-}" ]; then
    if [ "$(nproc)" -ge 4 ]; then VESQUOR_FULL_SANITIZERS=1; else VESQUOR_FULL_SANITIZERS=0; fi
fi
if [ "$VESQUOR_FULL_SANITIZERS" = 1 ]; then
    export VESQUOR_SANITIZER_SET=full
    sanitizers_ran="product code AddressSanitizer and UndefinedBehaviorSanitizer, test code AddressSanitizer"
else
    export VESQUOR_SANITIZER_SET=light
    sanitizers_ran="product code UndefinedBehaviorSanitizer, test code none and without line tables (the light set on $(nproc) cores; VESQUOR_FULL_SANITIZERS=1 keeps the full set)"
fi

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
    local wall0 cpu0 rc=0
    wall0="$(date +%s)"; children_cpu; cpu0="$CHILDREN_CPU"
    "$@" || rc=$?
    children_cpu
    summary+=("$(printf '%-36s %6d s wall %7d s CPU' "$name" $(( $(date +%s) - wall0 )) $(( CHILDREN_CPU - cpu0 )))")
    return "$rc"
}
# The builds that run in the background beside the tests, each measured on its own: a file per
# build holding "<wall s> <CPU s>" (written by timed_build in the background shell). They are not
# children of this shell (whose `times` would count their CPU in whichever phase it reaped them).
background_builds=("rest of the test tree:build/rest-of-test-tree.cpu" "ThreadSanitizer tree:build/tsan-tree.cpu"
                   "release tree:build/release-tree.cpu")
# The failure digests of this run (scripts/failure_digest.py), printed again at the very end: a CI
# log keeps the run's end, where the digest printed after the real server's tests is long gone.
digest_file=build/failure-digest.txt
rm -f "$digest_file"
report() {
    [ ! -s "$digest_file" ] || cat "$digest_file"
    local tsan="ThreadSanitizer tree left out"
    [ "${VESQUOR_THREAD_SANITIZER:-}" != 1 ] || tsan="ThreadSanitizer tree for the tests of concurrent code"
    echo "== Sanitizers: $sanitizers_ran; $tsan"
    echo "== Time per phase ($(nproc) cores)"
    printf '%s\n' "${summary[@]}"
    local entry wall cpu
    for entry in "${background_builds[@]}"; do
        [ -s "${entry#*:}" ] || continue
        read -r wall cpu < "${entry#*:}"
        printf '%-36s %6d s wall %7d s CPU\n' "(background) ${entry%%:*}" "$wall" "$cpu"
    done
}
trap 'report; rm -f "$times_file"' EXIT

phase "dependencies" scripts/deps.sh
phase "checks" scripts/check.sh
# A run of the whole suite builds the real server's test binaries first and runs them while the rest
# of the tree builds beside them (below); a run of chosen tests builds the whole tree first.
if [ $# -eq 0 ]; then
    phase "build (real-server tests)" scripts/build.sh test real_server_tests
else
    phase "build (test tree)" scripts/build.sh test
fi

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
run_tests() { # [--in <test dir>] [--jobs <n>] <ctest arguments...>
    local rc=0 dir=build/test jobs="$test_jobs"
    [ "${1:-}" != --in ] || { dir="$2"; shift 2; }
    [ "${1:-}" != --jobs ] || { jobs="$2"; shift 2; }
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j "$jobs" "$@") || rc=$?
    # The run's index page: every screenshot by area and look, for the people who look at them.
    if [ -d "$VESQUOR_SCREENSHOT_DIR" ] && /usr/bin/python3 scripts/screenshot_index.py "$VESQUOR_SCREENSHOT_DIR"; then
        echo "Screenshots of this run: $VESQUOR_SCREENSHOT_DIR/index.html"
    else
        echo "Screenshots of this run: $VESQUOR_SCREENSHOT_DIR"
    fi
    [ "$rc" -eq 0 ] || scripts/failure_digest.py "$dir" | tee -a "$digest_file"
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
# The ThreadSanitizer tree and its run (about 730 s of CPU) are left out on fewer than four cores
# in the same way (VESQUOR_THREAD_SANITIZER=1 keeps them there, VESQUOR_THREAD_SANITIZER=0 leaves
# them out anywhere): with them a two-core run needs more CPU than 45 minutes give (docs/CI.md).
if [ -z "${VESQUOR_THREAD_SANITIZER:-}" ]; then
    if [ "$(nproc)" -ge 4 ]; then VESQUOR_THREAD_SANITIZER=1; else VESQUOR_THREAD_SANITIZER=0; fi
fi
# The real server's binaries set the test phase's length and mostly wait on the server: the rest of
# the test tree is built while they run, then the later trees, all at the lowest priority, detached
# from this shell (scripts/detached.sh). The rest's exit status lands in a file of its own, which the
# tests of that part wait for, and the later trees' in another.
source scripts/detached.sh
later_builds=
later_lock=build/later-builds.lock
rest_status=build/rest-of-test-tree.status
later_status=build/later-builds.status
# How long the waits for them go on at most (a guard: CI stops the whole run at 90 minutes).
build_wait_limit="${VESQUOR_BUILD_WAIT_SECONDS:-10800}"
# No figures of an earlier run are reported as this one's.
for entry in "${background_builds[@]}"; do rm -f "${entry#*:}"; done
if [ $# -eq 0 ]; then
    rm -f "$rest_status"
    # Runs a build and writes its "<wall s> <CPU s>" to a file (in the detached shell, whose
    # children are then only that build's processes).
    timed_build() { # <file> <command...>
        local out="$1" wall0 cpu0 rc=0; shift
        wall0="$(date +%s)"; children_cpu; cpu0="$CHILDREN_CPU"
        "$@" || rc=$?
        children_cpu
        echo "$(( $(date +%s) - wall0 )) $(( CHILDREN_CPU - cpu0 ))" > "$out"
        return "$rc"
    }
    later_times_file="$(mktemp)"
    export -f timed_build children_cpu
    mkdir -p build
    later_builds="$(times_file="$later_times_file" VESQUOR_THREAD_SANITIZER="$VESQUOR_THREAD_SANITIZER" start_detached \
        "$later_lock" "$later_status" build/later-builds.log bash -c '
        timed_build build/rest-of-test-tree.cpu nice -n 19 scripts/build.sh test > build/rest-of-test-tree.log 2>&1
        echo $? > "$0"
        { [ "$VESQUOR_THREAD_SANITIZER" != 1 ] || timed_build build/tsan-tree.cpu nice -n 19 scripts/build.sh tsan; } &&
            { [ $# -eq 1 ] || timed_build build/release-tree.cpu nice -n 19 scripts/build.sh release "${@:2}"; }
        echo $? > "$1"' \
        "$rest_status" "$later_status" "${benches[@]}")"
fi
stop_later_builds() { [ -z "$later_builds" ] || stop_detached "$later_lock" "$later_builds"; }
trap 'stop_later_builds; report; rm -f "$times_file" ${later_times_file:+"$later_times_file"}' EXIT

if [ $# -gt 0 ]; then
    phase "tests" run_tests "$@"
    exit 0
fi
wait_for_rest_of_tree() {
    local rc=0
    wait_detached "$later_lock" "$rest_status" "the build of the rest of the test tree" "$build_wait_limit" || rc=$?
    if [ "$rc" != 0 ]; then
        tail -n 60 build/rest-of-test-tree.log
        echo "building the rest of the test tree failed (build/rest-of-test-tree.log)" >&2
        return 1
    fi
}
# The rest's tests start beside the real server's as soon as their binaries are built: the real
# server's binaries mostly wait on the server and leave CPU idle. They run in a ctest of their own,
# from a test directory of its own (build/test-rest, which names the tree's tests), so that each
# run keeps its own log (read by the failure digest) and durations (the longest entries first); half
# the jobs, as the real server's run holds the other half. Their output follows the real server's.
rest_dir=build/test-rest
mkdir -p "$rest_dir/Testing/Temporary"
echo "subdirs(\"$PWD/build/test\")" > "$rest_dir/CTestTestfile.cmake"
[ -s "$rest_dir/Testing/Temporary/CTestCostData.txt" ] ||
    cp tests/ctest-costs.txt "$rest_dir/Testing/Temporary/CTestCostData.txt"
rest_jobs=$(( test_jobs / 2 ))
[ "$rest_jobs" -ge 3 ] || rest_jobs=3
run_all_tests() {
    local rc=0 rest_rc=0 rest="$rest_dir/tests.log"
    { wait_for_rest_of_tree && run_tests --in "$rest_dir" --jobs "$rest_jobs" -LE sogo; } > "$rest" 2>&1 &
    local rest_job=$!
    echo "== The real server's tests (the rest's start beside them once built; their report follows)"
    run_tests -L sogo || rc=1
    wait "$rest_job" || rest_rc=1
    echo "== The rest of the tests"
    cat "$rest"
    [ "$rc" = 0 ] && [ "$rest_rc" = 0 ]
}
phase "tests (real server; the rest beside)" run_all_tests || exit 1

wait_for_later_builds() {
    local rc=0
    wait_detached "$later_lock" "$later_status" "the later builds" "$build_wait_limit" || rc=$?
    if [ "$rc" != 0 ]; then
        stop_later_builds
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
    if [ "$VESQUOR_THREAD_SANITIZER" != 1 ]; then
        echo "ThreadSanitizer tree left out on $(nproc) cores (VESQUOR_THREAD_SANITIZER=1 builds and runs it)"
        return 0
    fi
    scripts/build.sh tsan &&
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
    scripts/build.sh release "${benches[@]}" || return 1 # built already: checks that nothing is out of date
    for bench in "${benches[@]}"; do
        echo "== $bench"
        QT_QPA_PLATFORM=offscreen "build/release/bench/$bench" --benchmark_min_time=0.1 ||
            echo "(benchmark $bench failed to run)"
    done
}
phase "benchmarks" run_benchmarks
