// Locks: the two process-wide re-entrant locks, the heap lock and the stream lock.
//
// Both exist for the whole life of the process; process_main's "create" and "delete" steps only
// mark the window in which the runtime may take them.
#pragma once

#if defined(_WIN32)
#include "platform/windows/lock_state.h"
#else
#include "platform/posix/lock_state.h"
#endif

namespace varno::platform {

// A re-entrant lock. The thread that holds it may take it again; each lock() needs its unlock().
// Use with std::lock_guard. Its state (LockState) is the platform's: on POSIX an own atomic lock
// that costs one compare-and-swap to take and one atomic exchange to give back when there is no
// contention; on Linux a waiter sleeps on a futex until it is given back.
class ReentrantLock {
 public:
  ReentrantLock() noexcept;
  ~ReentrantLock();
  ReentrantLock(const ReentrantLock&) = delete;
  ReentrantLock& operator=(const ReentrantLock&) = delete;

  void lock() noexcept;
  bool try_lock() noexcept;
  void unlock() noexcept;

 private:
  LockState state_;
};

ReentrantLock& heap_lock();
ReentrantLock& stream_lock();

}  // namespace varno::platform
