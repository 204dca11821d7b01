# Cross build for Windows x86 (32-bit) with Debian's mingw-w64 (posix thread model).
set(ZR_MINGW_ARCH i686)
# 32-bit mingw unwinds with DWARF tables that each module's own static libgcc
# registers for itself: an exception thrown in the stand-in SDK's DLL could
# not reach its handler in the host program. The host and the SDK share the
# libgcc DLL instead; the plug-in, which lets no exception out, stays static.
set(ZR_MINGW_SHARED_UNWINDER ON)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# SSE2 arithmetic instead of the x87 unit: doubles round to 64 bits at every
# step, as on x86-64, so playback gives the same bits on every target.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# Its programs run here under Debian's 32-bit wine (wine32:i386), in a prefix
# that 64-bit wine made with the 32-bit side present (see .ci/cross).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
set(ZR_EMULATOR_PACKAGE wine32:i386)
