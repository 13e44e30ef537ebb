# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Unity builds: the sources of a target are compiled in batches, which parses the heavy headers
# (Qt, ICU, gtest) and instantiates the common templates once per batch instead of once per file.
# In the sanitizer trees batches of up to 64 files make one batch of nearly every library and test
# binary: against batches of 16 a library's code takes 20 to 40% less CPU there (docs/CI.md), at the
# price of a larger batch to recompile after an edit. The optimised release tree keeps batches of
# 16: optimising is most of its time, and larger batches saved nothing measurable there. File-local
# names (anonymous namespaces, aliases) must be unique within a library, and a test file keeps its
# helpers in a namespace named after the file. Turn it off for quick incremental rebuilds of one
# file.
option(VESQUOR_UNITY_BUILD "Compile the sources of each target in batches" ON)
if(VESQUOR_SANITIZE OR VESQUOR_TSAN OR VESQUOR_FUZZ)
    set(_batch_size 64)
else()
    set(_batch_size 16)
endif()
set(VESQUOR_UNITY_BATCH_SIZE ${_batch_size} CACHE STRING "Most source files in one unity batch")
if(VESQUOR_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VESQUOR_UNITY_BATCH_SIZE})
endif()

# Shared libraries for the test trees: a static archive member made of a unity batch pulls in its
# whole batch, so every test binary linked most of the project (about 200 MB each, a third of a cold
# build spent linking them). The release tree stays static.
option(VESQUOR_SHARED_LIBS "Build the project's libraries as shared libraries" OFF)

# Paths in debug information and __FILE__ are relative to the source tree, so that objects built in
# one clone can be reused from the compiler cache by a clone in another folder.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Warnings apply to our own targets only (see vesquor_apply_warnings in Modules.cmake).
set(VESQUOR_WARNINGS
    -Wall -Wextra -Wpedantic
    -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-qual -Wformat=2 -Wimplicit-fallthrough
    -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND VESQUOR_WARNINGS -Wshadow=local)
endif()

if(VESQUOR_FUZZ)
    # The standalone fuzz tree (build/fuzz, clang): every library carries the fuzzer's coverage
    # instrumentation, optimised; nothing but the fuzz targets is made.
    set(VESQUOR_SANITIZE OFF)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(VESQUOR_TSAN)
    # ThreadSanitizer cannot be combined with AddressSanitizer: a tree of its own (build/tsan).
    set(VESQUOR_SANITIZE OFF)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# LLVM's linker where the compiler can use it: linking the sanitizer-instrumented test binaries with
# the default linker took about a fifth of a cold build.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VESQUOR_HAVE_LLD)
if(VESQUOR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# The sanitizer tree's sanitizers. The product code carries VESQUOR_SANITIZERS (both by default);
# the test code AddressSanitizer alone, or none with VESQUOR_SANITIZE_TEST_CODE off (the runtimes
# are linked either way, so the product code's checks still report). scripts/test.sh chooses the
# lighter settings on machines of fewer than four cores (docs/CI.md has what each costs).
set(VESQUOR_SANITIZERS "address,undefined" CACHE STRING
    "Sanitizers of the product code in the sanitizer tree: address,undefined or undefined")
option(VESQUOR_SANITIZE_TEST_CODE "Compile the test code with AddressSanitizer (the sanitizer tree)" ON)
option(VESQUOR_TEST_CODE_DEBUG_INFO "Line tables for the test code (the sanitizer tree)" ON)
if(VESQUOR_SANITIZE)
    if(NOT VESQUOR_SANITIZERS MATCHES "^(address,undefined|undefined)$")
        message(FATAL_ERROR "VESQUOR_SANITIZERS is address,undefined or undefined, not ${VESQUOR_SANITIZERS}")
    endif()
    set(_san -fsanitize=${VESQUOR_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()

# Qt: no implicit conversions from char* or to QByteArray, strict iterators.
add_compile_definitions(
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_KEYWORDS
    QT_USE_QSTRINGBUILDER)

# GCC warns when a class uses a type of an anonymous namespace in a file other than the one being
# compiled, a heuristic meant for headers: in a unity batch every file is such a file.
if(VESQUOR_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND VESQUOR_WARNINGS -Wno-subobject-linkage)
endif()
