// Helpers of the reliability tests: running a root procedure as a real process, and telling
// whether the heap lock is free.
#pragma once

#include <string>
#include <vector>

#include "runtime/exceptions/root.h"

namespace reliability {

struct ChildRun {
  std::string out;  // everything written to standard output
  int status = -1;  // exit status, or 128 + the signal that ended the child
};

// Forks; the child empties the hunk store and starts the store ledger (store_ledger.h), runs
// `setup` (failure injection), then process_main with `root` and the arguments (argv[0] is
// "zeltra"). The real thread end and exit run: the status is the process's own.
ChildRun run_in_child(void (*setup)(), varno::RootProcedure root,
                      const std::vector<std::string>& args);

// Whether another thread can take the heap lock right now (nobody holds it).
bool heap_lock_is_free();

}  // namespace reliability
