# Building for WebAssembly with Debian's emscripten (em++, its own clang and libc++, musl as the C
# library). The programs are JavaScript files with their WebAssembly inside (bin/zeltra.js), run as
# `node bin/zeltra.js ARGS...`; the tests run under node too. Emscripten's optimiser needs the
# acorn parser, which Debian keeps in /usr/share/nodejs (NODE_PATH, which the Makefile sets).
set(VARNO_TARGET_TRIPLE wasm32-emscripten)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
