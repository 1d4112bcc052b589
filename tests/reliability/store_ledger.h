// Accounting of the hunk store for the reliability tests and the fuzz harness (which compiles this
// file too; it needs no test framework).
//
// start() puts a recording page source and page release in front of the current ones and empties
// the store, so that from then on every region and big block the store maps, and every block its
// trimming gives back, is known. live_bytes() is then exact: what the store has mapped, less what
// lies on its lists; a call that leaks a hunk leaves it higher. Stream records and buffers come
// from the same source: an open file stream counts as live.
// check_lists() walks every list word by word and reports what is wrong with them. Free blocks in
// threads' caches count as free: the calling thread's go back to the lists when the store's
// snapshot is taken, other threads' are counted (hunks_testing.h).
//
// Nothing may hold a hunk across start(). The recording source forwards to the source that was
// installed before it, unless set_failing_source makes it refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store_ledger {

// Installs the recording source (once per process) and resets the store.
void start();
// Bytes handed out by the store and not given back (0 after start()).
std::int64_t live_bytes();
// Bytes of the mappings made through the page source and not given back.
std::int64_t mapped_bytes();

// Failure injection in the recording source: of the mappings of `min_bytes` to `max_bytes`, the
// next `after` succeed and every later one fails. after < 0 turns injection off.
void set_failing_source(std::int64_t after, std::size_t min_bytes = 0,
                        std::size_t max_bytes = SIZE_MAX);
// Mappings refused by the injection so far.
std::uint64_t refused_mappings();

struct ListCheck {
  std::vector<std::string> problems;  // empty when the lists are sound
  std::uint64_t class_blocks = 0;     // blocks on the class lists
  std::uint64_t cached_blocks = 0;    // blocks in the caches of other threads (counted, not walked)
  std::uint64_t whole_blocks = 0;     // 4096-byte blocks on the block list
  std::uint64_t pieces = 0;
  std::uint64_t ring_blocks = 0;
  std::uint64_t small_free_bytes = 0;  // class blocks, whole blocks and pieces
  std::uint64_t ring_bytes = 0;
  std::uint64_t region_bytes = 0;  // regions the store took, times 524,288
};
// Under the heap lock: every class list well-formed (16-byte aligned blocks inside a mapped
// region, no cycle), the block list and the pieces likewise (piece sizes multiples of 16 from 32
// to 4096), the ring closed with its tail before its head, each ring block a whole mapping of its
// size, no byte of memory on two lists, the counts equal to the store's own snapshot and the ring
// total equal to the sizes on it. With `live_small_bytes` given (>= 0), the small free bytes plus
// it must make up the regions exactly.
ListCheck check_lists(std::int64_t live_small_bytes = -1);

}  // namespace store_ledger
