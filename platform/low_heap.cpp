// The low heap (platform/internal/low_heap.h), the same on every system: 1 MiB of static data
// when it lies below 4 GiB, then one region that the system reserves below 4 GiB; spans kept by
// spans::SpanMap. What the system does for it (the reservation, making fresh pages of the region
// usable, discarding idle pages, pages of their own when the region has no room) is in
// platform/internal/system_pages.h.
#include "platform/internal/low_heap.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/internal/spans.h"
#include "platform/internal/system_pages.h"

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

namespace varno::platform {

namespace low_heap {

namespace {

constexpr std::uint64_t k_4gib = std::uint64_t{1} << 32;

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

// The heap's brief lock. A waiter that has spun for a while yields its processor: the holder may
// have been preempted, and spinning on would only keep it from running.
struct Hold {
  Hold() {
    for (int spin = 0; g_heap.busy.test_and_set(std::memory_order_acquire); ++spin)
      if (spin >= 100) std::this_thread::yield();
  }
  ~Hold() { g_heap.busy.clear(std::memory_order_release); }
};

void reserve() {
  g_heap.tried = true;
  std::size_t bytes = 0;
  void* p = system_reserve_region(&bytes);
  if (p == nullptr) return;
  // The span table (one entry per page, 1/256 of the region) takes the region's first pages,
  // which are never handed out; only the entries at the ends of free spans are ever touched.
  auto granules = static_cast<std::uint32_t>(bytes / k_page);
  auto table_pages =
      static_cast<std::uint32_t>((granules * sizeof(spans::Entry) + k_page - 1) / k_page);
  if (!system_commit_region(p, std::size_t{table_pages} * k_page)) return;
  g_heap.base = static_cast<unsigned char*>(p);
  g_heap.bytes = bytes;
  g_heap.map.reset(static_cast<spans::Entry*>(p), granules);
  g_heap.map.take_fresh(table_pages);
}

// Discards the pages of a span that trim() cleans; the context is the base address of the span
// map's pages.
void release_pages(std::uint32_t start, std::uint32_t count, void* base) {
  system_discard_region(static_cast<unsigned char*>(base) + std::size_t{start} * k_page,
                        std::size_t{count} * k_page);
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
    g_heap.first_usable =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(g_first)) + k_first_bytes <=
        k_4gib;
    if (g_heap.first_usable) g_heap.first.reset(g_first_table, k_first_granules);
  }
  if (g_heap.first_usable) {
    std::uint32_t start = fresh ? g_heap.first.take_fresh(count) : g_heap.first.take(count);
    if (start != spans::k_none) return g_first + std::size_t{start} * k_page;
  }
  if (!g_heap.tried) reserve();
  if (g_heap.base == nullptr) return nullptr;
  const std::uint32_t top = g_heap.map.top();
  std::uint32_t start = fresh ? g_heap.map.take_fresh(count) : g_heap.map.take(count);
  if (start == spans::k_none) return nullptr;
  unsigned char* p = g_heap.base + std::size_t{start} * k_page;
  // Granules from the top are handed out for the first time: the system makes them usable.
  if (start >= top && !system_commit_region(p, pages * k_page)) {
    g_heap.map.give(start, count);
    return nullptr;
  }
  return p;
}

}  // namespace

void* take(std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  if (void* p = from_heap(pages, false)) {
    unpoison(p, pages * k_page);
    return p;
  }
  return system_own_pages(pages * k_page);
}

void* take_zeroed(std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  if (void* p = from_heap(pages, true)) return p;
  void* p = from_heap(pages, false);
  if (p == nullptr) return system_own_pages(pages * k_page);
  unpoison(p, pages * k_page);
  std::memset(p, 0, pages * k_page);
  return p;
}

void give(void* address, std::size_t bytes) {
  std::size_t pages = whole_pages(bytes);
  auto* p = static_cast<unsigned char*>(address);
  if (!owns(p)) {
    system_free_own_pages(address, pages * k_page);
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

// The system page source is the low heap: released pages wait there for reuse.
void* system_map_low(std::size_t bytes) {
  return low_heap::take(bytes);
}

void system_unmap_low(void* address, std::size_t bytes) {
  low_heap::give(address, bytes);
}

}  // namespace varno::platform
