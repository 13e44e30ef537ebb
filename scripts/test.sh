#!/usr/bin/env bash
# Installs what is missing, builds everything under the sanitizers and runs every test.
# Exits non-zero when anything fails. Extra arguments go to ctest (for example -L unit).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh test

jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd build/test
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
