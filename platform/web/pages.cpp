// The low heap's system calls on the web (platform/internal/system_pages.h): the WebAssembly
// memory. Every address of a 32-bit WebAssembly memory lies below 4 GiB, and nothing in it can
// be reserved without being taken, so the low heap reserves no region: past its static megabyte,
// each request is pages of its own, page-aligned from the C library's heap (which grows the
// memory when it must), and each release gives them back to it. The web build has one thread.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/internal/system_pages.h"

namespace varno::platform {

namespace {
constexpr std::size_t k_page = 4096;
}  // namespace

void* system_reserve_region(std::size_t*) {
  return nullptr;
}

bool system_commit_region(void*, std::size_t) {
  return true;
}

void system_discard_region(void*, std::size_t) {}

void* system_own_pages(std::size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - k_page) return nullptr;
  const std::size_t whole = (bytes + k_page - 1) & ~(k_page - 1);
  void* p = std::aligned_alloc(k_page, whole);
  if (p != nullptr) std::memset(p, 0, whole);
  return p;
}

void system_free_own_pages(void* address, std::size_t) {
  std::free(address);
}

}  // namespace varno::platform
