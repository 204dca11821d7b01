# Cross build for Windows x86 (32-bit) with Debian's mingw-w64 (posix thread model).
set(ZR_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# SSE2 arithmetic instead of the x87 unit: doubles round to 64 bits at every
# step, as on x86-64, so playback gives the same bits on every target.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
