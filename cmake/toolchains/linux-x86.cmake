# 32-bit x86 Linux build with the native g++ and Debian's g++-multilib.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 arithmetic instead of the x87 unit: doubles round to 64 bits at every
# step, as on x86-64, so playback gives the same bits on every target.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The machine's own libraries are 64-bit; only the multilib ones may be found.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)
set(FIND_LIBRARY_USE_LIB32_PATHS ON)
