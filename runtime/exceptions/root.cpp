// Provisional: the root end of the unwinder completes it.
#include "runtime/exceptions/root.h"

void call_root(RootProcedure root, std::int32_t argc, char** argv, char** envp) {
  root(argc, argv, envp);
}
