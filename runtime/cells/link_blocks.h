// The argument library's 512-byte link blocks and the drains of its two heap types.
//
// A heap record is a count and the address of the first of its link blocks; the blocks form a
// ring through their first word. Link blocks given back wait on one free list (linked through
// their first word) under a lock of its own, separate from the heap lock. Nothing in this system
// fills a heap, so at finalisation the drains find a count of 0.
//
// Ownership: a heap owns its link blocks; a drain gives every block of the ring to the free list
// and leaves the record as it is (the caller clears it if it keeps using it).
#pragma once

#include <cstdint>

namespace varno {

struct HeapRecord {
  std::int32_t count;   // elements in the heap; 0 means no blocks
  std::uint32_t first;  // address of the first link block (blocks live below 4 GiB)
};

}  // namespace varno

namespace varno {

// A 512-byte link block: one from the free list, or a new one from the hunk store. Our own
// helper (the program takes no link blocks); give it back with free_block_512.
void* new_block_512();
// VARNO$FREE.BLOCK..512: puts a block on the free list (its first word becomes the link).
void free_block_512(void* address);
// VARNO$FREE..LINK.BLOCK..PATH.LIST and VARNO$FREE..LINK.BLOCK..STRING: the release routines of
// the two heap types' link blocks.
void free_link_block_path_list(void* address);
void free_link_block_string(void* address);
// VARNO$DRAIN..HEAP..PATH.LIST and VARNO$DRAIN..HEAP..STRING: give back every link block of the
// heap's ring (nothing when the count is 0).
void drain_heap_path_list(const HeapRecord* heap);
void drain_heap_string(const HeapRecord* heap);
// VARNO$BLOCK2.PRIVATE..512, the link-block module's body: nothing with either flag.
void block2_private_512(std::uint8_t flag);

// Blocks on the free list (for tests).
std::uint32_t free_block_count();

}  // namespace varno

namespace varno_run {
// VARNO_RUN$BLOCK2.PRIVATE..512, the runtime library's link-block module body: nothing with
// either flag.
void block2_private_512(std::uint8_t flag);
}  // namespace varno_run
