// The low heap on POSIX systems: one reservation made with mmap at a fixed address below 4 GiB,
// spans kept by spans::SpanMap, idle pages given back with madvise(MADV_DONTNEED).
#include "platform/low_heap.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/spans.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNO_LOW_HEAP_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VARNO_LOW_HEAP_POISON)
#define VARNO_LOW_HEAP_POISON 1
#endif
#ifdef VARNO_LOW_HEAP_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace low_heap {

namespace {

constexpr std::uintptr_t k_4gib = std::uintptr_t{1} << 32;

// Where the region is asked for, in this order. The gigabyte from 2 GiB lies above what
// MAP_32BIT hands out (1 GiB to 2 GiB, left to others) and is free in ordinary processes: the
// program's image and data lie near the bottom, shared libraries and stacks near the top of the
// address space. Sanitizer builds keep shadow memory from just below 2 GiB upwards, so the
// smaller regions from 256 MiB fit beneath the MAP_32BIT window.
struct Place {
  std::uintptr_t address;
  std::size_t bytes;
};
constexpr Place k_places[] = {
    {std::uintptr_t{2} << 30, std::size_t{1} << 30},
    {std::uintptr_t{2} << 30, std::size_t{512} << 20},
    {std::uintptr_t{256} << 20, std::size_t{512} << 20},
    {std::uintptr_t{256} << 20, std::size_t{256} << 20},
    {std::uintptr_t{256} << 20, std::size_t{64} << 20},
};

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0
#endif

struct Heap {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  bool tried = false;
  unsigned char* base = nullptr;
  std::size_t bytes = 0;
  spans::SpanMap map;
};
constinit Heap g_heap;

struct Hold {
  Hold() {
    while (g_heap.busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Hold() { g_heap.busy.clear(std::memory_order_release); }
};

void reserve() {
  g_heap.tried = true;
  for (const Place& place : k_places) {
    void* p = mmap(reinterpret_cast<void*>(place.address), place.bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (reinterpret_cast<std::uintptr_t>(p) != place.address) {  // a kernel that took it as a hint
      munmap(p, place.bytes);
      continue;
    }
    // The span table (one entry per page, 1/256 of the region) takes the region's first pages,
    // which are never handed out; only the entries at the ends of free spans are ever touched.
    g_heap.base = static_cast<unsigned char*>(p);
    g_heap.bytes = place.bytes;
    auto granules = static_cast<std::uint32_t>(place.bytes / k_page);
    g_heap.map.reset(static_cast<spans::Entry*>(p), granules);
    g_heap.map.take_fresh(static_cast<std::uint32_t>(
        (granules * sizeof(spans::Entry) + k_page - 1) / k_page));
    return;
  }
}

void* system_pages(std::size_t bytes) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
  flags |= MAP_32BIT;
#endif
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (reinterpret_cast<std::uintptr_t>(p) + bytes > k_4gib) {
    munmap(p, bytes);
    return nullptr;
  }
  return p;
}

void release_pages(std::uint32_t start, std::uint32_t count, void*) {
  madvise(g_heap.base + std::size_t{start} * k_page, std::size_t{count} * k_page, MADV_DONTNEED);
}

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + k_page - 1) / k_page;
}

inline void unpoison(void* p, std::size_t n) {
#ifdef VARNO_LOW_HEAP_POISON
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
inline void poison(void* p, std::size_t n) {
#ifdef VARNO_LOW_HEAP_POISON
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// From the region: fresh pages only, or any span; nullptr when the region has no room.
void* from_region(std::size_t pages, bool fresh) {
  if (pages == 0 || pages > spans::k_max_granules) return nullptr;
  Hold hold;
  if (!g_heap.tried) reserve();
  if (g_heap.base == nullptr) return nullptr;
  auto count = static_cast<std::uint32_t>(pages);
  std::uint32_t start = fresh ? g_heap.map.take_fresh(count) : g_heap.map.take(count);
  if (start == spans::k_none) return nullptr;
  return g_heap.base + std::size_t{start} * k_page;
}

}  // namespace

void* take(std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  if (void* p = from_region(pages, false)) {
    unpoison(p, pages * k_page);
    return p;
  }
  return system_pages(pages * k_page);
}

void* take_zeroed(std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  if (void* p = from_region(pages, true)) return p;
  void* p = from_region(pages, false);
  if (p == nullptr) return system_pages(pages * k_page);
  unpoison(p, pages * k_page);
  std::memset(p, 0, pages * k_page);
  return p;
}

void give(void* address, std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  if (!owns(address)) {
    munmap(address, pages * k_page);
    return;
  }
  poison(address, pages * k_page);
  Hold hold;
  auto start =
      static_cast<std::uint32_t>((static_cast<unsigned char*>(address) - g_heap.base) / k_page);
  g_heap.map.give(start, static_cast<std::uint32_t>(pages));
  g_heap.map.trim(static_cast<std::uint32_t>(k_idle_bound / k_page), release_pages, nullptr);
}

Figures figures() {
  Hold hold;
  return {g_heap.bytes, std::size_t{g_heap.map.top()} * k_page,
          std::size_t{g_heap.map.free_granules()} * k_page,
          std::size_t{g_heap.map.dirty_granules()} * k_page};
}

bool owns(const void* address) {
  auto* p = static_cast<const unsigned char*>(address);
  return g_heap.base != nullptr && p >= g_heap.base && p < g_heap.base + g_heap.bytes;
}

}  // namespace low_heap
