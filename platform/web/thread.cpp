// Thread exit on the web (platform/thread.h). The program's one thread is the process: ending it
// ends the program with the code (node's exit status, the low 8 bits as on Linux), with no
// finalisation and no exit processing of the C library. A thread that never ends before the
// process has no end to arrange.
#include "platform/thread.h"

#include <unistd.h>

#include "platform/internal/system_thread.h"

namespace platform {

void system_exit_thread(std::int32_t code) {
  _exit(code);
}

void system_arm_thread_end(void*) {}

}  // namespace platform
