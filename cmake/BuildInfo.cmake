# Writes OUTPUT, a header that says what a build was made from: the
# project's VERSION and, where SOURCE is a git checkout with git at hand,
# its commit (git describe: the nearest tag, the commits since and the
# commit's name, "-dirty" for uncommitted changes). Run at every build; the
# header is rewritten only when what it says changes, so that nothing is
# compiled again for nothing:
#   cmake -DSOURCE=DIR -DVERSION=2.0 -DOUTPUT=BuildInfo.h -P BuildInfo.cmake
set(built_from "")
find_program(git_program git)
if(git_program AND EXISTS "${SOURCE}/.git")
  execute_process(
    COMMAND "${git_program}" -C "${SOURCE}" describe --always --dirty --abbrev=12
    RESULT_VARIABLE failed OUTPUT_VARIABLE described ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed AND described MATCHES "^[-A-Za-z0-9._/]+$")
    set(built_from "${described}")
  endif()
endif()
set(text "// Written by cmake/BuildInfo.cmake at build time.\n#pragma once\n"
         "#define ZR_VERSION \"${VERSION}\"\n#define ZR_BUILT_FROM \"${built_from}\"\n")
string(JOIN "" text ${text})
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
