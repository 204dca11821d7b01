# Cross build for Windows x64 with Debian's mingw-w64 (posix thread model);
# its programs run here under wine.
set(ZR_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
set(ZR_EMULATOR_PACKAGE wine64)
