#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <release|test|tsan|fuzz> [ninja targets...]
#   release: optimised build of the application (and, when named, the benchmarks) in build/release
#   test:    AddressSanitizer + UndefinedBehaviorSanitizer build of the libraries, the tests and the
#            libFuzzer targets in build/test, unoptimised (-O0: the tests spend their time waiting,
#            not computing); with VESQUOR_SANITIZER_SET=light the lighter set that scripts/test.sh
#            chooses on machines of fewer than four cores (see there)
#   tsan:    ThreadSanitizer build of the tests of concurrent code in build/tsan (-O1 keeps the
#            tool's slowdown small); only those test binaries and what they link are built
#   fuzz:    optimised build of the libraries, all with the fuzzer's coverage instrumentation, and
#            the libFuzzer targets in build/fuzz (for fuzzing sessions longer than the test run's)
# The sanitizer trees are compiled with clang, which compiles this code unoptimised in about half
# the time GCC takes and is the compiler libFuzzer needs; the release tree with GCC.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:?release, test or fuzz}"
shift || true

case "$kind" in
    release) dir=build/release; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                                      -DVESQUOR_SANITIZE=OFF -DVESQUOR_BUILD_TESTS=OFF) ;;
    test)    dir=build/test;    args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DVESQUOR_SANITIZE=ON
                                      -DVESQUOR_SHARED_LIBS=ON -DVESQUOR_BUILD_TESTS=ON -DVESQUOR_BUILD_BENCHMARKS=OFF
                                      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
             case "${VESQUOR_SANITIZER_SET:-full}" in
                 full) ;;
                 light) args+=(-DVESQUOR_SANITIZERS=undefined -DVESQUOR_SANITIZE_TEST_CODE=OFF -DVESQUOR_TEST_CODE_DEBUG_INFO=OFF) ;;
                 *) echo "VESQUOR_SANITIZER_SET is full or light, not $VESQUOR_SANITIZER_SET" >&2; exit 2 ;;
             esac ;;
    tsan)    dir=build/tsan;    args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVESQUOR_TSAN=ON
                                      -DVESQUOR_SHARED_LIBS=ON -DVESQUOR_BUILD_TESTS=ON -DVESQUOR_BUILD_BENCHMARKS=OFF
                                      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    fuzz)    dir=build/fuzz;    args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVESQUOR_FUZZ=ON -DVESQUOR_BUILD_TESTS=OFF
                                      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

# One compiler cache for every clone of the project: paths are hashed relative to the clone (the
# build also maps them in debug information), so a clone in another folder reuses the objects.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vesquor-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# No include_file_mtime or include_file_ctime: a header edited while a file that includes it is being
# compiled would otherwise cache the object made from the old header under the new one's hash.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"

# A tree configured with other settings (another compiler, say) is configured afresh: CMake keeps
# the compiler of a tree's first configuration.
settings="${args[*]}"
if [ -f "$dir/build.ninja" ] && [ "$(cat "$dir/.vesquor-settings" 2>/dev/null)" != "$settings" ]; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -G Ninja "${args[@]}"
    printf '%s' "$settings" > "$dir/.vesquor-settings"
fi
cmake --build "$dir" -- "$@"
