// Platform layer: the few operating-system services the runtime needs, behind one small interface.
//
// - A page source that maps memory below 4 GiB, so that a 32-bit cell can hold a hunk's address.
//   Tests replace it to inject allocation failures, and its release to watch what is given back.
// - Never-released static data in low memory (string constants, message slots, name records).
// - exit_thread: ends the calling thread (the only thread) with a code, running nothing else.
//   Tests replace it with a hook that must not return (it may throw or longjmp).
// - The two process-wide re-entrant locks: the heap lock and the stream lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Page source -------------------------------------------------------------------------------
// Maps `bytes` of read-write memory entirely below 4 GiB; nullptr when the system refuses or can
// only place it higher. The contents are unspecified: the system source reuses released pages
// (platform/low_heap.h), so callers that need zeros clear what they use.
using PageSource = void* (*)(std::size_t bytes);
using PageRelease = void (*)(void* address, std::size_t bytes);
void* map_low(std::size_t bytes);
void unmap_low(void* address, std::size_t bytes);
// Replace the page source (nullptr restores the system one). Returns the previous one.
PageSource set_page_source(PageSource source);
// Replace what unmap_low calls (nullptr restores the system one), so that tests see every page
// given back (the big ring's trimming, closed streams). Returns the previous one.
PageRelease set_page_release(PageRelease release);

// Never-released low memory: `bytes` zeroed, 16-byte aligned. Aborts the process when even this
// fails, since nothing can be reported without the constants it holds.
void* low_static(std::size_t bytes);

// Thread exit -------------------------------------------------------------------------------
using ExitHook = void (*)(std::int32_t code);
[[noreturn]] void exit_thread(std::int32_t code);
// Install a hook that replaces the real exit (nullptr restores it). The hook must not return.
ExitHook set_exit_thread_hook(ExitHook hook);

// Locks -------------------------------------------------------------------------------------
// Both exist for the whole life of the process; process_main's "create" and "delete" steps only
// mark the window in which the runtime may take them.

// A re-entrant lock that costs one atomic exchange to take and a plain store to give back when
// there is no contention (the hunk store takes it twice per allocation pair). The thread that
// holds it may take it again; each lock() needs its unlock(). Use with std::lock_guard.
class ReentrantLock {
 public:
  void lock() noexcept;
  bool try_lock() noexcept;
  void unlock() noexcept;

 private:
  std::atomic<std::uint32_t> held_{0};
  std::atomic<const void*> owner_{nullptr};
  std::uint32_t depth_ = 0;  // touched only by the owner
};

ReentrantLock& heap_lock();
std::recursive_mutex& stream_lock();
