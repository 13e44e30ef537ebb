#!/usr/bin/env bash
# Builds the named benchmarks in the release tree and runs each of them in rounds, pinned to the
# processors given, so that their figures can be taken as the median of the rounds:
#   scripts/bench.sh [--rounds N] [--cpus LIST] [benchmark...]
# Defaults: 5 rounds, processors 0,1 (two cores), every benchmark of bench/CMakeLists.txt. Each
# round's whole output goes to build/release/bench-rounds/<benchmark>.<round>.txt; what each
# benchmark prints after its table (its comparison with the reference) is shown as it comes, with
# the machine's load average at the start of the round. docs/BENCHMARKS.md keeps the figures.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
cpus=0,1
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        --cpus) cpus="$2"; shift 2 ;;
        *) break ;;
    esac
done
benches=("$@")
[ ${#benches[@]} -gt 0 ] || mapfile -t benches < <(grep -oP 'vesquor_add_benchmark\(\K\w+' bench/CMakeLists.txt)

scripts/build.sh release "${benches[@]}"
out=build/release/bench-rounds
mkdir -p "$out"
for round in $(seq 1 "$rounds"); do
    for bench in "${benches[@]}"; do
        file="$out/$bench.$round.txt"
        echo "== $bench, round $round of $rounds, processors $cpus, load average $(cut -d' ' -f1-3 /proc/loadavg)"
        if ! QT_QPA_PLATFORM=offscreen taskset -c "$cpus" "build/release/bench/$bench" > "$file" 2>&1; then
            echo "(benchmark $bench failed to run: $file)"
        fi
        # The comparison printed after the table (the table's own lines name the benchmarks).
        sed 's/\x1b\[[0-9;]*m//g' "$file" | awk '/BM_/ { table = 1; next } table && !/^-+$/ && !/^Benchmark / && NF'
    done
done
