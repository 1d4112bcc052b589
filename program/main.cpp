/*
 * Hands the process arguments and root to the runtime's process_main.
 */
#include "program/zeltra.h"
#include "runtime/process/process.h"

using namespace varno;

int main(int argc, char** argv, char** envp) {
  process_main(argc, argv, envp, root);
}
