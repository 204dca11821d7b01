# What a build needs from the machine, found at configure time: a build
# never leaves a test out because a tool or library is missing, and never
# says "100% tests passed" without it. Each build asks for what its parts
# need (zr_require), then zr_meet_requirements finds them all; what is
# missing is installed from the Debian packages of .ci/packages (the list
# .ci/run installs from, read by .ci/install-packages), when the configure
# runs as root and ZR_INSTALL_PREREQUISITES is on, and otherwise the
# configure stops with the one command that installs it.
#
#   zr_require(PROGRAM VAR NAME PACKAGE WHY)  a program, found as VAR
#   zr_require(HEADER VAR NAME PACKAGE WHY)   a header file, VAR its folder
#   zr_require(FILE VAR PATH PACKAGE WHY)     a file at a known place
#   zr_require(NPM FOLDER)                    npm ci done in FOLDER (tests/interop)
#
# A variable that the user set to a path where nothing is stays as it is:
# the configure stops and says so, rather than search past it.

option(ZR_INSTALL_PREREQUISITES
       "Install the Debian packages a build lacks (as root) instead of stopping" ON)

set(ZR_PACKAGE_LIST "${CMAKE_CURRENT_LIST_DIR}/../.ci/packages")
set(ZR_PACKAGE_INSTALLER "${CMAKE_CURRENT_LIST_DIR}/../.ci/install-packages")
cmake_path(NORMAL_PATH ZR_PACKAGE_LIST)
cmake_path(NORMAL_PATH ZR_PACKAGE_INSTALLER)

# The packages of the list, so that no requirement names one that .ci/run
# would not install.
file(STRINGS "${ZR_PACKAGE_LIST}" zr_package_lines REGEX "^[^# ]")
set(ZR_KNOWN_PACKAGES "")
foreach(line IN LISTS zr_package_lines)
  string(REGEX MATCH "^[^ ]+" package "${line}")
  list(APPEND ZR_KNOWN_PACKAGES "${package}")
endforeach()

# A requirement's fields are kept apart by a character no path or sentence
# holds.
string(ASCII 31 ZR_FIELD_SEPARATOR)

function(zr_require kind)
  if(kind STREQUAL "NPM")
    set_property(GLOBAL APPEND PROPERTY ZR_NPM_FOLDERS "${ARGV1}")
    return()
  endif()
  if(NOT ARGC EQUAL 5 OR NOT kind MATCHES "^(PROGRAM|HEADER|FILE)$")
    message(FATAL_ERROR "zr_require(${ARGV}): KIND VAR NAME PACKAGE WHY")
  endif()
  if(NOT ARGV3 IN_LIST ZR_KNOWN_PACKAGES)
    message(FATAL_ERROR "zr_require: ${ARGV3} is not in ${ZR_PACKAGE_LIST}")
  endif()
  string(JOIN "${ZR_FIELD_SEPARATOR}" entry ${ARGV})
  set_property(GLOBAL APPEND PROPERTY ZR_REQUIREMENTS "${entry}")
endfunction()

