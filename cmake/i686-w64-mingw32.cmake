# Cross-builds the 32-bit Windows console program with Debian's MinGW-w64.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
#         -DKIRTRAN_TESTS=OFF
#
# The -posix thread variant: the writer thread needs std::thread and
# std::mutex, which the -win32 variant lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KIRTRAN_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KIRTRAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIRTRAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KIRTRAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KIRTRAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every processor that runs a current Windows has SSE2.  Windows only
# promises a 4-byte aligned stack to threads and callbacks it starts, so
# functions that keep vectors on the stack align it themselves.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
