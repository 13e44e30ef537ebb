#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time, seeded with the test
# fixtures (readable XML turned into WBXML by libwbxml2). Fails on any crash, leak or sanitizer
# report. Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

scripts/build.sh fuzz fuzz_wbxml

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus"
mkdir -p "$corpus"

# One seed per fixture and reader: the first byte picks the reader (see fuzz/WbxmlFuzzer.cpp).
n=0
while IFS= read -r -d '' xml; do
    if xml2wbxml -v 1.3 -n -a -o "$work/seed.wbxml" "$xml" >/dev/null 2>&1; then
        for selector in $(seq 0 14); do
            { printf "\\x$(printf %02x "$selector")"; cat "$work/seed.wbxml"; } > "$corpus/seed-$n-$selector"
        done
        n=$((n + 1))
    fi
done < <(find tests/data/activesync -name '*.xml' -print0 2>/dev/null)
# Inputs that once crashed a reader stay in the corpus, so they are run first every time.
cp tests/data/fuzz-regressions/* "$corpus/" 2>/dev/null || true
echo "fuzz_wbxml: $n fixtures as seeds, $seconds s"

VESQUOR_DATA_ROOT="$work/root" build/fuzz/fuzz/fuzz_wbxml -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -close_fd_mask=3 "$corpus"
