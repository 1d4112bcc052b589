// Thread exit (platform/thread.h) and its test hook (platform/thread_testing.h), and the function
// run at a thread's end, the same on every system: a hook, when one is installed, takes the exit;
// otherwise the system ends the thread. The system only keeps a thread's mark and calls back when
// the thread ends (platform/system_thread.h).
#include "platform/thread.h"

#include <atomic>

#include "platform/system_thread.h"
#include "platform/thread_testing.h"

namespace platform {

namespace {

ExitHook g_exit_hook = nullptr;

std::atomic<ThreadEndFunction> g_thread_end{nullptr};

constinit thread_local bool t_thread_end_armed = false;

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

void run_at_thread_end(ThreadEndFunction release) {
  if (t_thread_end_armed) return;
  t_thread_end_armed = true;
  ThreadEndFunction none = nullptr;
  g_thread_end.compare_exchange_strong(none, release, std::memory_order_acq_rel);
  system_arm_thread_end(&t_thread_end_armed);
}

void thread_end_reached() {
  if (ThreadEndFunction release = g_thread_end.load(std::memory_order_acquire)) release();
}

}  // namespace platform
