# Building for WebAssembly with Debian's emscripten (em++, its own clang and libc++, musl as the C
# library). The programs are JavaScript files with their WebAssembly inside (bin/zeltra.js), run as
# `node bin/zeltra.js ARGS...`; the tests run under node too. Emscripten's optimiser needs the
# acorn parser, which Debian keeps in /usr/share/nodejs (NODE_PATH, which the Makefile sets).
set(VARNO_TARGET_TRIPLE wasm32-emscripten)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# C++ exceptions are emscripten's (-fexceptions: thrown and caught through JavaScript), in every
# object and every link, GoogleTest's too. WebAssembly's own exception handling
# (-fwasm-exceptions) is faster and smaller, but in this emscripten it loses the exception in
# flight when a destructor that an unwind runs throws and catches one of its own, as the runtime's
# nested unwinds do: the nested-unwind tests then crash in the C++ library's personality routine,
# depending on where the environment's strings shift the heap.
set(CMAKE_CXX_FLAGS_INIT -fexceptions)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fexceptions)
