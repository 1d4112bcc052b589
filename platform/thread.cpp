// Thread exit (platform/thread.h) and its test hook (platform/thread_testing.h), and the function
// run at a thread's end, the same on every system: a hook, when one is installed, takes the exit,
// and the thread is marked while it runs (so that a guard lets what the hook throws pass);
// otherwise the system ends the thread. The system only keeps a thread's mark and calls back when
// the thread ends (platform/internal/system_thread.h).
#include "platform/thread.h"

#include <atomic>

#include "platform/internal/system_thread.h"
#include "platform/thread_testing.h"

namespace platform {

namespace {

ExitHook g_exit_hook = nullptr;
// Set while a test's hook has the exit: what the hook throws is then the hook's.
constinit thread_local bool t_exit_hook_running = false;

std::atomic<ThreadEndFunction> g_thread_end{nullptr};

constinit thread_local bool t_thread_end_armed = false;

}  // namespace

void exit_thread(std::int32_t code) {
  if (g_exit_hook != nullptr) {
    t_exit_hook_running = true;
    g_exit_hook(code);
    t_exit_hook_running = false;  // a hook must not return; keep the mark honest if it does
  }
  system_exit_thread(code);
}

bool exit_hook_marked() {
  return t_exit_hook_running;
}
void clear_exit_hook_mark() {
  t_exit_hook_running = false;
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
