// Thread exit on Windows (platform/thread.h): ExitThread with the code as the thread's 32-bit exit
// code. The main thread is the only thread, so the process ends with that code (-4 is
// 0xFFFFFFFC), with no finalisation and no exit processing of the standard library.
#include "platform/thread.h"

#include <windows.h>

#include <atomic>

#include "platform/system_thread.h"

void system_exit_thread(std::int32_t code) {
  ExitThread(static_cast<DWORD>(code));
}

namespace {

std::atomic<ThreadEndFunction> g_thread_end{nullptr};

void WINAPI thread_ended(void* armed) {
  if (armed == nullptr) return;
  if (ThreadEndFunction release = g_thread_end.load(std::memory_order_acquire)) release();
}

// A fiber-local slot whose callback runs when a thread that set it ends.
const DWORD g_thread_end_slot = FlsAlloc(thread_ended);

constinit thread_local bool t_thread_end_armed = false;

}  // namespace

void run_at_thread_end(ThreadEndFunction release) {
  if (t_thread_end_armed) return;
  t_thread_end_armed = true;
  ThreadEndFunction none = nullptr;
  g_thread_end.compare_exchange_strong(none, release, std::memory_order_acq_rel);
  if (g_thread_end_slot != FLS_OUT_OF_INDEXES) FlsSetValue(g_thread_end_slot, &t_thread_end_armed);
}
