# Configures the project in SCRATCH with SETTINGS (VAR=VALUE, comma
# separated; @MISSING@ is a folder where nothing is) and installing turned
# off. With EXPECTED, the command that installs what was hidden, it passes
# when the configure stops at once and says it; without, when the configure
# succeeds: a build that does not use what was hidden does not ask for it.
file(REMOVE_RECURSE "${SCRATCH}")
set(missing "${SCRATCH}/nothing-here")
string(REPLACE "@MISSING@" "${missing}" settings "${SETTINGS}")
string(REPLACE "," ";" settings "${settings}")
set(definitions -DZR_INSTALL_PREREQUISITES=OFF)
foreach(setting IN LISTS settings)
  list(APPEND definitions "-D${setting}")
endforeach()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${SCRATCH}/build" -G Ninja ${definitions}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
if(NOT DEFINED EXPECTED OR EXPECTED STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the configure stopped with ${SETTINGS}:\n${said}")
  endif()
  file(REMOVE_RECURSE "${SCRATCH}")
  return()
endif()
# The command stands on a line of its own, as CMake indents a message.
if(result EQUAL 0)
  message(FATAL_ERROR "the configure passed with ${SETTINGS}:\n${said}")
endif()
string(FIND "${said}" "The command that installs it:\n\n    ${EXPECTED}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the configure did not say \"${EXPECTED}\":\n${said}")
endif()
# It stopped before the build's parts were read: no test was left out
# on the way.
if(EXISTS "${SCRATCH}/build/build.ninja")
  message(FATAL_ERROR "the configure wrote a build")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
