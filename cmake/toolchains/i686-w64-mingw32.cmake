# Cross-building for Windows x86 (32-bit) with Debian's MinGW-w64 (g++-mingw-w64-i686), the
# system's own platform: a 32-bit console program, in which every address lies below 4 GiB. The
# posix-threads variant of the compiler, as for Windows x64 (x86_64-w64-mingw32.cmake). The
# arithmetic is SSE2's (-msse2 -mfpmath=sse), so that every double operation rounds once to 64
# bits as on x86-64 and gives the same bytes; the x87 unit still does what only it can (the
# control word's step, the long double of the C library). The programs and tests run on this
# machine under wine32 (/usr/lib/wine/wine; Debian's wine32:i386).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VARNO_TARGET_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNO_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNO_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNO_TARGET_TRIPLE}-windres)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${VARNO_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine32 runs the tests (WINEPREFIX and WINEDEBUG=-all come from `make test-windows32`).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
