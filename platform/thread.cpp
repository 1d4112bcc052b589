// Thread exit (platform/thread.h) and its test hook (platform/thread_testing.h), and the function
// run at a thread's end, the same on every system: a hook, when one is installed, takes the exit,
// and the thread is marked while it runs (so that a guard lets what the hook throws pass);
// otherwise the system ends the thread. The system only keeps a thread's mark and calls back when
// the thread ends (platform/internal/system_thread.h).
#include "platform/thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/internal/system_thread.h"
#include "platform/thread_testing.h"

namespace varno::platform {

namespace {

ExitHook g_exit_hook = nullptr;
constinit LastWords g_last_words = nullptr;
// Set while a test's hook has the exit: what the hook throws is then the hook's.
constinit thread_local bool t_exit_hook_running = false;

constexpr int k_thread_end_places = 8;
std::atomic<ThreadEndFunction> g_thread_end[k_thread_end_places]{};

// Bit i: the calling thread arranged for the function in place i. The system keeps the same bits
// as the thread's mark (a pointer's worth of them, never null once one is set).
constinit thread_local unsigned t_thread_end_armed = 0;

// The place of `release`, taken at its first call in the process.
int thread_end_place(ThreadEndFunction release) {
  for (int i = 0; i < k_thread_end_places; ++i) {
    ThreadEndFunction held = g_thread_end[i].load(std::memory_order_acquire);
    if (held == nullptr &&
        g_thread_end[i].compare_exchange_strong(held, release, std::memory_order_acq_rel))
      return i;
    if (held == release) return i;
  }
  std::abort();
}

}  // namespace

void exit_thread(std::int32_t code) {
  if (g_last_words != nullptr) code = g_last_words(code);
  // The system's ending skips the C library's exit processing: what a host left waiting in stdio
  // goes out first, so that none of it is lost.
  std::fflush(nullptr);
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

LastWords set_last_words(LastWords words) {
  LastWords old = g_last_words;
  g_last_words = words;
  return old;
}

ExitHook set_exit_thread_hook(ExitHook hook) {
  ExitHook old = g_exit_hook;
  g_exit_hook = hook;
  return old;
}

void run_at_thread_end(ThreadEndFunction release) {
  const unsigned bit = 1u << thread_end_place(release);
  if ((t_thread_end_armed & bit) != 0) return;
  t_thread_end_armed |= bit;
  system_arm_thread_end(reinterpret_cast<void*>(static_cast<std::uintptr_t>(t_thread_end_armed)));
}

void thread_end_reached(void* mark) {
  const auto armed = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(mark));
  for (int i = 0; i < k_thread_end_places; ++i)
    if ((armed & (1u << i)) != 0)
      if (ThreadEndFunction release = g_thread_end[i].load(std::memory_order_acquire)) release();
}

}  // namespace varno::platform
