# Lists the tests of the build as a person does (ctest -N) and fails when that
# left a folder of its own under test-guard/: a listing runs no test, so it makes
# no home or temporary folder for one.
#   cmake -DCTEST=... -DBUILD=... -P ListingMakesNoFolders.cmake
file(GLOB _before LIST_DIRECTORIES true "${BUILD}/test-guard/*")
execute_process(COMMAND ${CTEST} --test-dir ${BUILD} -N RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                TIMEOUT 300)
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "Total Tests: [1-9]")
  message(FATAL_ERROR "ctest -N exited ${_rc}:\n${_out}${_err}")
endif()
file(GLOB _after LIST_DIRECTORIES true "${BUILD}/test-guard/*")
list(REMOVE_ITEM _after ${_before})
if(_after)
  list(JOIN _after "\n  " _named)
  message(FATAL_ERROR "ctest -N left these:\n  ${_named}")
endif()
message("ctest -N left nothing in ${BUILD}/test-guard")
