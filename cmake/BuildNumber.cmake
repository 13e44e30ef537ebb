# Writes the build number into OUTPUT (a C++ source defining fnd::buildNumberOfThisBuild()), run at
# every build: the number given (GIVEN, CI's own), else the count of commits in the history of the
# source's checked-out commit (SOURCE_DIR), else 0 for sources outside a git checkout. The file is
# rewritten only when the number changes, so an unchanged number rebuilds nothing. RECORD (a text
# file) says what the number was made of, for the tests that compare it: "commit <id>" for the count
# of that commit's history, "given" or "none".
#   cmake -DOUTPUT=... -DRECORD=... -DSOURCE_DIR=... [-DGIVEN=...] -P BuildNumber.cmake
set(_number "${GIVEN}")
set(_made_of "given")
if(_number STREQUAL "")
    find_package(Git QUIET)
    if(GIT_FOUND)
        # The commit first, then the count of that very commit: a commit made between the two reads
        # does not set them apart.
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --verify HEAD
                        OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE _commit_result ERROR_QUIET)
        if(_commit_result EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
            execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-list --count "${_commit}"
                            OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE
                            RESULT_VARIABLE _result ERROR_QUIET)
            if(_result EQUAL 0 AND _count MATCHES "^[0-9]+$")
                set(_number "${_count}")
                set(_made_of "commit ${_commit}")
            endif()
        endif()
    endif()
endif()
if(_number STREQUAL "")
    message(WARNING "No build number given and the source is not a git checkout: the build number is 0")
    set(_number "0")
    set(_made_of "none")
endif()
if(NOT _number MATCHES "^[0-9A-Za-z._-]+$")
    message(FATAL_ERROR "The build number '${_number}' is not made of letters, digits, dots, dashes and underscores")
endif()
if(RECORD)
    set(_record "${_made_of}\n")
    set(_old_record "")
    if(EXISTS "${RECORD}")
        file(READ "${RECORD}" _old_record)
    endif()
    if(NOT _old_record STREQUAL _record)
        file(WRITE "${RECORD}" "${_record}")
    endif()
endif()
set(_text "// Made by cmake/BuildNumber.cmake at each build; not to be edited.\nnamespace fnd {\nconst char* buildNumberOfThisBuild() {\n    return \"${_number}\";\n}\n} // namespace fnd\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" _old)
    if(_old STREQUAL _text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${_text}")
