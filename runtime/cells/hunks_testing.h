// Test seams of the hunk store (runtime/cells/hunks.h).
#pragma once

#include <cstdint>

namespace varno {

// Inspection for tests: a snapshot of the store's lists (addresses as seen by the store). Reading
// it takes the heap lock. The walks are bounded by `limit` entries per list.
//
// Free small blocks may also wait in the caches of threads (hunks.h). Taking a snapshot first
// returns the calling thread's cached blocks to the class lists, in order (they are the top of
// those lists as the thread sees them, so what it is given next does not change), and counts the
// blocks that the caches of other threads hold. Every free block is therefore on a list or in
// cached_counts.
namespace hunk_store {
struct Snapshot {
  std::uint32_t class_counts[255];   // blocks on each class list
  std::uint32_t class_heads[255];    // first block of each class list (0: empty)
  std::uint32_t cached_counts[255];  // blocks of each class in the caches of other threads
  std::uint32_t thread_caches;       // threads with a cache (the calling one among them)
  std::uint32_t block_count;         // whole 4096-byte blocks on the block list
  std::uint32_t block_head;          // first block of the block list
  std::uint32_t piece_count;         // pieces on the piece list
  std::uint32_t piece_head;          // first piece (0: none)
  std::uint32_t piece_head_size;     // its size
  std::uint32_t ring_count;          // blocks on the big ring
  std::uint32_t ring_head;           // the ring's head (0: empty)
  std::uint32_t ring_tail;           // the ring's tail
  std::uint64_t ring_total;          // the total of the sizes on the ring
  std::uint64_t regions;             // 524,288-byte regions taken so far
};
Snapshot snapshot(std::uint32_t limit = 1u << 20);
// The blocks of the block list, in list order (head first).
std::uint32_t block_list(std::uint32_t* out, std::uint32_t max);
// The sizes of the pieces and of the big-ring blocks, in list order (head first).
std::uint32_t piece_sizes(std::uint32_t* out, std::uint32_t max);
std::uint32_t ring_sizes(std::uint32_t* out, std::uint32_t max);
// The calling thread's cache, on by default. Off returns its blocks to the lists and serves the
// thread from the lists alone until it is turned on again (a comparison of both ways).
void use_thread_cache(bool on);
// Empties every list and every thread's cache and forgets the regions (their memory is leaked,
// never reused), so that a test starts from the store's initial state. Only for tests; nothing may
// hold a hunk across it, and no other thread may be using the store meanwhile.
void reset_for_tests();
}  // namespace hunk_store

}  // namespace varno
