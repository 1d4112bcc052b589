#include "support/platform.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/low_heap.h"

namespace {

// The system page source is the low heap: released pages wait there for reuse.
void* system_map_low(std::size_t bytes) {
  return low_heap::take(bytes);
}

void system_unmap_low(void* address, std::size_t bytes) {
  low_heap::give(address, bytes);
}

PageSource g_page_source = system_map_low;
PageRelease g_page_release = system_unmap_low;
ExitHook g_exit_hook = nullptr;

}  // namespace

void* map_low(std::size_t bytes) {
  return g_page_source(bytes);
}

void unmap_low(void* address, std::size_t bytes) {
  if (address != nullptr) g_page_release(address, bytes);
}

PageSource set_page_source(PageSource source) {
  PageSource old = g_page_source;
  g_page_source = source != nullptr ? source : system_map_low;
  return old;
}

PageRelease set_page_release(PageRelease release) {
  PageRelease old = g_page_release;
  g_page_release = release != nullptr ? release : system_unmap_low;
  return old;
}

void* low_static(std::size_t bytes) {
  static std::mutex lock;
  static unsigned char* next = nullptr;
  static std::size_t left = 0;
  constexpr std::size_t chunk = 64 << 10;
  std::lock_guard<std::mutex> guard(lock);
  bytes = (bytes + 15) & ~std::size_t{15};
  if (bytes > left) {
    std::size_t size = bytes > chunk ? (bytes + chunk - 1) / chunk * chunk : chunk;
    // Static data never goes through the replaceable page source: failure injection in tests
    // must not take the constants away.
    void* p = low_heap::take_zeroed(size);
    if (p == nullptr) {
      static const char text[] = "out of low memory for static data\n";
      (void)!write(2, text, sizeof text - 1);
      std::abort();
    }
    next = static_cast<unsigned char*>(p);
    left = size;
  }
  void* result = next;
  next += bytes;
  left -= bytes;
  return result;
}

void exit_thread(std::int32_t code) {
  if (g_exit_hook != nullptr) g_exit_hook(code);
  // The main thread is the only thread: ending it ends the process, with no finalisation, no
  // stdio flush and no exit processing of the standard library.
  _exit(code);
}

ExitHook set_exit_thread_hook(ExitHook hook) {
  ExitHook old = g_exit_hook;
  g_exit_hook = hook;
  return old;
}

namespace {
thread_local char t_thread_mark;  // its address names the thread
}  // namespace

void ReentrantLock::lock() noexcept {
  const void* me = &t_thread_mark;
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return;
  }
  while (held_.exchange(1, std::memory_order_acquire) != 0) {
    for (int spin = 0; held_.load(std::memory_order_relaxed) != 0; ++spin)
      if (spin > 64) sched_yield();
  }
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
}

bool ReentrantLock::try_lock() noexcept {
  const void* me = &t_thread_mark;
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return true;
  }
  if (held_.exchange(1, std::memory_order_acquire) != 0) return false;
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

void ReentrantLock::unlock() noexcept {
  if (--depth_ != 0) return;
  owner_.store(nullptr, std::memory_order_relaxed);
  held_.store(0, std::memory_order_release);
}

ReentrantLock& heap_lock() {
  static ReentrantLock lock;
  return lock;
}

std::recursive_mutex& stream_lock() {
  static std::recursive_mutex lock;
  return lock;
}
