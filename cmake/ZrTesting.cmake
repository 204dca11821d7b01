# GoogleTest for every target. Native builds use the machine's libraries; the
# 32-bit and Windows builds compile it from the sources Debian installs.
option(ZR_GTEST_FROM_SOURCE "Build GoogleTest from /usr/src/googletest" OFF)
set(ZR_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")

if(ZR_GTEST_FROM_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${ZR_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Registers a GoogleTest program with ctest. Where the machine runs the program
# itself (native and 32-bit Linux builds) each test case becomes a ctest test;
# under an emulator (wine) the program runs once as a whole, since starting it
# once per case would cost more than the tests themselves.
function(zr_add_gtest target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${target} COMMAND ${target} ${ARGN})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "WINEDEBUG=-all")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 EXTRA_ARGS ${ARGN})
  endif()
endfunction()
