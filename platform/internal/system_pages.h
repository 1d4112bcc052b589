// The system's own page source and release, one pair for each operating system
// (platform/posix/pages.cpp, platform/windows/pages.cpp). platform/pages.cpp's map_low and
// unmap_low go through them unless a test has installed its own (platform/pages_testing.h).
#pragma once

#include <cstddef>

namespace platform {

// What map_low and unmap_low promise (platform/pages.h), straight from the system.
void* system_map_low(std::size_t bytes);
void system_unmap_low(void* address, std::size_t bytes);

}  // namespace platform
