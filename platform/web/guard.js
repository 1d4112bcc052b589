// The JavaScript half of the guard on the web (platform/web/guard.cpp), an emscripten library
// (--js-library, linked into every program and the page's module).
//
// web_guarded_call(body, context, offset, in_filter) calls body(context) in a try block and
// answers 0 when it returns. A trap of the engine answers its kind (the numbers of TrapKind in
// guard.cpp), with the trap's offset in the module's code written at `offset` (0 when the engine's
// stack text does not show it). Anything else that is
// thrown goes on unchanged: a C++ exception (emscripten throws those as JavaScript values), the end
// of the program (ExitStatus), an abort, an unknown trap, and any trap while a filter runs.
//
// web_exit_by_trap(code) tells how the thread ends (below). web_set_stack_check(base, end) gives
// the stack check its bounds. __handle_stack_overflow
// replaces emscripten's: the stack check (STACK_OVERFLOW_CHECK=2) calls it
// when a function would move the stack pointer out of the stack, before the frame is written. It
// throws what the engine throws when its own stack is exhausted, so that both are one stack
// overflow for the guard, and nothing is printed.
mergeInto(LibraryManager.library, {
  web_guarded_call: function (body, context, offset, in_filter) {
    try {
      {{{ makeDynCall('vi', 'body') }}}(context);
      return 0;
    } catch (e) {
      if (Module['exitStatus'] !== undefined) throw e;  // the module's end (web_exit_by_trap)
      var text = String(e && e.message);
      var kinds = [
        [RangeError, /call stack/i, 7],
        [WebAssembly.RuntimeError, /memory access out of bounds/, 1],
        [WebAssembly.RuntimeError, /table index|function signature|null function|invalid index/, 2],
        [WebAssembly.RuntimeError, /(divide|remainder) by zero/, 3],
        [WebAssembly.RuntimeError, /divide result unrepresentable/, 4],
        [WebAssembly.RuntimeError, /float unrepresentable/, 5],
        [WebAssembly.RuntimeError, /^unreachable$/, 6],
      ];
      var row = kinds.find(function (k) { return e instanceof k[0] && k[1].test(text); });
      if (!row || in_filter) throw e;
      var where = /wasm-function\[\d+\]:0x([0-9a-f]+)/.exec(String(e.stack));
      HEAPU32[offset >> 2] = where ? parseInt(where[1], 16) : 0;
      return row[2];
    }
  },

  // The end of the thread (platform/web/thread.cpp). A program (linked with EXIT_RUNTIME) ends its
  // process: 0, and the C library's _exit follows. A module that its page calls again and again
  // cannot end a process: it keeps the status as Module.exitStatus, for the page, and answers 1;
  // a trap then abandons every frame at once, as the end of a thread does (a JavaScript throw
  // would run the C++ clean-ups of the frames it leaves), and every guard lets it pass.
  web_exit_by_trap: function (code) {
#if EXIT_RUNTIME
    return 0;
#else
    Module['exitStatus'] = code;
    return 1;
#endif
  },

  // The stack check's own bounds (it keeps them apart from the C library's): the guard moves them
  // to its emergency stack and back.
  web_set_stack_check: function (base, end) {
    ___set_stack_limits(base, end);
  },

  __handle_stack_overflow: function (requested) {
    throw new RangeError('Maximum call stack size exceeded: the stack pointer would be 0x' +
                         (requested >>> 0).toString(16));
  },
});
