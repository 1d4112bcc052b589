// The process entry: locks, elaboration of the modules, the root procedure, finalisation, exit.
//
// A program's main is only
//   int main(int c, char** v, char** e) { process_main(c, v, e, root); }
// process_main never returns: it ends the process through std::exit with the exit-code variable.
// An exception that no handler takes ends the thread from inside the runtime instead
// (exit_thread, platform/thread.h: after a flush of stdio, on Linux and the web the process ends
// with the code, whichever thread raised; on Windows only the raising thread ends): then nothing
// is finalised. A std::exception that escapes elaboration or the root procedure gets the
// last-chance report with its what() as the message. Another C++ exception that escapes, or a
// system exception for which the fault filter asks for the guard's handler
// (STATUS_NONCONTINUABLE_EXCEPTION), is abandoned through the guard
// (runtime/process/internal/fault_filter.h) with its lines. Either way the process then ends after
// finalisation with -1 (status 255), not 0.
#pragma once

#include <cstdint>

#include "runtime/exceptions/root.h"

namespace varno {

[[noreturn]] void process_main(int argc, char** argv, char** envp, RootProcedure root);

// The runtime's start, the one start for every host: installs what the runtime's behaviour hangs
// on, namely the last-chance report's writer (the default output stream) and the new-handler
// that makes an exhausted operator new inside a procedure a heap overflow, and the first time
// also runs the modules' start-up (varno_run::elaborate(0): the character class tables that the
// readers and forms use). Nothing of this is left to static initialisers, so a program links only
// the members of the modules it uses. process_main makes the same start (its start-up under the
// guard); a host that runs the runtime without process_main (a test runner, the web page's
// module, the benchmarks, the fuzz targets, a program that uses only the forms) calls it first,
// once, on one thread. Calling it again installs the writer and the new-handler again and runs
// nothing else. Without any start, a report still comes out (last_handler.h).
void start_runtime();

// Runs body(context) under the fault guard that process_main puts around the root, for a host
// that calls the runtime call by call without process_main (the web page's module,
// designer/web/exports.cpp; start_runtime first): a processor fault of the body (on WebAssembly,
// a trap) is the runtime's fault, reported by the last-chance report, and ends the thread; a C++
// exception that escapes the body abandons it after the guard's lines on standard output. True
// when the body returned, false when it was abandoned.
bool call_under_guard(void (*body)(void*), void* context);

// The process exit-code variable (0 from the first step of process_main).
void set_exit_code(std::int32_t code);
std::int32_t exit_code();

// A module body in an elaboration list: its recorded name and its function.
struct ModuleBody {
  const char* name;
  void (*body)(std::uint8_t flag);
};
struct ModuleList {
  const ModuleBody* bodies;
  int count;
};

}  // namespace varno

namespace varno_run {
// The start list and the end list, as built into the program (in order).
varno::ModuleList start_list();
varno::ModuleList end_list();
// The bodies that the runtime library's body calls at finalisation, in order.
varno::ModuleList runtime_library_end_list();

// VARNO_RUN$ELABORATE: flag 0 runs the start list (VARNO$CHARACTER.MAP, VARNO_RUN$VARNO_RUN), each
// with 0; any other flag runs the end list (VARNO$ROOT.ARGUMENT, VARNO_RUN$VARNO_RUN), each with
// the flag. Only the low byte of the flag counts.
void elaborate(std::uint8_t flag);
// VARNO_RUN$VARNO_RUN, the runtime library's module body: flag 0 calls VARNO_RUN$CHARACTER.MAP
// with 0; any other flag calls VARNO_RUN$BLOCK2.PRIVATE..512, VARNO_RUN$CHARACTER.MAP,
// VARNO_RUN$VARNO.TRACE and VARNO_RUN$VARNO.HUNK, in that order, each with the flag.
void varno_run(std::uint8_t flag);
}  // namespace varno_run
