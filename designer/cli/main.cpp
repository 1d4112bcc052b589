// zeltra-design: the RC filter as people design it (designer/cli/program.h).
#include "designer/cli/program.h"
#include "runtime/process/process.h"

using namespace varno;

int main(int argc, char** argv, char** envp) {
  process_main(argc, argv, envp, design_cli::root);
}
