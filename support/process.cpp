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
  g_exit_code = 0;
  std::exit(g_exit_code);
  (void)argc;
  (void)argv;
  (void)envp;
  (void)root;
}

// Placeholders for module bodies whose modules have not landed yet. The modules' own (strong)
// definitions replace these weak ones at link time.
__attribute__((weak)) void varno_run::varno_trace(std::uint8_t) {}
__attribute__((weak)) void varno::root_argument(std::uint8_t) {}
