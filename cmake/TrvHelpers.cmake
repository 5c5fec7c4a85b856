# Shared build helpers. Components list their sources by folder, so that adding a
# file needs no edit of a CMake list.

# trv_glob_sources(<var> <dir>): the .cpp files directly in <dir>.
function(trv_glob_sources var dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${var} ${_srcs} PARENT_SCOPE)
endfunction()

# trv_test_compile_options(<target>): the options of the test programs' own sources.
# The donor of their shared precompiled header takes them too: a precompiled header
# serves only a compile with the options it was made with.
function(trv_test_compile_options target)
  # The code under test is optimised in its own libraries; optimising the test
  # programs' own sources (mostly the test framework's expanded macros) would
  # double the time it takes to build them and gain nothing. Their debug
  # information is line tables only, which is what a failure's stack needs.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0> -g1)
  # A unity build compiles each test source as if included, so gcc takes every
  # fixture of an anonymous namespace for one a header hides; the test framework's
  # assertions are built to stand alone after an `if`; and the tests' tables name
  # the leading members of a row and leave the rest to their defaults on purpose.
  # None of these warnings says anything of the tests' own code.
  target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-dangling-else)
  endif()
  if(TRV_FUZZ)
    # In the instrumented build the tests' own sources keep the sanitizers but need
    # neither the optimisation nor the fuzzer's coverage the libraries get.
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# trv_unity_library(<target> [ALONE <sources...>]): compile a library's sources
# twelve at a time as one unit. Most of a source's compile is the headers it shares
# with its neighbours, so a big library builds in a good part less time. The few
# sources that cannot share a unit (a file-local name another source uses too) are
# listed as ALONE, by their path.
function(trv_unity_library target)
  cmake_parse_arguments(U "" "" "ALONE" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  if(U_ALONE)
    set_source_files_properties(${U_ALONE} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The test framework's headers (GoogleTest, GoogleMock) as one precompiled header
# that every test program takes, made once rather than once a program: a compile of
# them takes as long as a few test sources. Made by an object library of one empty
# source, compiled as the test programs' own sources are (position-independent as
# an executable, not as a library).
function(trv_test_pch_donor)
  set(_src ${CMAKE_BINARY_DIR}/TestFrameworkHeaders.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT "// The donor of the test programs' precompiled header.\n")
  add_library(trv_test_pch OBJECT ${_src})
  set_target_properties(trv_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(trv_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_link_libraries(trv_test_pch PRIVATE GTest::gtest GTest::gmock)
  trv_test_compile_options(trv_test_pch)
  target_precompile_headers(trv_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# trv_add_test_dir(<name> <dir> [SANITIZER_SHARDS n] LIBS <libs...> [ALONE <sources...>]
#                  [NORMAL_BUILD_ONLY <patterns...>]): one GoogleTest program made of every
# .cpp in <dir>, registered with CTest case by case (in the sanitizer build, as one
# CTest case). Tests run with <dir>/.. as their working folder's parent known through
# TRV_TEST_SOURCE_DIR. Every source of the program takes the test framework's
# precompiled header first. The tests NORMAL_BUILD_ONLY names (GoogleTest filter
# patterns, such as `*RunTest.*`) run in the normal build and are left out of the
# sanitizer build's run: those whose cost there is in programs they start, whose
# code the sanitizer build checks through the program's other tests.
function(trv_add_test_dir name dir)
  if(NOT TRV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "SANITIZER_SHARDS" "LIBS;ALONE;NORMAL_BUILD_ONLY" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock pthread)
  target_compile_definitions(${name} PRIVATE TRV_TEST_SOURCE_DIR="${dir}" TRV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  # The damage sweep every reader's tests share.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testing)
  trv_test_compile_options(${name})
  # The test framework's headers, compiled once for every test program.
  target_precompile_headers(${name} REUSE_FROM trv_test_pch)
  # Most of a test source's compile is the headers it shares with its neighbours, so
  # the sources of a program are compiled sixteen at a time as one; the few that cannot
  # share a unit with others (a helper of the same name, the X headers' macros) are
  # listed as ALONE.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  foreach(_alone ${T_ALONE})
    set_source_files_properties(${dir}/${_alone} TARGET_DIRECTORY ${name}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(TRV_SANITIZE)
    # Under the sanitizers a test program takes most of a second to start, longer
    # than most of its tests take to run: each program runs all its tests at once,
    # or, for the few programs whose tests take minutes there, in SANITIZER_SHARDS
    # parts that run side by side. Those parts start first (they are the long ones),
    # then the other programs, larger first, a program's number of sources standing
    # for its cost.
    list(LENGTH _srcs _cost)
    set(_env "")
    if(T_NORMAL_BUILD_ONLY)
      list(JOIN T_NORMAL_BUILD_ONLY ":" _skip)
      set(_env "GTEST_FILTER=-${_skip}")
    endif()
    if(NOT T_SANITIZER_SHARDS OR T_SANITIZER_SHARDS LESS 2)
      add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name} PROPERTIES TIMEOUT 1800 COST ${_cost} ENVIRONMENT "${_env}")
    else()
      math(EXPR _last "${T_SANITIZER_SHARDS} - 1")
      set(_cost 1000)
      foreach(_i RANGE ${_last})
        add_test(NAME ${name}.${_i} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${name}.${_i} PROPERTIES TIMEOUT 1800 COST ${_cost}
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SANITIZER_SHARDS};GTEST_SHARD_INDEX=${_i};${_env}")
      endforeach()
    endif()
    cmake_language(DEFER CALL trv_guard_tests)
  else()
    # A parameterised test is named by its instance's name alone: a value printed
    # as its bytes would put addresses, different at each run, into the name.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED TestGuard)
  endif()
endfunction()

# trv_guard_tests(): every test of the current folder so far runs before the
# check that the tests left nothing in their home or temporary folder
# (Tests.NothingInHomeOrTemp). Called, deferred, by each folder that adds tests of
# its own.
function(trv_guard_tests)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM _tests Tests.HomeAndTempFolders Tests.NothingInHomeOrTemp)
  if(_tests)
    set_tests_properties(${_tests} PROPERTIES FIXTURES_REQUIRED TestGuard)
  endif()
endfunction()

# trv_add_fuzzer(<name> <source> LIBS <libs...>): a libFuzzer target, built only with
# TRV_FUZZ and then by the target "fuzzers" (or by its own name), not by a plain build.
# Its bounded run is a test of the instrumented build, Fuzz.<name>, labelled "fuzz":
# the runs take the cores the sanitizer tests leave, cheapest last, so that the
# cores stay busy to the end of the stage.
function(trv_add_fuzzer name src)
  if(NOT TRV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} EXCLUDE_FROM_ALL ${src})
  add_dependencies(fuzzers fuzz_${name})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  if(TRV_TESTS)
    add_test(NAME Fuzz.${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/FuzzRun.sh $<TARGET_FILE:fuzz_${name}> ${CMAKE_BINARY_DIR})
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz COST 0.5 TIMEOUT 3600 FIXTURES_REQUIRED TestGuard)
  endif()
endfunction()

# trv_add_bench(<name> <sources...> LIBS <libs...>): a Google Benchmark program.
function(trv_add_bench name)
  if(NOT TRV_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(bench_${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

include(GoogleTest OPTIONAL)

# trv_add_fuzz_dir(<prefix> <dir> LIBS <libs...>): every .cpp in <dir> is one fuzzer,
# named fuzz_<prefix>_<file>.
function(trv_add_fuzz_dir prefix dir)
  if(NOT TRV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(_src ${_srcs})
    get_filename_component(_base ${_src} NAME_WE)
    trv_add_fuzzer(${prefix}_${_base} ${_src} LIBS ${F_LIBS})
  endforeach()
endfunction()

# trv_program_test_timeout(<test> <seconds> [properties...]): the timeout of a test
# that runs the project's programs from a script, <seconds> in the normal build.
# Under the sanitizers every start of a program costs most of a second and its work
# several times more, so there the timeout is six times as long (at most the test
# programs' 1800 s): a test keeps the same margin, ten times what it takes alone on
# one core, against a loaded machine in either build.
function(trv_program_test_timeout test seconds)
  if(TRV_SANITIZE)
    math(EXPR seconds "${seconds} * 6")
    if(seconds GREATER 1800)
      set(seconds 1800)
    endif()
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds} ${ARGN})
endfunction()
