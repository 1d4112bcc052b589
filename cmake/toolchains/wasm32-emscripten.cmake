# Building for WebAssembly with Debian's emscripten (em++, its own clang and libc++, musl as the C
# library). The programs are JavaScript files with their WebAssembly inside (bin/zeltra.js), run as
# `node bin/zeltra.js ARGS...`; the tests run under node too. Emscripten's optimiser needs the
# acorn parser, which Debian keeps in /usr/share/nodejs (NODE_PATH, which the Makefile sets).
set(VARNO_TARGET_TRIPLE wasm32-emscripten)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# C++ exceptions are WebAssembly's own (its exception handling, which node 17 on and the browsers
# since 2022 run), in every object and every link, GoogleTest's too: emscripten's other kind,
# thrown through JavaScript, makes every call that a destructor guards a call through JavaScript,
# several times slower.
set(CMAKE_CXX_FLAGS_INIT -fwasm-exceptions)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fwasm-exceptions)
