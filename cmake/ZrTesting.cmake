# Options the test programs (and GoogleTest, where it is built here) are
# compiled with after the build type's, never the code they test. The Windows
# presets, optimised builds of the product, give -O0: their test programs at
# -O3 took half of each build and test nothing more for it.
set(ZR_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of the test programs alone")

# GoogleTest for every target (ZR_GTEST_FROM_SOURCE, in the top CMakeLists).
if(ZR_GTEST_FROM_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${ZR_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib})
      target_compile_options(${lib} PRIVATE ${ZR_TEST_COMPILE_OPTIONS})
    endif()
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# GoogleTest's header, compiled once for every test program: parsing it and
# the standard headers it includes was a third of each test file's compile.
# It is compiled in a program of its own that has every flag a test program
# has (ours, GoogleTest's, a program's position-independent code), so that
# each test program can reuse it; a flag that differs fails the build
# (-Winvalid-pch under -Werror) rather than slowing it. A build through a
# compiler cache (CMAKE_CXX_COMPILER_LAUNCHER) keeps compiling the header in
# each file: the cache would not keep files that use a precompiled header.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(zr_test_pch_source "${CMAKE_BINARY_DIR}/zr_test_pch/TestPch.cpp")
  file(CONFIGURE OUTPUT "${zr_test_pch_source}"
       CONTENT "// The program that holds the test programs' precompiled header.\n")
  add_executable(zr_test_pch "${zr_test_pch_source}")
  target_link_libraries(zr_test_pch PRIVATE GTest::gtest_main)
  zr_warnings(zr_test_pch)
  target_compile_options(zr_test_pch PRIVATE ${ZR_TEST_COMPILE_OPTIONS})
  target_precompile_headers(zr_test_pch PRIVATE <gtest/gtest.h>)
endif()

# Registers a GoogleTest program with ctest. Where the machine runs the program
# itself (native and 32-bit Linux builds) each test case becomes a ctest test;
# under an emulator (wine) the program runs as a few shards of its cases
# (GoogleTest's own sharding: every case runs in exactly one of them), since
# starting it once per case would cost more than the tests themselves, and one
# process for the whole of the longest program left all cores but one idle.
# Test names are the GoogleTest names alone (NO_PRETTY_VALUES): a parameter's
# bytes would make them change from one build to the next.
set(ZR_EMULATED_TEST_SHARDS 3 CACHE STRING "Shards each test program runs in under an emulator")
function(zr_add_gtest target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    math(EXPR last "${ZR_EMULATED_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(name "${target}")
      if(ZR_EMULATED_TEST_SHARDS GREATER 1)
        math(EXPR number "${shard} + 1")
        set(name "${target}_${number}of${ZR_EMULATED_TEST_SHARDS}")
      endif()
      add_test(NAME ${name} COMMAND ${target} ${ARGN})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "WINEDEBUG=-all;GTEST_TOTAL_SHARDS=${ZR_EMULATED_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES EXTRA_ARGS ${ARGN})
  endif()
endfunction()

# Declares one test program:
#   zr_add_test(NAME SOURCES file... [USES what...] [LINK library...])
# It links the shared test support (tests/support) and GoogleTest's main,
# takes our warnings and is registered with ctest. USES names the programs
# and libraries it runs, each handed to the code as a path and built first:
#   PLUGIN  ZR_PLUGIN_LIBRARY, the plug-in library as the host loads it
#   HOST    ZR_STANDIN_HOST, the stand-in host program
#   PCACHE  PCACHE_EXE, the cache tool
# When one of them is not part of this build the test is left out.
function(zr_add_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES;LINK")
  set(zr_use_PLUGIN ZE_VazarErore ZR_PLUGIN_LIBRARY)
  set(zr_use_HOST standin-host ZR_STANDIN_HOST)
  set(zr_use_PCACHE pcache PCACHE_EXE)
  foreach(use IN LISTS arg_USES)
    if(NOT DEFINED zr_use_${use})
      message(FATAL_ERROR "zr_add_test(${target}): unknown USES ${use}")
    endif()
    list(GET zr_use_${use} 0 used_target)
    if(NOT TARGET ${used_target})
      return()
    endif()
  endforeach()

  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE zr_test_support ${arg_LINK} GTest::gtest_main)
  foreach(use IN LISTS arg_USES)
    list(GET zr_use_${use} 0 used_target)
    list(GET zr_use_${use} 1 definition)
    target_compile_definitions(${target} PRIVATE ${definition}="$<TARGET_FILE:${used_target}>")
    add_dependencies(${target} ${used_target})
  endforeach()
  zr_warnings(${target})
  target_compile_options(${target} PRIVATE ${ZR_TEST_COMPILE_OPTIONS})
  if(TARGET zr_test_pch)
    target_precompile_headers(${target} REUSE_FROM zr_test_pch)
  endif()
  zr_add_gtest(${target})
endfunction()
