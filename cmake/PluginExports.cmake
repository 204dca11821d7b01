# The names the plug-in library exports, read from their one list: the
# ZR_EXPORT declarations of plugin/PluginExports.h. The version script of the
# Linux build and the export check of the tests are both made from it.
#
#   zr_exported_names(HEADER FORMAT OUT)  FORMAT elf (Linux) or pe (Windows)
function(zr_exported_names header format out)
  file(STRINGS "${header}" declarations REGEX "^ZR_EXPORT")
  set(names)
  foreach(declaration IN LISTS declarations)
    if(NOT declaration MATCHES "^(ZR_EXPORT[A-Z_]*) .* ([A-Za-z_][A-Za-z0-9_]*)\\(")
      message(FATAL_ERROR "${header}: cannot read the exported name in: ${declaration}")
    endif()
    # ZR_EXPORT_LINUX_ONLY: compiled everywhere, exported by the Linux build.
    if(CMAKE_MATCH_1 STREQUAL "ZR_EXPORT" OR format STREQUAL "elf")
      list(APPEND names "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${header} declares no exported name")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
