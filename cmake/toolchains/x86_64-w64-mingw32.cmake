# Cross-building for Windows x64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64). The posix-threads
# variant of the compiler: its C++ runtime has std::mutex and std::thread (the win32-threads
# variant of GCC 12 has neither), and with -static its winpthreads and thread_local support link
# into the program, so that a program is one .exe with no DLL besides the system's. The programs
# and tests run on this machine under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARNO_TARGET_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNO_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNO_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNO_TARGET_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNO_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine64 runs the tests (WINEPREFIX and WINEDEBUG=-all come from `make test-windows`).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
