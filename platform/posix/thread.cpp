// Thread exit on POSIX (platform/thread.h).
#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/internal/system_thread.h"

namespace varno::platform {

void system_exit_thread(std::int32_t code) {
  // The main thread is the only thread: ending it ends the process, with no finalisation, no
  // stdio flush and no exit processing of the standard library.
  _exit(code);
}

namespace {

void thread_ended(void* mark) {
  thread_end_reached(mark);
}

// The key, made by the first thread that arms its end (once, however many threads ask at the
// same time; a thread that never armed has nothing to give back), not by a static initialiser. A
// key's value lives in the thread's own descriptor.
pthread_key_t thread_end_key() {
  static const pthread_key_t key = [] {
    pthread_key_t made{};
    pthread_key_create(&made, thread_ended);
    return made;
  }();
  return key;
}

}  // namespace

void system_arm_thread_end(void* mark) {
  pthread_setspecific(thread_end_key(), mark);
}

}  // namespace varno::platform
