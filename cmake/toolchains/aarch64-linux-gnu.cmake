# Cross-building for Linux arm64 with Debian's g++-aarch64-linux-gnu. The target's programs and
# tests run on this machine under qemu-aarch64 (qemu-user); dynamically linked ones find the
# target's libraries through -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VARNO_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VARNO_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VARNO_TARGET_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNO_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${VARNO_TARGET_TRIPLE})
