// Low pages where the system has no flag for them (MAP_32BIT is x86-64's alone): a mapping below
// 4 GiB asked for by address. A processor's context file uses it for machine::map_low_pages
// (context_aarch64.cpp); it works on every Linux, so it is built and tested everywhere.
#pragma once

#include <cstddef>

namespace varno::platform {

// Maps `bytes` of zeroed read-write memory entirely below 4 GiB by trying addresses there with
// MAP_FIXED_NOREPLACE, which never replaces an existing mapping; nullptr when no free range of
// that size is left below 4 GiB or the system refuses. Safe to call from any thread.
void* map_below_4g_by_hint(std::size_t bytes);

}  // namespace varno::platform
