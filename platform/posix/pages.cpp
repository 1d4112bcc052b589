// Pages below 4 GiB and never-released low static memory on POSIX (platform/pages.h).
#include "platform/pages.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/low_heap.h"
#include "platform/pages_testing.h"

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
