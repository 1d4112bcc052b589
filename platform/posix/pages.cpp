// The low heap's system calls on POSIX (platform/internal/system_pages.h): one mmap reservation
// at a fixed address below 4 GiB, usable as it is, idle pages given back with
// madvise(MADV_DONTNEED), and pages of their own from the processor's file (machine.h).
#include <sys/mman.h>

#include <cstdint>

#include "platform/internal/system_pages.h"
#include "platform/posix/machine.h"

namespace varno::platform {

namespace {

constexpr std::uint64_t k_4gib = std::uint64_t{1} << 32;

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

}  // namespace

void* system_reserve_region(std::size_t* bytes) {
  for (const Place& place : k_places) {
    void* p = mmap(reinterpret_cast<void*>(place.address), place.bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (reinterpret_cast<std::uintptr_t>(p) != place.address) {  // a kernel that took it as a hint
      munmap(p, place.bytes);
      continue;
    }
    *bytes = place.bytes;
    return p;
  }
  return nullptr;
}

bool system_commit_region(void*, std::size_t) {
  return true;
}

void system_discard_region(void* address, std::size_t bytes) {
  madvise(address, bytes, MADV_DONTNEED);
}

// Preferably low (MAP_32BIT on x86-64, a search by address on arm64: the processor's file,
// machine.h).
void* system_own_pages(std::size_t bytes) {
  void* p = machine::map_low_pages(bytes);
  if (p == nullptr) return nullptr;
  if (reinterpret_cast<std::uintptr_t>(p) + bytes > k_4gib) {
    munmap(p, bytes);
    return nullptr;
  }
  return p;
}

void system_free_own_pages(void* address, std::size_t bytes) {
  munmap(address, bytes);
}

}  // namespace varno::platform
