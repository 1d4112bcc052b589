// Thread exit on POSIX (platform/thread.h).
#include "platform/thread.h"

#include <unistd.h>

#include "platform/thread_testing.h"

namespace {
ExitHook g_exit_hook = nullptr;
}  // namespace

void exit_thread(std::int32_t code) {
  if (g_exit_hook != nullptr) g_exit_hook(code);
  // The main thread is the only thread: ending it ends the process, with no finalisation, no
  // stdio flush and no exit processing of the standard library.
  _exit(code);
}

ExitHook set_exit_thread_hook(ExitHook hook) {
  ExitHook old = g_exit_hook;
  g_exit_hook = hook;
  return old;
}
