// The low heap on POSIX systems: 1 MiB of static data when it lies below 4 GiB, then one
// reservation made with mmap at a fixed address below 4 GiB; spans kept by spans::SpanMap, idle
// pages given back with madvise(MADV_DONTNEED).
#include "platform/internal/low_heap.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/internal/spans.h"
#include "platform/posix/machine.h"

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

namespace platform {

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

// The first pages come from static data when the program's data lies below 4 GiB (a statically
// linked program at its fixed address): a short run then needs no reservation at all, and its
// pages sit beside the program's other data, whose page tables already exist (a page touched in
// a fresh region far away costs several times a page next to them).
constexpr std::size_t k_first_bytes = std::size_t{1} << 20;
constexpr auto k_first_granules = static_cast<std::uint32_t>(k_first_bytes / k_page);
// Both are placed after the program's other static data (the large-data section, which the
// linker puts last), so that they do not spread the small variables over more pages.
#if defined(__x86_64__) && defined(__ELF__)
#define VARNO_LATE_DATA __attribute__((section(".lbss.varno_low_heap")))
#else
#define VARNO_LATE_DATA
#endif
alignas(k_page) VARNO_LATE_DATA unsigned char g_first[k_first_bytes];
VARNO_LATE_DATA spans::Entry g_first_table[k_first_granules];

struct Heap {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  bool first_checked = false;
  bool first_usable = false;
  spans::SpanMap first;
  bool tried = false;
  unsigned char* base = nullptr;
  std::size_t bytes = 0;
  spans::SpanMap map;
};
constinit Heap g_heap;

bool in_first(const unsigned char* p) {
  return g_heap.first_usable && p >= g_first && p < g_first + k_first_bytes;
}
bool in_region(const unsigned char* p) {
  return g_heap.base != nullptr && p >= g_heap.base && p < g_heap.base + g_heap.bytes;
}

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
    g_heap.map.take_fresh(
        static_cast<std::uint32_t>((granules * sizeof(spans::Entry) + k_page - 1) / k_page));
    return;
  }
}

// Pages of their own, preferably low (MAP_32BIT on x86-64, a search by address on arm64: the
// processor's file, machine.h).
void* system_pages(std::size_t bytes) {
  void* p = machine::map_low_pages(bytes);
  if (p == nullptr) return nullptr;
  if (reinterpret_cast<std::uintptr_t>(p) + bytes > k_4gib) {
    munmap(p, bytes);
    return nullptr;
  }
  return p;
}

// The context is the base address of the span map's pages.
void release_pages(std::uint32_t start, std::uint32_t count, void* base) {
  madvise(static_cast<unsigned char*>(base) + std::size_t{start} * k_page,
          std::size_t{count} * k_page, MADV_DONTNEED);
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

// From the static first pages, then from the region: fresh pages only, or any span; nullptr
// when neither has room.
void* from_heap(std::size_t pages, bool fresh) {
  if (pages == 0 || pages > spans::k_max_granules) return nullptr;
  auto count = static_cast<std::uint32_t>(pages);
  Hold hold;
  if (!g_heap.first_checked) {
    g_heap.first_checked = true;
    g_heap.first_usable = reinterpret_cast<std::uintptr_t>(g_first) + k_first_bytes <= k_4gib;
    if (g_heap.first_usable) g_heap.first.reset(g_first_table, k_first_granules);
  }
  if (g_heap.first_usable) {
    std::uint32_t start = fresh ? g_heap.first.take_fresh(count) : g_heap.first.take(count);
    if (start != spans::k_none) return g_first + std::size_t{start} * k_page;
  }
  if (!g_heap.tried) reserve();
  if (g_heap.base == nullptr) return nullptr;
  std::uint32_t start = fresh ? g_heap.map.take_fresh(count) : g_heap.map.take(count);
  if (start == spans::k_none) return nullptr;
  return g_heap.base + std::size_t{start} * k_page;
}

}  // namespace

void* take(std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  if (void* p = from_heap(pages, false)) {
    unpoison(p, pages * k_page);
    return p;
  }
  return system_pages(pages * k_page);
}

void* take_zeroed(std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  if (void* p = from_heap(pages, true)) return p;
  void* p = from_heap(pages, false);
  if (p == nullptr) return system_pages(pages * k_page);
  unpoison(p, pages * k_page);
  std::memset(p, 0, pages * k_page);
  return p;
}

void give(void* address, std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  auto* p = static_cast<unsigned char*>(address);
  if (!owns(p)) {
    munmap(address, pages * k_page);
    return;
  }
  poison(address, pages * k_page);
  Hold hold;
  bool first = in_first(p);
  unsigned char* base = first ? g_first : g_heap.base;
  spans::SpanMap& map = first ? g_heap.first : g_heap.map;
  map.give(static_cast<std::uint32_t>((p - base) / k_page), static_cast<std::uint32_t>(pages));
  map.trim(static_cast<std::uint32_t>(k_idle_bound / k_page), release_pages, base);
}

Figures figures() {
  Hold hold;
  std::size_t first = g_heap.first_usable ? k_first_bytes : 0;
  auto pages = [](std::uint32_t n, std::uint32_t m) { return (std::size_t{n} + m) * k_page; };
  return {g_heap.bytes + first, pages(g_heap.map.top(), g_heap.first.top()),
          pages(g_heap.map.free_granules(), g_heap.first.free_granules()),
          pages(g_heap.map.dirty_granules(), g_heap.first.dirty_granules())};
}

bool owns(const void* address) {
  auto* p = static_cast<const unsigned char*>(address);
  return in_first(p) || in_region(p);
}

}  // namespace low_heap

}  // namespace platform
