# cmake -DPROGRAM=PATH [-DTEST_BUILD=PATH] -P cmake/no_test_hooks.cmake
# Fails when the program PROGRAM holds the name of a setting only the test build reads
# (src/testing/seam.h): the program as shipped reads no test setting. With TEST_BUILD,
# also fails unless that program holds them, so the scan is known to find them.
set(hooks "FBCONVERT_TEST_[A-Z_]+|FBCONVERT_COLLAPSE_WAY")
if(NOT PROGRAM)
  message(FATAL_ERROR "no_test_hooks.cmake: set PROGRAM to the program to scan")
endif()
file(STRINGS "${PROGRAM}" found REGEX "${hooks}")
if(found)
  string(REGEX MATCHALL "${hooks}" names "${found}")
  list(REMOVE_DUPLICATES names)
  message(FATAL_ERROR "${PROGRAM} holds the test settings ${names}")
endif()
if(TEST_BUILD)
  file(STRINGS "${TEST_BUILD}" found REGEX "FBCONVERT_TEST_FAIL")
  if(NOT found)
    message(FATAL_ERROR "${TEST_BUILD} holds no FBCONVERT_TEST_FAIL: the scan finds nothing")
  endif()
endif()
message(STATUS "${PROGRAM}: no test setting")
