// Thread exit on the web (platform/thread.h). A program's one thread is the process: ending it
// ends the program with the code (node's exit status, the low 8 bits as on Linux), with no
// finalisation and no exit processing of the C library. The page's module, which its page calls
// entry by entry, keeps the code for the page (Module.exitStatus) and abandons what runs by a
// trap, which no frame's clean-up catches; the page then calls it no more. A thread that never ends before the
// process has no end to arrange.
#include "platform/thread.h"

#include <unistd.h>

#include "platform/internal/system_thread.h"

namespace varno::platform {

// platform/web/guard.js: 1 when the thread must end by a trap (the page's module), the status
// kept for the page; 0 for a program, which ends its process.
extern "C" int web_exit_by_trap(std::int32_t code);

void system_exit_thread(std::int32_t code) {
  if (web_exit_by_trap(code) != 0) __builtin_trap();
  _exit(code);
}

void system_arm_thread_end(void*) {}

}  // namespace varno::platform
