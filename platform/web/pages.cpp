// Pages and never-released static memory on the web (platform/pages.h): the WebAssembly memory.
// Every address of a 32-bit WebAssembly memory lies below 4 GiB, so map_low is the C library's
// page-aligned allocation from the heap (which grows the memory when it must) and unmap_low its
// release. Static data is cut from zeroed 64 KiB chunks of the same heap, never given back. The
// web build has one thread: nothing here takes a lock.
#include "platform/pages.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/internal/system_pages.h"

namespace platform {

namespace {

constexpr std::size_t k_page = 4096;

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + k_page - 1) & ~(k_page - 1);
}

}  // namespace

void* system_map_low(std::size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - k_page) return nullptr;
  return std::aligned_alloc(k_page, whole_pages(bytes));
}

void system_unmap_low(void* address, std::size_t) {
  std::free(address);
}

void* low_static(std::size_t bytes) {
  constexpr std::size_t k_chunk = 64 << 10;
  static unsigned char* next = nullptr;
  static std::size_t left = 0;
  bytes = (bytes + 15) & ~std::size_t{15};
  if (bytes > left) {
    const std::size_t size = bytes > k_chunk ? whole_pages(bytes) : k_chunk;
    void* chunk = std::aligned_alloc(16, size);
    if (chunk == nullptr) {
      static const char text[] = "out of low memory for static data\n";
      (void)!write(2, text, sizeof text - 1);
      std::abort();
    }
    std::memset(chunk, 0, size);
    next = static_cast<unsigned char*>(chunk);
    left = size;
  }
  void* answer = next;
  next += bytes;
  left -= bytes;
  return answer;
}

}  // namespace platform
