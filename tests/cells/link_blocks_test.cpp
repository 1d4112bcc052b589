#include "runtime/cells/link_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace varno;

namespace {

std::uint32_t word(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A heap whose n link blocks form a ring through their first word.
HeapRecord ring_of(std::vector<void*>& blocks, int n) {
  for (int i = 0; i < n; ++i) blocks.push_back(varno::new_block_512());
  for (int i = 0; i < n; ++i) {
    std::uint32_t next = word(blocks[static_cast<std::size_t>((i + 1) % n)]);
    std::memcpy(blocks[static_cast<std::size_t>(i)], &next, 4);
  }
  return HeapRecord{n * 7, word(blocks[0])};
}

TEST(LinkBlocks, DrainsGiveEveryBlockOfTheRingBack) {
  for (auto drain : {varno::drain_heap_path_list, varno::drain_heap_string}) {
    for (int n : {1, 2, 5}) {
      std::vector<void*> blocks;
      HeapRecord heap = ring_of(blocks, n);
      std::uint32_t before = varno::free_block_count();
      drain(&heap);
      EXPECT_EQ(varno::free_block_count(), before + static_cast<std::uint32_t>(n)) << n;
      // The record is left as it was.
      EXPECT_EQ(heap.count, n * 7);
      EXPECT_EQ(heap.first, word(blocks[0]));
      // The blocks are reused.
      for (int i = 0; i < n; ++i) varno::new_block_512();
      EXPECT_EQ(varno::free_block_count(), before);
    }
  }
}

TEST(LinkBlocks, AnEmptyHeapDrainsNothing) {
  std::uint32_t before = varno::free_block_count();
  HeapRecord empty{0, 0};
  varno::drain_heap_path_list(&empty);
  varno::drain_heap_string(&empty);
  // A count of 0 is trusted even when a block address is left in the record.
  std::vector<void*> blocks;
  HeapRecord stale = ring_of(blocks, 2);
  stale.count = 0;
  varno::drain_heap_string(&stale);
  EXPECT_EQ(varno::free_block_count(), before);
  varno::block2_private_512(0);
  varno::block2_private_512(1);
  varno_run::block2_private_512(1);
  EXPECT_EQ(varno::free_block_count(), before);
}

}  // namespace
