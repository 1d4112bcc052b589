// Pages: memory below 4 GiB, so that a 32-bit cell can hold a hunk's address.
//
// - A page source that maps memory below 4 GiB, and its release. Tests replace both
//   (platform/pages_testing.h) to inject allocation failures and to watch what is given back.
// - Never-released static data in low memory (string constants, message slots, name records).
#pragma once

#include <cstddef>

namespace varno::platform {

// Maps `bytes` of read-write memory entirely below 4 GiB; nullptr when the system refuses or can
// only place it higher. The contents are unspecified: the system source reuses released pages
// (platform/internal/low_heap.h), so callers that need zeros clear what they use. The caller owns
// the mapping and gives it back with unmap_low.
void* map_low(std::size_t bytes);
// Gives back a mapping of map_low (null does nothing).
void unmap_low(void* address, std::size_t bytes);

// Never-released low memory: `bytes` zeroed, 16-byte aligned. Aborts the process when even this
// fails, since nothing can be reported without the constants it holds.
void* low_static(std::size_t bytes);

}  // namespace varno::platform
