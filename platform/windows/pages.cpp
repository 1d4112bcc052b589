// The low heap's system calls on Windows (platform/internal/system_pages.h): VirtualAlloc below
// 4 GiB.
//
// Windows hands out address space in 64 KiB units. On Windows x86 every address lies below
// 4 GiB, so the system chooses; on Windows x64, which has no "below 4 GiB" request of its own, a
// mapping asks for a chosen address: the walk goes over the free regions of the low 4 GiB with
// VirtualQuery, from where the last mapping ended, and reserves at the first 64 KiB boundary that
// leaves room. The region is reserved once and its pages committed as the low heap first hands
// them out (committed memory is zeroed); idle pages are reset (MEM_RESET: still committed, their
// contents no longer kept, so they cost no memory until written again). Pages of their own are
// reserved and committed together and given back whole with VirtualFree (MEM_RELEASE).
#include <windows.h>

#include <cstdint>
#include <iterator>
#include <mutex>

#include "platform/internal/system_pages.h"

namespace varno::platform {

namespace {

constexpr std::uint64_t k_low_limit = std::uint64_t{1} << 32;
constexpr std::uint64_t k_granularity = 64 * 1024;
constexpr bool k_every_address_low = sizeof(void*) == 4;

// The sizes the region is asked for, in this order: on x86 a quarter of the 2 GiB of a process
// at most, so that the C library's heap and the threads' stacks keep their room.
constexpr std::size_t k_region_sizes_64[] = {std::size_t{1} << 30, std::size_t{512} << 20,
                                             std::size_t{256} << 20, std::size_t{64} << 20};
constexpr std::size_t k_region_sizes_32[] = {std::size_t{512} << 20, std::size_t{256} << 20,
                                             std::size_t{64} << 20};

// Where the next walk for free address space starts (above the first 64 KiB, which Windows never
// hands out).
std::uint64_t g_cursor = 0x10000000u;
std::mutex g_lock;

// Reserves (and with MEM_COMMIT in `allocation` commits) `bytes` below 4 GiB, or answers nullptr.
void* allocate_low(std::size_t bytes, DWORD allocation) {
  if (bytes == 0 || bytes >= k_low_limit) return nullptr;
  if constexpr (k_every_address_low)
    return VirtualAlloc(nullptr, bytes, allocation, PAGE_READWRITE);
  const std::uint64_t size = (bytes + k_granularity - 1) & ~(k_granularity - 1);
  std::lock_guard<std::mutex> hold(g_lock);
  // Two rounds: from the cursor to 4 GiB, then from the bottom up to the cursor.
  const std::uint64_t starts[2] = {g_cursor, k_granularity};
  const std::uint64_t ends[2] = {k_low_limit, g_cursor + size};
  for (int round = 0; round < 2; ++round) {
    std::uint64_t at = starts[round];
    while (at + size <= ends[round] && at + size <= k_low_limit) {
      MEMORY_BASIC_INFORMATION info;
      if (VirtualQuery(reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), &info,
                       sizeof info) == 0)
        break;
      const std::uint64_t base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
      const std::uint64_t end = base + info.RegionSize;
      if (info.State == MEM_FREE) {
        const std::uint64_t aligned = (at + k_granularity - 1) & ~(k_granularity - 1);
        if (aligned + size <= end && aligned + size <= k_low_limit) {
          void* p = VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(aligned)),
                                 static_cast<std::size_t>(size), allocation, PAGE_READWRITE);
          if (p != nullptr) {
            g_cursor = aligned + size;
            return p;
          }
        }
      }
      if (end <= at) break;
      at = end;
    }
  }
  return nullptr;
}

}  // namespace

void* system_reserve_region(std::size_t* bytes) {
  const std::size_t* sizes = k_every_address_low ? k_region_sizes_32 : k_region_sizes_64;
  const std::size_t count =
      k_every_address_low ? std::size(k_region_sizes_32) : std::size(k_region_sizes_64);
  for (std::size_t i = 0; i < count; ++i) {
    if (void* p = allocate_low(sizes[i], MEM_RESERVE)) {
      *bytes = sizes[i];
      return p;
    }
  }
  return nullptr;
}

bool system_commit_region(void* address, std::size_t bytes) {
  return VirtualAlloc(address, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void system_discard_region(void* address, std::size_t bytes) {
  VirtualAlloc(address, bytes, MEM_RESET, PAGE_READWRITE);
}

void* system_own_pages(std::size_t bytes) {
  return allocate_low(bytes, MEM_RESERVE | MEM_COMMIT);
}

void system_free_own_pages(void* address, std::size_t) {
  VirtualFree(address, 0, MEM_RELEASE);
}

}  // namespace varno::platform
