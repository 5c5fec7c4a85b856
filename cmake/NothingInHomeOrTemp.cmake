# Fails when anything is left in the home or the temporary folder that ctest gave
# the tests of this run (see TestGuard.cmake.in), naming what; removes both when
# they are empty. A test that failed keeps its own temporary folder, which is named
# here too.
set(_home "$ENV{HOME}")
set(_tmp "$ENV{TMPDIR}")
foreach(_folder _home _tmp)
  if(NOT ${_folder} MATCHES "/test-guard/[0-9a-z]+/(home|tmp)$")
    message(FATAL_ERROR "not run by ctest with the run's own folders: ${${_folder}}")
  endif()
endforeach()
file(GLOB_RECURSE _left LIST_DIRECTORIES true "${_home}/*" "${_home}/.*" "${_tmp}/*" "${_tmp}/.*")
if(_left)
  list(JOIN _left "\n  " _named)
  message(FATAL_ERROR "the tests left these in their home or temporary folder:\n  ${_named}")
endif()
get_filename_component(_run "${_home}" DIRECTORY)
file(REMOVE_RECURSE "${_run}")
message("nothing was left in ${_home} or ${_tmp}")
