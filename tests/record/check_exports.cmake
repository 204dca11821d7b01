# Compares what the plug-in library exports with the names the host looks
# up, as PluginExports.h lists them: all of them on Linux, all but the
# Linux-only ones on Windows. Run as
#   cmake -DTOOL=<nm or objdump> -DFORMAT=<elf or pe> -DLIBRARY=<file> -P check_exports.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/PluginExports.cmake")
if(NOT HEADER)
  set(HEADER "${CMAKE_CURRENT_LIST_DIR}/../../plugin/PluginExports.h")
endif()
zr_exported_names("${HEADER}" "${FORMAT}" expected)

if(FORMAT STREQUAL "elf")
  set(command "${TOOL}" -D --defined-only "${LIBRARY}")
else()
  set(command "${TOOL}" -p "${LIBRARY}")
endif()
execute_process(COMMAND ${command} OUTPUT_VARIABLE table RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TOOL} could not read ${LIBRARY}: ${errors}")
endif()

set(actual)
string(REGEX MATCHALL "[^\n]+" lines "${table}")
if(FORMAT STREQUAL "elf")
  # Each line is "<address> <kind> <name>".
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND actual "${name}")
  endforeach()
else()
  # The export name table: "[   3] Name" lines after its heading.
  set(in_table FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "Ordinal/Name Pointer")
      set(in_table TRUE)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND actual "${CMAKE_MATCH_1}")
    elseif(in_table)
      set(in_table FALSE)
    endif()
  endforeach()
endif()

list(SORT expected)
list(SORT actual)
if(NOT actual STREQUAL expected)
  string(REPLACE ";" "\n  " shown "${actual}")
  string(REPLACE ";" "\n  " wanted "${expected}")
  message(FATAL_ERROR "exported names differ from PluginExports.h; the library exports:\n  ${shown}\n"
                      "and PluginExports.h lists:\n  ${wanted}")
endif()
