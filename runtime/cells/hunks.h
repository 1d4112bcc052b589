// The hunk store: the runtime's allocator for hunks and raw blocks, over the low-memory page
// source. All of it runs under the heap lock. Blocks carry no header of the store's; callers give
// back the size they asked for (or any size of the same class).
#pragma once

#include <cstdint>

namespace varno_run {
// VARNO_RUN$NEW.HUNK: a block of at least `size` (>= 1) bytes whose last word is zero.
void* new_hunk(std::int32_t size);
// VARNO_RUN$FREE.HUNK: gives a block back.
void free_hunk(std::int32_t size, void* address);
// VARNO_RUN$COPY.HUNK: copies (size + 3) / 4 whole words.
void copy_hunk(std::int32_t size, const void* source, void* destination);
}  // namespace varno_run