# Whether a requirement is met now, searching where its variable has no
# value yet; `given` is true when the variable holds a path where nothing is.
function(zr_requirement_met entry met_out given_out)
  string(REPLACE "${ZR_FIELD_SEPARATOR}" ";" fields "${entry}")
  list(GET fields 0 kind)
  list(GET fields 1 var)
  list(GET fields 2 name)
  if(kind STREQUAL "PROGRAM")
    find_program(${var} ${name})
    set(path "${${var}}")
  elseif(kind STREQUAL "HEADER")
    # The machine's own headers, for cross builds too: the tools copy the
    # header libraries they take from here into their build folder.
    find_path(${var} ${name} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
    set(path "${${var}}/${name}")
  else()
    set(${var} "${name}")
    set(path "${name}")
  endif()
  set(met FALSE)
  set(given FALSE)
  if(${var} AND EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    set(met TRUE)
  elseif(${var})
    set(given TRUE)
  endif()
  set(${met_out} ${met} PARENT_SCOPE)
  set(${given_out} ${given} PARENT_SCOPE)
endfunction()

# The requirements not met now, as "PACKAGE|what" items, and the packages
# that install them.
function(zr_unmet missing_out packages_out)
  get_property(entries GLOBAL PROPERTY ZR_REQUIREMENTS)
  set(missing "")
  set(packages "")
  foreach(entry IN LISTS entries)
    zr_requirement_met("${entry}" met given)
    if(met)
      continue()
    endif()
    string(REPLACE "${ZR_FIELD_SEPARATOR}" ";" fields "${entry}")
    list(GET fields 1 var)
    list(GET fields 2 name)
    list(GET fields 3 package)
    list(GET fields 4 why)
    set(what "${name} (${why})")
    if(given)
      set(what "${what}: ${var} is ${${var}}, where there is nothing")
    endif()
    list(APPEND missing "${what}")
    list(APPEND packages "${package}")
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set(${missing_out} "${missing}" PARENT_SCOPE)
  set(${packages_out} "${packages}" PARENT_SCOPE)
endfunction()

function(zr_stop_for missing command)
  list(JOIN missing "\n  " lines)
  message(FATAL_ERROR "This build needs what the machine lacks:\n  ${lines}\n"
                      "The command that installs it:\n  ${command}\n")
endfunction()

# Whether a folder's npm packages were installed from its lock file as it is
# now: npm keeps a copy of the lock it installed.
function(zr_npm_installed folder installed_out)
  set(copy "${folder}/node_modules/.package-lock.json")
  set(installed FALSE)
  if(EXISTS "${copy}" AND NOT "${folder}/package-lock.json" IS_NEWER_THAN "${copy}")
    set(installed TRUE)
  endif()
  set(${installed_out} ${installed} PARENT_SCOPE)
endfunction()

# npm ci in every folder asked for whose packages are not installed.
function(zr_meet_npm_requirements)
  get_property(folders GLOBAL PROPERTY ZR_NPM_FOLDERS)
  foreach(folder IN LISTS folders)
    zr_npm_installed("${folder}" installed)
    if(installed)
      continue()
    endif()
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE shown)
    set(command "(cd ${shown} && npm ci)")
    if(NOT ZR_INSTALL_PREREQUISITES)
      zr_stop_for("the npm packages of ${shown} (the independent readers the interop tests run)"
                  "${command}")
    endif()
    message(STATUS "Installing the npm packages of ${shown} from its lock file")
    execute_process(COMMAND "${ZR_NPM}" ci --no-audit --no-fund --loglevel=error
                    WORKING_DIRECTORY "${folder}" RESULT_VARIABLE failed)
    if(failed)
      zr_stop_for("the npm packages of ${shown}: npm ci failed" "${command}")
    endif()
  endforeach()
endfunction()

# Finds every requirement, installs what is missing where it can, and stops
# with the install command where it cannot.
function(zr_meet_requirements)
  # npm itself is needed only where a folder's packages are to be installed.
  get_property(folders GLOBAL PROPERTY ZR_NPM_FOLDERS)
  foreach(folder IN LISTS folders)
    zr_npm_installed("${folder}" installed)
    if(NOT installed)
      zr_require(PROGRAM ZR_NPM npm npm "installs the interop tests' readers from their lock files")
      break()
    endif()
  endforeach()
  zr_unmet(missing packages)
  if(missing AND ZR_INSTALL_PREREQUISITES)
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(user STREQUAL "0")
      message(STATUS "Installing ${packages}, which this build needs")
      execute_process(COMMAND bash "${ZR_PACKAGE_INSTALLER}" ${packages})
      zr_unmet(missing packages)
    endif()
  endif()
  if(missing)
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(sudo "")
    if(NOT user STREQUAL "0")
      set(sudo "sudo ")
    endif()
    # A package of another architecture (wine32:i386) needs it known first.
    set(command "")
    foreach(package IN LISTS packages)
      if(package MATCHES ":(.+)$")
        set(command "${command}${sudo}dpkg --add-architecture ${CMAKE_MATCH_1} && ")
      endif()
    endforeach()
    if(command)
      set(command "${command}${sudo}apt-get update && ")
    endif()
    list(JOIN packages " " names)
    zr_stop_for("${missing}" "${command}${sudo}apt-get install -y --no-install-recommends ${names}")
  endif()
  zr_meet_npm_requirements()
endfunction()

# Before project(), which looks for them: the build program, and (unless a
# toolchain file names it) the compiler, with the runtimes of the sanitizers
# its flags ask for.
function(zr_meet_build_tool_requirements)
  if(CMAKE_GENERATOR STREQUAL "Ninja")
    zr_require(PROGRAM CMAKE_MAKE_PROGRAM ninja ninja-build "builds every preset")
  endif()
  if(CMAKE_TOOLCHAIN_FILE)
    zr_meet_requirements()
    return()
  endif()
  set(compiler c++)
  if(CMAKE_CXX_COMPILER)
    set(compiler "${CMAKE_CXX_COMPILER}")
  endif()
  set(package g++)
  if(compiler MATCHES "clang")
    set(package clang)
  endif()
  zr_require(PROGRAM ZR_CXX_COMPILER_FOUND "${compiler}" ${package} "compiles the build")
  zr_meet_requirements()
  # Which runtime files the compiler takes for these flags, once it is there.
  set(runtimes "")
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    list(APPEND runtimes asan)
  endif()
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*fuzzer")
    list(APPEND runtimes fuzzer)
  endif()
  if(NOT package STREQUAL "clang" OR NOT runtimes)
    return()
  endif()
  execute_process(COMMAND uname -m OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(runtime IN LISTS runtimes)
    set(file "libclang_rt.${runtime}-${machine}.a")
    execute_process(COMMAND "${ZR_CXX_COMPILER_FOUND}" -print-file-name=${file}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The name alone comes back when the compiler has no such file.
    if(path STREQUAL file)
      set(path "/the runtime ${file} of ${compiler}")
    endif()
    zr_require(FILE ZR_RUNTIME_${runtime} "${path}" libclang-rt-14-dev
               "the ${runtime} runtime of ${compiler}")
  endforeach()
  zr_meet_requirements()
endfunction()

# After project(): what the parts of this build need, and so what it would
# otherwise leave out.
function(zr_meet_part_requirements)
  set(linux FALSE)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(linux TRUE)
  endif()
  if(ZR_BUILD_TOOLS OR ZR_BUILD_FUZZ)
    zr_require(HEADER ZR_TINYGLTF_INCLUDE_DIR tiny_gltf.h libtinygltf-dev
               "pcache reads and writes glTF with it")
    zr_require(HEADER ZR_NLOHMANN_INCLUDE_DIR nlohmann/json.hpp nlohmann-json3-dev
               "the glTF library's JSON")
  endif()
  if(ZR_BUILD_BENCH)
    zr_require(HEADER ZR_BENCHMARK_INCLUDE_DIR benchmark/benchmark.h libbenchmark-dev
               "the benchmark suite")
  endif()
  if(NOT ZR_BUILD_TESTS)
    zr_meet_requirements()
    return()
  endif()
  if(ZR_GTEST_FROM_SOURCE)
    zr_require(FILE ZR_GTEST_SOURCES "${ZR_GTEST_SOURCE_DIR}/CMakeLists.txt" googletest
               "GoogleTest's sources, built for this target")
  else()
    zr_require(HEADER ZR_GTEST_INCLUDE_DIR gtest/gtest.h libgtest-dev "the test programs")
    zr_require(HEADER ZR_GMOCK_INCLUDE_DIR gmock/gmock.h libgmock-dev
               "the test programs' matchers")
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    zr_require(FILE ZR_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}" ${ZR_EMULATOR_PACKAGE}
               "runs this target's tests")
  endif()
  if(linux)
    zr_require(PROGRAM CMAKE_NM nm binutils "lists what the plug-in library exports")
  endif()
  if(linux AND ZR_BUILD_TOOLS)
    zr_require(PROGRAM ZR_NODE node nodejs "runs the independent glTF and USD readers")
    zr_require(NPM "${PROJECT_SOURCE_DIR}/tests/interop")
    zr_require(NPM "${PROJECT_SOURCE_DIR}/tests/interop/openusd")
  endif()
  # The browser tests run on the machine's own build, with its browser and
  # its libpng.
  if(linux AND ZR_BUILD_TOOLS AND NOT CMAKE_CROSSCOMPILING)
    zr_require(PROGRAM ZR_CHROMIUM chromium chromium
               "renders pcache's charts and previews in the browser tests")
    zr_require(HEADER ZR_PNG_INCLUDE_DIR png.h libpng-dev "reads the previews' screenshots back")
  endif()
  # Leaks, where no sanitizer looks for them; valgrind needs the 32-bit C
  # library's debug symbols on x86, which a 64-bit machine does not carry.
  if(linux AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    zr_require(PROGRAM ZR_VALGRIND valgrind valgrind "the leak test of operator instances")
  endif()
  zr_meet_requirements()
endfunction()
