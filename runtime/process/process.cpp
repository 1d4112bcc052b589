#include "runtime/process/process.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/locks.h"
#include "runtime/arguments/arguments.h"
#include "runtime/cells/character_map.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/link_blocks.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/internal/fault_filter.h"
#include "runtime/streams/streams.h"

namespace varno {

namespace {
std::int32_t g_exit_code = 0;
// The exit code of a process whose guarded code was abandoned for the guard's handler.
constexpr std::int32_t k_abandoned_exit_code = -1;
}  // namespace

void set_exit_code(std::int32_t code) {
  g_exit_code = code;
}
std::int32_t exit_code() {
  return g_exit_code;
}

namespace {

const ModuleBody k_start_list[] = {
    {"VARNO$CHARACTER.MAP", varno::character_map},
    {"VARNO_RUN$VARNO_RUN", varno_run::varno_run},
};
const ModuleBody k_end_list[] = {
    {"VARNO$ROOT.ARGUMENT", varno::root_argument},
    {"VARNO_RUN$VARNO_RUN", varno_run::varno_run},
};
const ModuleBody k_runtime_library_end_list[] = {
    {"VARNO_RUN$BLOCK2.PRIVATE..512", varno_run::block2_private_512},
    {"VARNO_RUN$CHARACTER.MAP", varno_run::character_map},
    {"VARNO_RUN$VARNO.TRACE", varno_run::varno_trace},
    {"VARNO_RUN$VARNO.HUNK", varno_run::varno_hunk},
};

// The last-chance report of a standard exception that escaped elaboration or the root procedure:
// its what() (up to k_escaped_text_limit characters) as the message, no subject, no procedure
// (its frames are gone by now), no line, and the ending of a fatal exception.
constexpr std::size_t k_escaped_text_limit = 4096;
void report_escaped_exception(const char* what) {
  const std::string_view text = what != nullptr ? std::string_view(what) : std::string_view();
  const Cell message = constant_cell(text.substr(0, k_escaped_text_limit));
  varno_run::last_handler(message, 0, 0, 0, exception_kind::ordinary);
}

template <std::size_t N>
ModuleList list_of(const ModuleBody (&bodies)[N]) {
  return {bodies, static_cast<int>(N)};
}

void run_list(ModuleList list, std::uint8_t flag) {
  for (int i = 0; i < list.count; ++i) list.bodies[i].body(flag);
}

}  // namespace

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

ModuleList start_list() {
  return list_of(k_start_list);
}
ModuleList end_list() {
  return list_of(k_end_list);
}
ModuleList runtime_library_end_list() {
  return list_of(k_runtime_library_end_list);
}

void elaborate(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO_RUN$ELABORATE", 1};
  Frame frame(k_proc);
  // Start-up bodies all get 0; finalisation bodies get the flag as received.
  if (flag == 0)
    run_list(start_list(), 0);
  else
    run_list(end_list(), flag);
}

void varno_run(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO_RUN$VARNO_RUN", 1};
  Frame frame(k_proc);
  if (flag == 0)
    character_map(0);
  else
    run_list(runtime_library_end_list(), flag);
}

}  // namespace varno_run

namespace varno {

namespace {
// Set once the start list has run, by start_runtime or by process_main's own step.
std::atomic<bool> g_elaborated{false};

// What the start installs, each time it is asked.
void install_runtime() {
  install_report_writer();
  install_new_handler();
}
}  // namespace

void start_runtime() {
  install_runtime();
  if (!g_elaborated.exchange(true)) varno_run::elaborate(0);
}

bool call_under_guard(void (*body)(void*), void* context) {
  return !guarded(body, context).handler_ran;
}

void process_main(int argc, char** argv, char** envp, RootProcedure root) {
  // The start's installs now; its elaboration is step 4, under the guard.
  install_runtime();
  // The arguments as the user typed them (on Windows in UTF-8, not the ANSI code page).
  platform::command_line(&argc, &argv);
  // 1. The exit-code variable.
  g_exit_code = 0;
  // A standard descriptor that the process was started without is /dev/null, before anything
  // opens a file that would take its number.
  platform::reopen_closed_standard_handles();
  // A closed pipe on standard output must be a failed write that the runtime reports, not a
  // signal that kills the process.
  platform::ignore_broken_pipe();
  // 2. The stream lock, then the heap lock. Both are re-entrant locks that exist for the whole
  // process; taking them here creates them in this order, before anything else can.
  platform::stream_lock();
  platform::heap_lock();
  {
    // 3. The guard around elaboration and the root procedure
    // (runtime/process/internal/fault_filter.h): processor faults reach fault_filter, and a C++
    // exception escaping either is the exception code 0xE06D7363.
    struct Entry {
      RootProcedure root;
      int argc;
      char** argv;
      char** envp;
      bool escaped;
    } entry{root, argc, argv, envp, false};
    platform::GuardOutcome outcome = guarded(
        [](void* p) {
          Entry& e = *static_cast<Entry*>(p);
          try {
            // 4. Start-up of the modules (a start_runtime() of the root's finds it done).
            g_elaborated.store(true);
            varno_run::elaborate(0);
            // 5. The root procedure, with the count, the vector and the environment.
            call_root(e.root, static_cast<std::int32_t>(e.argc), e.argv, e.envp);
          } catch (const std::exception& escaped) {
            // A standard exception says what went wrong: its what() is the report's message,
            // where another C++ exception gets the guard's lines.
            report_escaped_exception(escaped.what());
            e.escaped = true;
          }
        },
        &entry);
    // 6. The guard closes here. 7. When the filter asked for the guard's handler: its line with
    // the kept code, then finalisation; nothing that was left unfinished is drained.
    if (outcome.handler_ran) {
      // What the program wrote to a buffered console comes before the guard's line.
      flush_console();
      std::printf("Bam:  code=%x\n", outcome.code);
      // Whatever the code (a C++ exception that escaped, STATUS_NONCONTINUABLE_EXCEPTION), the
      // guard's handler follows a failure: the process says so with -1 (255), after the same
      // lines and the same finalisation, never with 0.
      g_exit_code = k_abandoned_exit_code;
    }
    // A standard exception that escaped is as much a failure, after its report.
    if (entry.escaped) g_exit_code = k_abandoned_exit_code;
  }
  // 8. Finalisation of the modules, outside the guard.
  varno_run::elaborate(1);
  // 9. Deleting the heap lock, then the stream lock: the locks live as long as the process, so
  // there is nothing to do; nothing takes them after this point.
  // 10. Exit through the standard library (stdio is flushed) with the exit-code variable, after
  // the bytes waiting for a buffered console; when they cannot be written and nothing else failed,
  // the status is the failed write's code, not a success.
  if (flush_console() != 0 && g_exit_code == 0) g_exit_code = 23;
  std::exit(g_exit_code);
}

}  // namespace varno
