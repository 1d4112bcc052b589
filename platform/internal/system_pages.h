// The system's page source and the system calls beneath it.
//
// platform/pages.cpp's map_low and unmap_low go through system_map_low and system_unmap_low
// unless a test has installed its own (platform/pages_testing.h). Both are the low heap's
// (platform/internal/low_heap.h, platform/low_heap.cpp), which asks the system for the rest
// below: one set for each operating system (platform/posix/pages.cpp, platform/windows/pages.cpp).
#pragma once

#include <cstddef>

namespace varno::platform {

// What map_low and unmap_low promise (platform/pages.h), from the low heap.
void* system_map_low(std::size_t bytes);
void system_unmap_low(void* address, std::size_t bytes);

// Reserves address space below 4 GiB for the low heap's region: its address, 4 KiB-aligned, with
// its size in *bytes (the largest size the system granted), or nullptr. Its pages are not usable
// before system_commit_region made them so.
void* system_reserve_region(std::size_t* bytes);
// Makes pages of the region usable, zeroed (POSIX's reservation is usable as it is; Windows
// commits them): false when the system refuses.
bool system_commit_region(void* address, std::size_t bytes);
// Tells the system that the contents of pages of the region are no longer needed: they stay
// usable, read as anything, and cost no memory until written again.
void system_discard_region(void* address, std::size_t bytes);
// Zeroed read-write pages of their own below 4 GiB, for a request that the region cannot serve,
// or nullptr; and their release, whole.
void* system_own_pages(std::size_t bytes);
void system_free_own_pages(void* address, std::size_t bytes);

}  // namespace varno::platform
