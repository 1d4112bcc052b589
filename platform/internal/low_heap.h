// The low heap: the system page source beneath map_low / unmap_low (platform/pages.h).
//
// Requests are served in whole 4 KiB pages: first from 1 MiB of the program's static data when
// that lies below 4 GiB (a statically linked program), then from one region below 4 GiB that is
// reserved when first needed (its pages cost nothing until touched). Released spans are kept for
// reuse, so that a big block asked for again finds pages that are already mapped and resident; the
// pages of idle spans go back to the system only when more than k_idle_bound bytes of them wait.
// When the region cannot be reserved, or is full, each request maps pages of its own and each
// release unmaps them, as a plain page source would.
//
// What take() hands out is readable and writable, and its contents are unspecified: a reused
// span holds what its last owner left. take_zeroed() is for callers that need zeros.
#pragma once

#include <cstddef>

namespace varno::platform {

namespace low_heap {

inline constexpr std::size_t k_page = 4096;
// Idle pages kept resident for reuse; past this, idle spans are given back down to half of it.
inline constexpr std::size_t k_idle_bound = std::size_t{32} << 20;

// `bytes` (rounded up to whole pages) below 4 GiB, page-aligned; nullptr when no low memory is
// left. The caller owns the pages until it gives them back.
void* take(std::size_t bytes);
// As take(), all bytes zero. Pages that were never handed out cost nothing to clear.
void* take_zeroed(std::size_t bytes);
// Gives back what take() or take_zeroed() answered, with the same byte count (or the pages of
// any part of it); the caller must not touch them again.
void give(void* address, std::size_t bytes);

// For tests and benchmarks: the region and what is waiting in it.
struct Figures {
  std::size_t reserved;  // bytes of the static pages in use and of the region (0: neither)
  std::size_t used;      // bytes below the region's top (handed out at least once)
  std::size_t idle;      // bytes in released spans
  std::size_t resident;  // bytes of released spans whose pages may still be resident
};
Figures figures();
// Whether `address` lies in the region.
bool owns(const void* address);

}  // namespace low_heap

}  // namespace varno::platform
