# QUORVEL_TEST_SUBSET names test files without their "Tests.cpp" ending. A name with no such file
# is an error, so a renamed or mistyped test never drops out of a run unnoticed. Run as a script,
#   cmake -DQUORVEL_TEST_DIR=tests -DQUORVEL_TEST_SUBSET="A;B" -P cmake/QuorvelTestSubset.cmake
# it checks the names alone.
function(quorvel_check_test_subset test_dir subset)
    set(unknown "")
    foreach(stem IN LISTS subset)
        if(NOT EXISTS "${test_dir}/${stem}Tests.cpp")
            list(APPEND unknown "${stem}")
        endif()
    endforeach()
    if(unknown)
        list(JOIN unknown ", " names)
        message(FATAL_ERROR "QUORVEL_TEST_SUBSET names no test file for: ${names} (looked for NAMETests.cpp in ${test_dir})")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    quorvel_check_test_subset("${QUORVEL_TEST_DIR}" "${QUORVEL_TEST_SUBSET}")
endif()
