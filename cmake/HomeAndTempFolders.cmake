# Makes the home and the temporary folder that ctest gave the tests of this run
# (see TestGuard.cmake.in); every test of the run needs them, and the last one,
# Tests.NothingInHomeOrTemp, checks and removes them.
foreach(_folder "$ENV{HOME}" "$ENV{TMPDIR}")
  if(NOT _folder MATCHES "/test-guard/[0-9a-z]+/(home|tmp)$")
    message(FATAL_ERROR "not run by ctest with the run's own folders: ${_folder}")
  endif()
  file(MAKE_DIRECTORY "${_folder}")
endforeach()
message("the tests' home is $ENV{HOME}, their temporary folder $ENV{TMPDIR}")
