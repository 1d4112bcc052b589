// Accounting of the hunk store for the reliability tests and the fuzz harness (which compiles this
// file too; it needs no test framework).
//
// start() puts a recording page source in front of the current one and empties the store, so that
// from then on every region and big block the store maps is known. live_bytes() is then exact:
// what the store mapped, less what lies on its lists; a call that leaks a hunk leaves it higher.
// check_lists() walks every list word by word and reports what is wrong with them.
//
// Nothing may hold a hunk across start(). The recording source forwards to the source that was
// installed before it (so tests may still inject failures below it with set_failing_source).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store_ledger {

// Installs the recording source (once per process) and resets the store.
void start();
// Bytes handed out by the store and not given back (0 after start()). The count is exact once the
// mappings that trimming gave back are forgotten, which costs a system call per mapping: it is
// done only when the first count differs from `expected`.
std::int64_t live_bytes(std::int64_t expected = 0);
// Bytes of 524,288-byte regions and of big blocks mapped so far and still mapped.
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
