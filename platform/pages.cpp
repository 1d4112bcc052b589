// The page source and release behind map_low and unmap_low (platform/pages.h), the same on every
// system: the system's own pair (platform/internal/system_pages.h) unless a test has installed
// another (platform/pages_testing.h); and never-released static data, cut from the low heap.
#include "platform/pages.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/console.h"
#include "platform/internal/low_heap.h"
#include "platform/internal/system_files.h"
#include "platform/internal/system_pages.h"
#include "platform/pages_testing.h"

namespace varno::platform {

namespace {

PageSource g_page_source = system_map_low;
PageRelease g_page_release = system_unmap_low;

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
  system_file_write(standard_error(), text, sizeof text - 1);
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

}  // namespace varno::platform
