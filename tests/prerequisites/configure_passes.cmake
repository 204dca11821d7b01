# Configures the project in SCRATCH with SETTINGS (VAR=VALUE, comma
# separated; @MISSING@ is a folder where nothing is) and installing turned
# off, and passes when the configure succeeds: a build that does not use
# what was hidden does not ask for it.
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
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the configure stopped with ${SETTINGS}:\n${out}${err}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
