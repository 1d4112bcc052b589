// Pages on Windows (platform/pages.h): VirtualAlloc at chosen addresses below 4 GiB.
//
// Windows hands out address space in 64 KiB units and has no "below 4 GiB" request of its own, so
// the page source asks for a chosen address: it walks the free regions of the low 4 GiB with
// VirtualQuery, from where the last mapping ended, and reserves and commits at the first 64 KiB
// boundary that leaves room. Memory that VirtualAlloc commits is zeroed. A mapping is given back
// whole with VirtualFree (MEM_RELEASE), which is how unmap_low is called.
//
// Requests of less than 64 KiB share 64 KiB reservations: each such chunk commits only the pages
// handed out, a page map per chunk tells which, and a chunk whose last page is given back is
// released. So a small mapping costs its pages, not 64 KiB of the 4 GiB.
#include "platform/pages.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/internal/system_pages.h"

namespace platform {

namespace {

constexpr std::uintptr_t k_low_limit = std::uintptr_t{1} << 32;
constexpr std::uintptr_t k_granularity = 64 * 1024;
constexpr std::uintptr_t k_page = 4096;
constexpr int k_chunk_pages = static_cast<int>(k_granularity / k_page);  // 16
constexpr std::size_t k_chunks = k_low_limit / k_granularity;            // 65536

// Where the next walk for free address space starts (above the first 64 KiB, which Windows never
// hands out).
std::uintptr_t g_cursor = 0x10000000u;

// Reserves and commits `bytes` at a 64 KiB boundary below 4 GiB, or answers nullptr.
void* reserve_low(std::size_t bytes, DWORD allocation) {
  const std::uintptr_t size = (bytes + k_granularity - 1) & ~(k_granularity - 1);
  if (size == 0 || size >= k_low_limit) return nullptr;
  // Two rounds: from the cursor to 4 GiB, then from the bottom up to the cursor.
  const std::uintptr_t starts[2] = {g_cursor, k_granularity};
  const std::uintptr_t ends[2] = {k_low_limit, g_cursor + size};
  for (int round = 0; round < 2; ++round) {
    std::uintptr_t at = starts[round];
    while (at + size <= ends[round] && at + size <= k_low_limit) {
      MEMORY_BASIC_INFORMATION info;
      if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == 0) break;
      const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
      const std::uintptr_t end = base + info.RegionSize;
      if (info.State == MEM_FREE) {
        const std::uintptr_t aligned = (at + k_granularity - 1) & ~(k_granularity - 1);
        if (aligned + size <= end && aligned + size <= k_low_limit) {
          void* p =
              VirtualAlloc(reinterpret_cast<void*>(aligned), size, allocation, PAGE_READWRITE);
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

// The chunks that small mappings share: the pages handed out of each (bit i: page i), and the
// chunks that still have free pages.
struct ChunkMap {
  std::uint16_t used[k_chunks];
  bool shared[k_chunks];
};
ChunkMap* chunk_map() {
  // Kept off the program's image: 196 KiB that only a program with small mappings touches.
  static ChunkMap* map = static_cast<ChunkMap*>(std::calloc(1, sizeof(ChunkMap)));
  return map;
}
std::uintptr_t g_open_chunk = 0;  // a shared chunk with free pages, or 0
std::mutex g_lock;

std::uint16_t run_mask(int first, int count) {
  return static_cast<std::uint16_t>(((1u << count) - 1u) << first);
}

// `count` pages of a chunk, free and in a row: the first page's index, or -1.
int free_run(std::uint16_t used, int count) {
  for (int first = 0; first + count <= k_chunk_pages; ++first) {
    if ((used & run_mask(first, count)) == 0) return first;
  }
  return -1;
}

void* map_small(std::size_t bytes) {
  const int count = static_cast<int>((bytes + k_page - 1) / k_page);
  ChunkMap* map = chunk_map();
  if (map == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (g_open_chunk == 0) {
      void* chunk = reserve_low(k_granularity, MEM_RESERVE);
      if (chunk == nullptr) return nullptr;
      g_open_chunk = reinterpret_cast<std::uintptr_t>(chunk);
      map->shared[g_open_chunk / k_granularity] = true;
    }
    const std::size_t index = g_open_chunk / k_granularity;
    const int first = free_run(map->used[index], count);
    if (first < 0) {
      // Full enough: a new chunk takes the request; this one is found again by its releases.
      g_open_chunk = 0;
      continue;
    }
    void* p = reinterpret_cast<void*>(g_open_chunk + static_cast<std::uintptr_t>(first) * k_page);
    if (VirtualAlloc(p, static_cast<std::size_t>(count) * k_page, MEM_COMMIT, PAGE_READWRITE) ==
        nullptr)
      return nullptr;
    map->used[index] = static_cast<std::uint16_t>(map->used[index] | run_mask(first, count));
    return p;
  }
  return nullptr;
}

}  // namespace

void* system_map_low(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes < k_granularity) return map_small(bytes);
  std::lock_guard<std::mutex> hold(g_lock);
  return reserve_low(bytes, MEM_RESERVE | MEM_COMMIT);
}

void system_unmap_low(void* address, std::size_t bytes) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  const std::size_t index = at / k_granularity;
  ChunkMap* map = chunk_map();
  std::lock_guard<std::mutex> hold(g_lock);
  if (map == nullptr || index >= k_chunks || !map->shared[index]) {
    VirtualFree(address, 0, MEM_RELEASE);
    return;
  }
  const int first = static_cast<int>((at % k_granularity) / k_page);
  const int count = static_cast<int>((bytes + k_page - 1) / k_page);
  // Decommitted pages come back zeroed when they are committed again.
  VirtualFree(address, static_cast<std::size_t>(count) * k_page, MEM_DECOMMIT);
  map->used[index] = static_cast<std::uint16_t>(map->used[index] & ~run_mask(first, count));
  const std::uintptr_t chunk = at - at % k_granularity;
  if (map->used[index] == 0 && chunk != g_open_chunk) {
    map->shared[index] = false;
    VirtualFree(reinterpret_cast<void*>(chunk), 0, MEM_RELEASE);
  } else if (g_open_chunk == 0) {
    g_open_chunk = chunk;  // pages are free here again
  }
}

void* low_static(std::size_t bytes) {
  static std::mutex lock;
  static unsigned char* next = nullptr;
  static std::size_t left = 0;
  constexpr std::size_t chunk = 1 << 20;
  std::lock_guard<std::mutex> guard(lock);
  bytes = (bytes + 15) & ~std::size_t{15};
  if (bytes > left) {
    std::size_t size = bytes > chunk ? (bytes + chunk - 1) / chunk * chunk : chunk;
    // Static data never goes through the replaceable page source: failure injection in tests
    // must not take the constants away.
    void* p = system_map_low(size);
    if (p == nullptr) {
      static const char text[] = "out of low memory for static data\n";
      DWORD written = 0;
      WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, sizeof text - 1, &written, nullptr);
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

}  // namespace platform
