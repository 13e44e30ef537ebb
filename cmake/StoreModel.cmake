# Entity classes generated from an object-store model file (format: docs/STORE.md).
#
#   vesquor_store_model(<target> MODEL <file.model> PREFIX <include prefix>)
#
# Generates, in the build tree, "<prefix>/_<Entity>.h" for every entity and "<prefix>/<Model>Model.h"
# with its .cpp, adds them to <target> and puts their root on its include path. Editing the model
# file re-runs the configuration (the generated file list may change) and the generator.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VESQUOR_STORE_MODEL_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/store_model_gen.py")

function(vesquor_store_model target)
    cmake_parse_arguments(ARG "" "MODEL;PREFIX" "" ${ARGN})
    get_filename_component(_model "${ARG_MODEL}" ABSOLUTE)
    set(_root "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}")
    set(_out "${_root}/${ARG_PREFIX}")
    execute_process(
        COMMAND "${Python3_EXECUTABLE}" "${VESQUOR_STORE_MODEL_GENERATOR}" --model "${_model}" --out "${_out}"
                --prefix "${ARG_PREFIX}" --list
        OUTPUT_VARIABLE _files OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_VARIABLE _error
        RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "${_error}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_model}" "${VESQUOR_STORE_MODEL_GENERATOR}")
    add_custom_command(
        OUTPUT ${_files}
        COMMAND "${Python3_EXECUTABLE}" "${VESQUOR_STORE_MODEL_GENERATOR}" --model "${_model}" --out "${_out}"
                --prefix "${ARG_PREFIX}"
        DEPENDS "${_model}" "${VESQUOR_STORE_MODEL_GENERATOR}"
        COMMENT "Generating the entity classes of ${ARG_MODEL}"
        VERBATIM)
    target_sources(${target} PRIVATE ${_files})
    target_include_directories(${target} PUBLIC "${_root}")
endfunction()
