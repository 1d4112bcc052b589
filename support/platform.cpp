#include "support/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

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

// Static data is cut from 64 KiB chunks of the low heap by one atomic add, without a lock: a
// raise (which may lay out a constant on first use) must not wait for a lock that the faulting
// thread could hold. A thread that finds the chunk full takes a new one (under the low heap's own
// brief lock, once per 64 KiB) and installs it with a compare-and-swap; the loser of a race gives
// its pages back. The tail of a full chunk is left unused.
namespace {

struct StaticChunk {
  std::atomic<std::size_t> used;
  std::size_t size;
};

std::atomic<StaticChunk*> g_static_chunk{nullptr};

[[noreturn]] void out_of_static_memory() {
  static const char text[] = "out of low memory for static data\n";
  (void)!write(2, text, sizeof text - 1);
  std::abort();
}

}  // namespace

void* low_static(std::size_t bytes) {
  constexpr std::size_t chunk = 64 << 10;
  constexpr std::size_t header = (sizeof(StaticChunk) + 15) & ~std::size_t{15};
  bytes = (bytes + 15) & ~std::size_t{15};
  for (;;) {
    StaticChunk* c = g_static_chunk.load(std::memory_order_acquire);
    if (c != nullptr) {
      std::size_t at = c->used.fetch_add(bytes, std::memory_order_relaxed);
      if (at + bytes <= c->size) return reinterpret_cast<unsigned char*>(c) + at;
    }
    std::size_t size =
        bytes + header > chunk ? (bytes + header + chunk - 1) / chunk * chunk : chunk;
    // Static data never goes through the replaceable page source: failure injection in tests
    // must not take the constants away.
    void* p = low_heap::take_zeroed(size);
    if (p == nullptr) out_of_static_memory();
    auto* fresh = new (p) StaticChunk{{header}, size};
    if (!g_static_chunk.compare_exchange_strong(c, fresh, std::memory_order_acq_rel))
      low_heap::give(p, size);  // another thread installed a chunk first: use that one
  }
}

void reopen_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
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
