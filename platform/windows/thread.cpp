// Thread exit on Windows (platform/thread.h): ExitThread with the code as the thread's 32-bit exit
// code. The main thread is the only thread, so the process ends with that code (-4 is
// 0xFFFFFFFC), with no finalisation and no exit processing of the standard library.
#include "platform/thread.h"

#include <windows.h>

#include "platform/thread_testing.h"

namespace {
ExitHook g_exit_hook = nullptr;
}  // namespace

void exit_thread(std::int32_t code) {
  if (g_exit_hook != nullptr) g_exit_hook(code);
  ExitThread(static_cast<DWORD>(code));
}

ExitHook set_exit_thread_hook(ExitHook hook) {
  ExitHook old = g_exit_hook;
  g_exit_hook = hook;
  return old;
}
