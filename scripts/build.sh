#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <release|test> [ninja targets...]
#   release: optimised build of the application in build/release
#   test:    AddressSanitizer + UndefinedBehaviorSanitizer build of everything in build/test
#   fuzz:    clang build of the libraries and the libFuzzer targets in build/fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:?release or test}"
shift || true

case "$kind" in
    release) dir=build/release; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESQUOR_SANITIZE=OFF -DVESQUOR_BUILD_TESTS=OFF) ;;
    test)    dir=build/test;    args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVESQUOR_SANITIZE=ON -DVESQUOR_BUILD_TESTS=ON) ;;
    fuzz)    dir=build/fuzz;    args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVESQUOR_FUZZ=ON -DVESQUOR_BUILD_TESTS=OFF
                                   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vesquor-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "${args[@]}"
fi
cmake --build "$dir" -- "$@"
