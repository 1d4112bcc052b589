// The re-entrant locks on POSIX (platform/locks.h): an own atomic lock that spins a little, then
// yields, and then sleeps in short steps, so that a holder that keeps the lock long (a console
// read under the stream lock) does not cost a waiting thread a whole processor.
#include "platform/locks.h"

#include <sched.h>
#include <time.h>

namespace varno::platform {

namespace {
thread_local char t_thread_mark;  // its address names the thread
}  // namespace

ReentrantLock::ReentrantLock() noexcept = default;
ReentrantLock::~ReentrantLock() = default;

void ReentrantLock::lock() noexcept {
  const void* me = &t_thread_mark;
  if (state_.owner.load(std::memory_order_relaxed) == me) {
    ++state_.depth;
    return;
  }
  while (state_.held.exchange(1, std::memory_order_acquire) != 0) {
    for (int spin = 0; state_.held.load(std::memory_order_relaxed) != 0; ++spin) {
      if (spin > 64) sched_yield();
      if (spin > 1024) {
        timespec pause{0, 100 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
  }
  state_.owner.store(me, std::memory_order_relaxed);
  state_.depth = 1;
}

bool ReentrantLock::try_lock() noexcept {
  const void* me = &t_thread_mark;
  if (state_.owner.load(std::memory_order_relaxed) == me) {
    ++state_.depth;
    return true;
  }
  if (state_.held.exchange(1, std::memory_order_acquire) != 0) return false;
  state_.owner.store(me, std::memory_order_relaxed);
  state_.depth = 1;
  return true;
}

void ReentrantLock::unlock() noexcept {
  if (--state_.depth != 0) return;
  state_.owner.store(nullptr, std::memory_order_relaxed);
  state_.held.store(0, std::memory_order_release);
}

}  // namespace varno::platform
