// The re-entrant locks on POSIX (platform/locks.h): an own atomic lock that spins a little and
// then waits. On Linux a waiter sleeps on a futex until the holder gives the lock back (the word
// says 2 while a thread may be waiting, and only then does giving back wake one), so that
// neither a holder that keeps the lock long (a console read under the stream lock) nor one that
// the system has preempted costs the waiting threads a processor or a fixed sleep. Elsewhere a
// waiter yields, and then sleeps in short steps.
#include "platform/locks.h"

#include <sched.h>
#include <time.h>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace varno::platform {

namespace {
thread_local char t_thread_mark;  // its address names the thread

// The lock word: 0 free, 1 held, 2 held and perhaps waited for (the futex's path alone, on Linux,
// sees the last; the web build has no such path).
constexpr std::uint32_t k_free = 0, k_held = 1;
[[maybe_unused]] constexpr std::uint32_t k_waited = 2;

#if defined(__linux__)
void wait_while(std::atomic<std::uint32_t>& word, std::uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
          nullptr, 0);
}
void wake_one(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
          nullptr, 0);
}
#endif

// A waiter first spins this many times, each with the processor's pause (tens of microseconds on
// a processor whose pause takes some 60 cycles, longer than the store holds the lock for a big
// block), then sleeps. Sixteen threads on four processors measured no better with 100 or 400.
constexpr int k_spins = 2000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Takes the lock word, which another thread holds (the slow case of lock()).
void take_contended(std::atomic<std::uint32_t>& held) {
  for (int spin = 0; spin < k_spins; ++spin) {
    relax();
    if (held.load(std::memory_order_relaxed) == k_free) {
      std::uint32_t expected = k_free;
      if (held.compare_exchange_weak(expected, k_held, std::memory_order_acquire,
                                     std::memory_order_relaxed))
        return;
    }
  }
#if defined(__linux__)
  // From here on the word says 2 while this thread holds it too: the next give-back wakes one
  // waiter whether or not others are still sleeping.
  while (held.exchange(k_waited, std::memory_order_acquire) != k_free) wait_while(held, k_waited);
#else
  for (int spin = 0; held.exchange(k_held, std::memory_order_acquire) != k_free; ++spin) {
    if (spin > 64) sched_yield();
    if (spin > 1024) {
      timespec pause{0, 100 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
#endif
}
}  // namespace

ReentrantLock::ReentrantLock() noexcept = default;
ReentrantLock::~ReentrantLock() = default;

void ReentrantLock::lock() noexcept {
  const void* me = &t_thread_mark;
  if (state_.owner.load(std::memory_order_relaxed) == me) {
    ++state_.depth;
    return;
  }
  std::uint32_t expected = k_free;
  if (!state_.held.compare_exchange_strong(expected, k_held, std::memory_order_acquire,
                                           std::memory_order_relaxed))
    take_contended(state_.held);
  state_.owner.store(me, std::memory_order_relaxed);
  state_.depth = 1;
}

bool ReentrantLock::try_lock() noexcept {
  const void* me = &t_thread_mark;
  if (state_.owner.load(std::memory_order_relaxed) == me) {
    ++state_.depth;
    return true;
  }
  std::uint32_t expected = k_free;
  if (!state_.held.compare_exchange_strong(expected, k_held, std::memory_order_acquire,
                                           std::memory_order_relaxed))
    return false;
  state_.owner.store(me, std::memory_order_relaxed);
  state_.depth = 1;
  return true;
}

void ReentrantLock::unlock() noexcept {
  if (--state_.depth != 0) return;
  state_.owner.store(nullptr, std::memory_order_relaxed);
#if defined(__linux__)
  if (state_.held.exchange(k_free, std::memory_order_release) == k_waited) wake_one(state_.held);
#else
  state_.held.store(k_free, std::memory_order_release);
#endif
}

}  // namespace varno::platform
