# Writes the build number into OUTPUT (a C++ source defining fnd::buildNumberOfThisBuild()), run at
# every build: the number given (GIVEN, CI's own), else the count of commits in the history of the
# source's checked-out commit (SOURCE_DIR), else 0 for sources outside a git checkout. The file is
# rewritten only when the number changes, so an unchanged number rebuilds nothing.
#   cmake -DOUTPUT=... -DSOURCE_DIR=... [-DGIVEN=...] -P BuildNumber.cmake
set(_number "${GIVEN}")
if(_number STREQUAL "")
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-list --count HEAD
                        OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE _result ERROR_QUIET)
        if(_result EQUAL 0 AND _count MATCHES "^[0-9]+$")
            set(_number "${_count}")
        endif()
    endif()
endif()
if(_number STREQUAL "")
    message(WARNING "No build number given and the source is not a git checkout: the build number is 0")
    set(_number "0")
endif()
if(NOT _number MATCHES "^[0-9A-Za-z._-]+$")
    message(FATAL_ERROR "The build number '${_number}' is not made of letters, digits, dots, dashes and underscores")
endif()
set(_text "// Made by cmake/BuildNumber.cmake at each build; not to be edited.\nnamespace fnd {\nconst char* buildNumberOfThisBuild() {\n    return \"${_number}\";\n}\n} // namespace fnd\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" _old)
    if(_old STREQUAL _text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${_text}")
