// The start of a program built for node (make web), put before emscripten's own (--pre-js).
//
// The environment is node's own, as a native program's is: emscripten would otherwise give the
// program made-up variables (LANG=C.UTF-8, USER=web_user, ...) instead of the caller's.
//
// The end: a program ends through the C library's exit (emscripten's ExitStatus), whose status
// node's process takes. What else leaves the program's main is not a fault of guarded code (the
// guard, platform/web/guard.cpp, reports those through the runtime): an abort, or a trap outside
// the guard. It ends the program with one line on standard error and the status of the signal
// that would have ended a native program (SIGABRT 134, SIGSEGV 139, SIGFPE 136, SIGILL 132),
// never with a JavaScript stack dump.
Module["preRun"] = [
  function () {
    if (typeof ENV === "undefined") return;
    for (const name of ["USER", "LOGNAME", "PATH", "PWD", "HOME", "LANG", "_"]) ENV[name] = undefined;
    Object.assign(ENV, process.env);
  },
];

Module["quit"] = function (status, thrown) {
  if (!(thrown instanceof ExitStatus)) {
    const text = String((thrown && thrown.message) || thrown);
    const signals = [
      [/^Aborted\(/, 134, ""],
      [/memory access out of bounds|table index|function signature|null function|call stack/i, 139],
      [/by zero|unrepresentable/, 136],
      [/unreachable/, 132],
    ];
    const row = signals.find((r) => r[0].test(text)) || [null, 134];
    // An abort has said so on standard error already.
    if (row[2] !== "") {
      const name = require("path").basename(process.argv[1] || "program", ".js");
      require("fs").writeSync(2, name + ": stopped by a WebAssembly trap outside the fault guard: " +
                                     text + "\n");
    }
    status = row[1];
  }
  process.exit(status);
};
