// Thread exit (platform/thread.h) and its test hook (platform/thread_testing.h), the same on every
// system: a hook, when one is installed, takes the exit; otherwise the system ends the thread
// (platform/system_thread.h).
#include "platform/thread.h"

#include "platform/system_thread.h"
#include "platform/thread_testing.h"

namespace {
ExitHook g_exit_hook = nullptr;
}  // namespace

void exit_thread(std::int32_t code) {
  if (g_exit_hook != nullptr) g_exit_hook(code);
  system_exit_thread(code);
}

ExitHook set_exit_thread_hook(ExitHook hook) {
  ExitHook old = g_exit_hook;
  g_exit_hook = hook;
  return old;
}
