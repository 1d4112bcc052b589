// zeltra-design: the RC filter as people design it (designer/cli/program.h).
#include "designer/cli/program.h"
#include "runtime/process/process.h"
#include "runtime/streams/streams.h"

using namespace varno;

int main(int argc, char** argv, char** envp) {
  // The output of a long sweep goes out a buffer at a time, not a byte at a time.
  buffer_console();
  process_main(argc, argv, envp, design_cli::root);
}
