// Thread exit on POSIX (platform/thread.h).
#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "platform/system_thread.h"

void system_exit_thread(std::int32_t code) {
  // The main thread is the only thread: ending it ends the process, with no finalisation, no
  // stdio flush and no exit processing of the standard library.
  _exit(code);
}

namespace {

std::atomic<ThreadEndFunction> g_thread_end{nullptr};

void thread_ended(void*) {
  if (ThreadEndFunction release = g_thread_end.load(std::memory_order_acquire)) release();
}

// The key exists from start-up on (created with the module's statics, before any thread of the
// program can ask for it); a key's value lives in the thread's own descriptor.
const pthread_key_t g_thread_end_key = [] {
  pthread_key_t key{};
  pthread_key_create(&key, thread_ended);
  return key;
}();

constinit thread_local bool t_thread_end_armed = false;

}  // namespace

void run_at_thread_end(ThreadEndFunction release) {
  if (t_thread_end_armed) return;
  t_thread_end_armed = true;
  ThreadEndFunction none = nullptr;
  g_thread_end.compare_exchange_strong(none, release, std::memory_order_acq_rel);
  pthread_setspecific(g_thread_end_key, &t_thread_end_armed);
}
