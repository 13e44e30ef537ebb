# One library per area of src/ (static, or shared in the test trees), one test binary per area of tests/.
#
#   vesquor_add_library(<target> DIR <paths under src/...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#                       [PCH core|none])
#   vesquor_add_test(<area target> [DIR <path under tests/>] [DEPS <targets...>] [LABELS <labels...>])
#
# Sources are collected from the area's folder (recursively); adding a file needs no edit here.

set(VESQUOR_SRC_ROOT "${PROJECT_SOURCE_DIR}/src")
set(VESQUOR_TESTS_ROOT "${PROJECT_SOURCE_DIR}/tests")

function(vesquor_apply_warnings target)
    target_compile_options(${target} PRIVATE ${VESQUOR_WARNINGS})
endfunction()

# Precompiled headers: one shared header set for the Qt/ICU-heavy code, built once and reused.
function(_vesquor_pch_target out)
    if(NOT TARGET vesquor_pch_core)
        add_library(vesquor_pch_core OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch_core.cpp")
        target_link_libraries(vesquor_pch_core PRIVATE Qt6::Core)
        target_precompile_headers(vesquor_pch_core PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch_core.h")
        vesquor_apply_warnings(vesquor_pch_core)
    endif()
    set(${out} vesquor_pch_core PARENT_SCOPE)
endfunction()

# The test binaries' set: the core one with gtest and the Qt headers most tests use.
function(_vesquor_test_pch_target out)
    if(NOT TARGET vesquor_pch_test)
        add_library(vesquor_pch_test OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch_core.cpp")
        target_link_libraries(vesquor_pch_test PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets GTest::gtest)
        target_precompile_headers(vesquor_pch_test PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch_test.h")
        vesquor_test_code_options(vesquor_pch_test)
        vesquor_apply_warnings(vesquor_pch_test)
    endif()
    set(${out} vesquor_pch_test PARENT_SCOPE)
endfunction()

# The libraries carry both sanitizers, the test code AddressSanitizer alone: the undefined behaviour
# checks cost the test batches about a fifth of their compile time and guard code that only tests
# run. With VESQUOR_SANITIZE_TEST_CODE off the test code carries none (the binaries still link the
# runtimes, so the product code's checks report), and with VESQUOR_TEST_CODE_DEBUG_INFO off no line
# tables (ProjectOptions.cmake). Used for the test binaries and the libraries only tests link.
function(vesquor_test_code_options target)
    if(VESQUOR_SANITIZE AND VESQUOR_SANITIZE_TEST_CODE)
        target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    elseif(VESQUOR_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
    endif()
    if(VESQUOR_SANITIZE AND NOT VESQUOR_TEST_CODE_DEBUG_INFO)
        target_compile_options(${target} PRIVATE -g0)
    endif()
endfunction()

# The project's shared libraries first on an executable's link line (the sanitizer trees), ahead of
# every outside library. A library built without RTTI can carry, and export, its own vtables of the
# standard templates the project instantiates too: Qt WebEngine Core exports those of
# std::_Sp_counted_ptr_inplace<bool, ...> (std::make_shared<bool>), of <std::atomic<bool>> and of
# std::thread's state for a std::function, among others, with no type information. The process binds
# every use of such a vtable to the first definition in its load order, so a binary that listed Qt
# WebEngine before the project's libraries ran the project's shared_ptr<bool> blocks on Qt's vtable,
# whose dynamic type the undefined-behaviour sanitizer's vptr check cannot read ("invalid vptr").
# With the project's libraries first, the one copy of each such class in the process is the
# project's. Called at the end of the configuration (every link dependency known by then).
function(vesquor_project_libraries_first target)
    set(_found)
    set(_queue ${target})
    while(_queue)
        list(POP_FRONT _queue _current)
        set(_links)
        foreach(_property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(_values ${_current} ${_property})
            if(_values)
                list(APPEND _links ${_values})
            endif()
        endforeach()
        foreach(_link IN LISTS _links)
            if(NOT TARGET ${_link} OR _link IN_LIST _found)
                continue()
            endif()
            get_target_property(_imported ${_link} IMPORTED)
            get_target_property(_type ${_link} TYPE)
            if(NOT _imported AND _type STREQUAL "SHARED_LIBRARY")
                list(APPEND _found ${_link})
                list(APPEND _queue ${_link})
            endif()
        endforeach()
    endwhile()
    set(_files)
    foreach(_library IN LISTS _found)
        list(APPEND _files "$<TARGET_FILE:${_library}>")
    endforeach()
    if(_files)
        target_link_options(${target} BEFORE PRIVATE ${_files})
    endif()
endfunction()

# Schedules vesquor_project_libraries_first for an executable of a tree of shared libraries.
function(vesquor_link_project_libraries_first target)
    if(VESQUOR_SHARED_LIBS)
        # A deferred call reads its arguments when it runs: the target's name goes in as text.
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL vesquor_project_libraries_first [[${target}]])")
    endif()
endfunction()

# The sources of DIR's folders and their subfolders; with FLAT those of the folders alone (a subfolder
# that makes a library of its own).
function(vesquor_add_library target)
    cmake_parse_arguments(ARG "FLAT" "PCH" "DIR;DEPS;PRIVATE_DEPS" ${ARGN})
    set(_glob GLOB_RECURSE)
    if(ARG_FLAT)
        set(_glob GLOB)
    endif()
    set(_sources)
    foreach(_dir IN LISTS ARG_DIR)
        file(${_glob} _found CONFIGURE_DEPENDS
            "${VESQUOR_SRC_ROOT}/${_dir}/*.cpp"
            "${VESQUOR_SRC_ROOT}/${_dir}/*.h")
        list(APPEND _sources ${_found})
    endforeach()
    if(NOT _sources)
        # An area that has no code yet still makes a (empty) library, so that others can link it.
        set(_sources "${PROJECT_SOURCE_DIR}/cmake/pch_core.cpp")
    endif()
    if(VESQUOR_SHARED_LIBS)
        add_library(${target} SHARED ${_sources})
    else()
        add_library(${target} STATIC ${_sources})
    endif()
    target_include_directories(${target} PUBLIC "${VESQUOR_SRC_ROOT}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    vesquor_apply_warnings(${target})
    if(NOT ARG_PCH STREQUAL "none")
        _vesquor_pch_target(_pch)
        target_precompile_headers(${target} REUSE_FROM ${_pch})
    endif()
endfunction()

function(vesquor_add_test area)
    # LIBRARY: the library under test when it is not named like the area (several binaries of one
    # library).
    # The cases of a binary run in one process (the test main gives each case an empty data root,
    # fresh standard defaults and a restarted logger), split over SHARDS processes (default 1) that
    # ctest runs side by side. OWN_PROCESS lists gtest filter patterns of cases that change state no
    # case can undo (a management library, once loaded, stays loaded): each of them gets a ctest
    # entry and a process of its own. TIMEOUT is the limit of one shard (default 900 s, 1800 s with SOGO); a case in
    # its own process has 300 s (900 s with SOGO). FIXTURE names a ctest fixture (FIXTURES_SETUP/FIXTURES_CLEANUP
    # tests) that the binary needs, such as peers started once for the whole run. SOGO: the binary
    # talks to the real ActiveSync server (tests/support/SogoPeer.h), which the "sogo" fixture starts
    # once for the run. PARTS lists gtest filters that each get a ctest entry of their own, the cases
    # no filter names one more (where cases may run side by side only in chosen groups, unlike
    # SHARDS' round robin).
    cmake_parse_arguments(ARG "GUI;WIDGETS;SOGO" "DIR;LIBRARY;TIMEOUT;FIXTURE;SHARDS"
                          "DEPS;LABELS;OWN_PROCESS;PARTS" ${ARGN})
    if(ARG_PARTS AND (ARG_OWN_PROCESS OR ARG_SHARDS))
        message(FATAL_ERROR "vesquor_add_test(${area}): PARTS goes with neither OWN_PROCESS nor SHARDS")
    endif()
    if(NOT ARG_LIBRARY)
        set(ARG_LIBRARY ${area})
    endif()
    if(NOT ARG_DIR)
        set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    if(VESQUOR_TSAN AND NOT area IN_LIST VESQUOR_TSAN_TESTS)
        return()
    endif()
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
    if(NOT _sources)
        return()
    endif()
    set(_exe test_${area})
    add_executable(${_exe} ${_sources})
    if(VESQUOR_TSAN)
        # The tool's settings and the reasoned exceptions of this tree.
        target_sources(${_exe} PRIVATE "${VESQUOR_TESTS_ROOT}/support/TsanSettings.cpp")
    endif()
    if(ARG_GUI OR ARG_WIDGETS)
        # A QGuiApplication in place of the plain application object (text measurement, drawing);
        # with WIDGETS a QApplication (widgets).
        target_sources(${_exe} PRIVATE "${VESQUOR_TESTS_ROOT}/support/GuiApplication.cpp")
        list(APPEND ARG_DEPS Qt6::Gui)
        # Where the screen harness saves screenshots when the run names no folder (ScreenHarness.h).
        target_compile_definitions(${_exe} PRIVATE VESQUOR_TEST_SCREENSHOT_ROOT="${CMAKE_BINARY_DIR}/screenshots")
        if(ARG_WIDGETS)
            target_compile_definitions(${_exe} PRIVATE VESQUOR_TEST_WIDGETS=1)
            list(APPEND ARG_DEPS Qt6::Widgets Qt6::Test)
        endif()
    endif()
    set(_environment "QT_QPA_PLATFORM=offscreen")
    set(_fixtures ${ARG_FIXTURE})
    if(ARG_SOGO)
        target_sources(${_exe} PRIVATE "${VESQUOR_TESTS_ROOT}/support/SogoPeer.cpp")
        target_compile_definitions(${_exe} PRIVATE VESQUOR_SOGO_PEER_DIR="${VESQUOR_TESTS_ROOT}/peers/sogo")
        list(APPEND _fixtures sogo)
        set(_environment "${_environment};VESQUOR_SOGO_SHARED=1")
    endif()
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBRARY} ${ARG_DEPS} vesquor_test_support)
    vesquor_link_project_libraries_first(${_exe})
    vesquor_apply_warnings(${_exe})
    vesquor_test_code_options(${_exe})
    _vesquor_test_pch_target(_pch)
    target_precompile_headers(${_exe} REUSE_FROM ${_pch})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if(ARG_SOGO)
        # The real server's binaries as one group: `ctest -L sogo` runs them and the target
        # real_server_tests builds them (scripts/test.sh runs them while the rest builds).
        list(APPEND ARG_LABELS sogo)
        list(REMOVE_DUPLICATES ARG_LABELS)
        if(NOT TARGET real_server_tests)
            add_custom_target(real_server_tests)
        endif()
        add_dependencies(real_server_tests ${_exe})
    endif()
    if(NOT ARG_TIMEOUT AND ARG_SOGO)
        # The real server's binaries take about three times as long on two cores as on eight.
        set(ARG_TIMEOUT 1800)
    elseif(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 900)
    endif()
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    # No COST: one set here would override the durations ctest records (tests/CMakeLists.txt).
    set(_fixture_property)
    if(_fixtures)
        set(_fixture_property FIXTURES_REQUIRED "${_fixtures}")
    endif()

    set(_shared_args --gtest_brief=1)
    if(ARG_OWN_PROCESS)
        list(JOIN ARG_OWN_PROCESS ":" _own)
        list(APPEND _shared_args "--gtest_filter=-${_own}")
        # gtest_discover_tests would split a list-valued property (ENVIRONMENT, FIXTURES_REQUIRED):
        # a binary with cases of their own has at most one fixture (the "sogo" one of SOGO counts)
        # and one environment entry. The sanitizer options and the offscreen platform live in the
        # test main (TestMain.cpp) for that reason; a SOGO binary's cases get the shared server's
        # entry, so each case runs in its own process against the server the fixture started.
        list(LENGTH _fixtures _count)
        if(_count GREATER 1)
            message(FATAL_ERROR "${_exe}: OWN_PROCESS with several fixtures (SOGO counts as one)")
        endif()
        # One label too, for the same reason: the real server's group, or the binary's first label.
        if(ARG_SOGO)
            set(_own_environment "VESQUOR_SOGO_SHARED=1")
            set(_own_label sogo)
            set(_own_timeout 900) # a diagnostics run as a user makes took about 300 s on two cores
        else()
            set(_own_environment "QT_QPA_PLATFORM=offscreen")
            list(GET ARG_LABELS 0 _own_label)
            set(_own_timeout 300)
        endif()
        gtest_discover_tests(${_exe}
            TEST_FILTER "${_own}"
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES
                LABELS ${_own_label}
                ENVIRONMENT "${_own_environment}"
                TIMEOUT ${_own_timeout}
                ${_fixture_property})
    endif()
    if(ARG_OWN_PROCESS STREQUAL "*")
        return()
    endif()
    if(ARG_PARTS)
        list(JOIN ARG_PARTS ":" _named)
        set(_filters ${ARG_PARTS} "-${_named}")
        list(LENGTH _filters _count)
        math(EXPR _last "${_count} - 1")
        foreach(_part RANGE ${_last})
            list(GET _filters ${_part} _filter)
            add_test(NAME "${_exe}/${_part}" COMMAND ${_exe} ${_shared_args} "--gtest_filter=${_filter}")
            set_tests_properties("${_exe}/${_part}" PROPERTIES
                LABELS "${ARG_LABELS}"
                ENVIRONMENT "${_environment}"
                TIMEOUT ${ARG_TIMEOUT}
                ${_fixture_property})
        endforeach()
        return()
    endif()
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
        if(ARG_SHARDS EQUAL 1)
            set(_name ${_exe})
        else()
            set(_name "${_exe}/${_shard}")
        endif()
        add_test(NAME ${_name} COMMAND ${_exe} ${_shared_args})
        set_tests_properties(${_name} PROPERTIES
            LABELS "${ARG_LABELS}"
            ENVIRONMENT "${_environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_shard}"
            TIMEOUT ${ARG_TIMEOUT}
            ${_fixture_property})
    endforeach()
endfunction()
include(StoreModel)
