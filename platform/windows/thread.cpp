// Thread exit on Windows (platform/thread.h): ExitThread with the code as the thread's 32-bit exit
// code. The main thread is the only thread, so the process ends with that code (-4 is
// 0xFFFFFFFC), with no finalisation and no exit processing of the standard library.
#include "platform/thread.h"

#include <windows.h>

#include "platform/internal/system_thread.h"

namespace varno::platform {

void system_exit_thread(std::int32_t code) {
  ExitThread(static_cast<DWORD>(code));
}

namespace {

void WINAPI thread_ended(void* mark) {
  if (mark != nullptr) thread_end_reached(mark);
}

// A fiber-local slot whose callback runs when a thread that set it ends, made by the first thread
// that arms its end (once), not by a static initialiser.
DWORD thread_end_slot() {
  static const DWORD slot = FlsAlloc(thread_ended);
  return slot;
}

}  // namespace

void system_arm_thread_end(void* mark) {
  const DWORD slot = thread_end_slot();
  if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, mark);
}

}  // namespace varno::platform
