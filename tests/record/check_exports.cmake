# Compares the plug-in library's dynamic symbol table with the names the host
# looks up. Run as: cmake -DNM=<nm> -DLIBRARY=<file> -P check_exports.cmake
set(expected
  ApplyZE_VazarErore ApplyZE_VazarErore_Menu_Init
  RecordPointCache_Execute RecordPointCache_Init RecordPointCache_Reload
  RecordPointCache_Term RecordPointCache_Unload
  XSILoadPlugin XSIUnloadPlugin
  ZE_VazarErore_Define ZE_VazarErore_DefineLayout ZE_VazarErore_Init
  ZE_VazarErore_Term ZE_VazarErore_Update)

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE table RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}: ${errors}")
endif()

# Each line is "<address> <kind> <name>"; keep the names.
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(actual)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND actual "${name}")
endforeach()
list(SORT expected)
list(SORT actual)
if(NOT actual STREQUAL expected)
  string(REPLACE ";" "\n  " shown "${actual}")
  message(FATAL_ERROR "exported names differ from the host's list; the library exports:\n  ${shown}")
endif()
