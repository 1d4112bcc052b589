// Thread exit on POSIX (platform/thread.h).
#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/internal/system_thread.h"

namespace platform {

void system_exit_thread(std::int32_t code) {
  // The main thread is the only thread: ending it ends the process, with no finalisation, no
  // stdio flush and no exit processing of the standard library.
  _exit(code);
}

namespace {

void thread_ended(void*) {
  thread_end_reached();
}

// The key exists from start-up on (created with the module's statics, before any thread of the
// program can ask for it); a key's value lives in the thread's own descriptor.
const pthread_key_t g_thread_end_key = [] {
  pthread_key_t key{};
  pthread_key_create(&key, thread_ended);
  return key;
}();

}  // namespace

void system_arm_thread_end(void* mark) {
  pthread_setspecific(g_thread_end_key, mark);
}

}  // namespace platform
