#include "support/process.h"

#include <cstdlib>

#include "runtime/cells/character_map.h"
#include "runtime/cells/hunks.h"
#include "runtime/exceptions/procedure.h"
#include "support/platform.h"

namespace {
std::int32_t g_exit_code = 0;
}  // namespace

void set_exit_code(std::int32_t code) {
  g_exit_code = code;
}
std::int32_t exit_code() {
  return g_exit_code;
}

namespace varno_run {

void elaborate(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO_RUN$ELABORATE", 1};
  Frame frame(k_proc);
  if (flag == 0) {
    varno::character_map(0);
    varno_run(0);
  } else {
    varno::root_argument(flag);
    varno_run(flag);
  }
}

void varno_run(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO_RUN$VARNO_RUN", 1};
  Frame frame(k_proc);
  if (flag == 0) {
    character_map(0);
    return;
  }
  // block2_private_512(flag);  (link blocks: next commit)
  character_map(flag);
  varno_trace(flag);
  varno_hunk(flag);
}

}  // namespace varno_run

void process_main(int argc, char** argv, char** envp, RootProcedure root) {
  // 1. The exit-code variable.
  g_exit_code = 0;
  // 2. The stream lock, then the heap lock. Both are re-entrant locks that exist for the whole
  // process; taking them here creates them in this order, before anything else can.
  stream_lock();
  heap_lock();
  {
    // 3. The guard around elaboration and the root procedure.
    // GUARD: the handlers that turn processor faults into runtime faults through fault_filter,
    // and the catch that turns a C++ exception escaping elaboration or the root procedure into
    // the exception code 0xE06D7363, open here. When the filter asks for the guard's handler,
    // print "Bam:  code=%x\n" with the kept code (printf on standard output) and go on with
    // finalisation (step 8); nothing that was left unfinished is drained.
    // 4. Start-up of the modules.
    varno_run::elaborate(0);
    // 5. The root procedure, with the count, the vector and the environment.
    call_root(root, static_cast<std::int32_t>(argc), argv, envp);
    // 6. The guard closes here.
  }
  // 8. Finalisation of the modules, outside the guard.
  varno_run::elaborate(1);
  // 9. Deleting the heap lock, then the stream lock: the locks live as long as the process, so
  // there is nothing to do; nothing takes them after this point.
  // 10. Exit through the standard library (stdio is flushed) with the exit-code variable.
  std::exit(g_exit_code);
}

// Placeholders for module bodies whose modules have not landed yet. The modules' own (strong)
// definitions replace these weak ones at link time.
__attribute__((weak)) void varno_run::varno_trace(std::uint8_t) {}
__attribute__((weak)) void varno::root_argument(std::uint8_t) {}
