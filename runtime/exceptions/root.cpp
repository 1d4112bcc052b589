/*
 * Calls the root procedure under a base frame and catches an unwind that leaves it.
 */
#include "runtime/exceptions/root.h"

#include "runtime/exceptions/internal/unwinder.h"
#include "runtime/exceptions/procedure.h"

namespace varno {

void call_root(RootProcedure root, std::int32_t argc, char** argv, char** envp) {
  // Declared outside the try, so this frame is still open while the handler runs.
  Frame base(Frame::RootBase{});
  try {
    root(argc, argv, envp);
  } catch (const Unwinding&) {
    unwinding_caught();
    unwinder::root_end();
  }
}

}  // namespace varno
