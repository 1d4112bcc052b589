// Load: several threads hammer NEW.HUNK / FREE.HUNK and the string operations at once (through
// their caches and the heap lock), each checking that its blocks stay its own; afterwards the
// store's lists must be sound: no block on two lists, every list well-formed, the regions fully
// accounted for, the ring total right and nothing left live. A second case inspects the store
// while threads keep blocks in their caches, and again after those threads end.
//
// The work is bounded by a count of operations, not by time; the figures are printed for the
// reliability notes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cells/cell.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/cells/strings.h"
#include "tests/reliability/store_ledger.h"

using namespace varno;

namespace {

constexpr int k_threads = 8;
constexpr int k_operations = 40'000;  // per thread
constexpr int k_slots = 64;           // blocks a thread holds at most

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

struct Block {
  std::uint8_t* address = nullptr;
  std::int32_t size = 0;
  std::uint8_t tag = 0;
};

struct Tally {
  std::uint64_t allocations = 0;
  std::uint64_t big_allocations = 0;
  std::uint64_t string_operations = 0;
  std::vector<std::string> problems;
};

// Sizes: mostly small, across all classes; one in eight big, up to 96 KiB.
std::int32_t pick_size(Rng& rng) {
  const std::uint32_t kind = rng.below(8);
  if (kind == 0) return 4081 + static_cast<std::int32_t>(rng.below(96 * 1024));
  if (kind < 4) return 1 + static_cast<std::int32_t>(rng.below(64));
  return 1 + static_cast<std::int32_t>(rng.below(4080));
}

bool intact(const Block& b) {
  for (std::int32_t i = 0; i < b.size; ++i)
    if (b.address[i] != b.tag) return false;
  return true;
}

void hammer(int thread, Tally& tally) {
  Rng rng{0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(thread + 1)};
  Block blocks[k_slots];
  for (int op = 0; op < k_operations; ++op) {
    if (rng.below(4) == 0) {
      // String operations: make, join, re-case and cut, checking the texts.
      const std::string text(rng.below(700), static_cast<char>('a' + thread));
      OwnedCell a = OwnedCell::adopt(new_cell(text));
      OwnedCell joined = OwnedCell::adopt(cell_concat(a, a));
      OwnedCell upper = OwnedCell::adopt(varno_run::up_s(joined));
      OwnedCell cut = OwnedCell::adopt(cell_tail(upper, static_cast<std::int32_t>(text.size())));
      if (cell_string(joined) != text + text ||
          cell_string(cut) != std::string(text.size(), static_cast<char>('A' + thread)))
        tally.problems.push_back("a string operation gave a wrong text");
      tally.string_operations += 4;
      continue;
    }
    Block& b = blocks[rng.below(k_slots)];
    if (b.address != nullptr) {
      if (!intact(b)) tally.problems.push_back("a block held by one thread was overwritten");
      varno_run::free_hunk(b.size, b.address);
      b = Block{};
      continue;
    }
    b.size = pick_size(rng);
    b.address = static_cast<std::uint8_t*>(varno_run::new_hunk(b.size));
    b.tag = static_cast<std::uint8_t>(thread * k_slots + op);
    std::uint32_t last;
    std::memcpy(&last, b.address + ((b.size - 1) & ~3), 4);
    if (last != 0) tally.problems.push_back("a new block's last word was not zero");
    std::memset(b.address, b.tag, static_cast<std::size_t>(b.size));
    ++tally.allocations;
    if (b.size > 4080) ++tally.big_allocations;
  }
  for (Block& b : blocks) {
    if (b.address == nullptr) continue;
    if (!intact(b)) tally.problems.push_back("a block held by one thread was overwritten");
    varno_run::free_hunk(b.size, b.address);
  }
}

TEST(Load, ThreadsHammeringTheStoreLeaveItsListsSound) {
  store_ledger::start();
  std::vector<Tally> tallies(k_threads);
  const auto started = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) threads.emplace_back(hammer, t, std::ref(tallies[t]));
    for (std::thread& t : threads) t.join();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  Tally total;
  for (const Tally& t : tallies) {
    total.allocations += t.allocations;
    total.big_allocations += t.big_allocations;
    total.string_operations += t.string_operations;
    total.problems.insert(total.problems.end(), t.problems.begin(), t.problems.end());
  }
  EXPECT_EQ(total.problems, std::vector<std::string>{});
  EXPECT_EQ(store_ledger::live_bytes(), 0);
  const store_ledger::ListCheck lists = store_ledger::check_lists(0);
  EXPECT_EQ(lists.problems, std::vector<std::string>{});
  EXPECT_GT(lists.ring_blocks, 0u);
  // Frees never trim the ring, so at the end of the load it may hold any amount; the next big
  // request that finds no block of its size gives blocks back until it holds less than
  // 17,825,792 bytes.
  constexpr std::int32_t k_unmatched = 200'000;  // larger than every block of the load
  void* big = varno_run::new_hunk(k_unmatched);
  const std::uint64_t trimmed_ring = hunk_store::snapshot().ring_total;
  EXPECT_LT(trimmed_ring, 17'825'792u);
  varno_run::free_hunk(k_unmatched, big);
  std::printf(
      "load: %d threads, %llu allocations (%llu big), %llu string operations in %.2f s; after: "
      "%llu regions, %llu class blocks, %llu whole blocks, %llu pieces, %llu ring blocks "
      "(%llu bytes); %llu bytes on the ring after the next unmatched big request\n",
      k_threads, static_cast<unsigned long long>(total.allocations),
      static_cast<unsigned long long>(total.big_allocations),
      static_cast<unsigned long long>(total.string_operations), seconds,
      static_cast<unsigned long long>(lists.region_bytes / 524'288),
      static_cast<unsigned long long>(lists.class_blocks),
      static_cast<unsigned long long>(lists.whole_blocks),
      static_cast<unsigned long long>(lists.pieces),
      static_cast<unsigned long long>(lists.ring_blocks),
      static_cast<unsigned long long>(lists.ring_bytes),
      static_cast<unsigned long long>(trimmed_ring));
}

// The threads' caches under inspection: while threads that have filled their caches are still
// alive, every free block is on a list or counted in their caches, nothing is live and the lists
// are sound; when the threads end, their caches are back on the lists.
TEST(Load, CachedBlocksAreAccountedForAndGoBackWhenTheirThreadsEnd) {
  store_ledger::start();
  constexpr int k_parked = 4;
  std::atomic<int> parked{0};
  std::atomic<bool> leave{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < k_parked; ++t)
    threads.emplace_back([&, t] {
      // Blocks of every class, all given back: the last of each class stay in the cache.
      std::vector<std::pair<void*, std::int32_t>> held;
      for (int i = 0; i < 600; ++i) {
        const std::int32_t size = 1 + (i * 37 + t * 11) % 4080;
        held.emplace_back(varno_run::new_hunk(size), size);
      }
      for (auto [block, size] : held) varno_run::free_hunk(size, block);
      parked.fetch_add(1);
      while (!leave.load()) std::this_thread::yield();
    });
  while (parked.load() != k_parked) std::this_thread::yield();

  hunk_store::Snapshot s = hunk_store::snapshot();
  std::uint64_t cached = 0, cached_above_1024 = 0;
  for (int c = 0; c < 255; ++c) {
    cached += s.cached_counts[c];
    if (c >= 64) cached_above_1024 += s.cached_counts[c];
  }
  EXPECT_GT(cached, 0u);
  EXPECT_GT(cached_above_1024, 0u);
  EXPECT_GE(s.thread_caches, static_cast<std::uint32_t>(k_parked));
  EXPECT_EQ(store_ledger::live_bytes(), 0);
  store_ledger::ListCheck lists = store_ledger::check_lists(0);
  EXPECT_EQ(lists.problems, std::vector<std::string>{});
  EXPECT_EQ(lists.cached_blocks, cached);
  const std::uint64_t free_blocks = lists.class_blocks + lists.cached_blocks;

  leave.store(true);
  for (std::thread& t : threads) t.join();
  s = hunk_store::snapshot();
  for (int c = 0; c < 255; ++c) EXPECT_EQ(s.cached_counts[c], 0u) << "class " << c;
  EXPECT_EQ(store_ledger::live_bytes(), 0);
  lists = store_ledger::check_lists(0);
  EXPECT_EQ(lists.problems, std::vector<std::string>{});
  EXPECT_EQ(lists.class_blocks, free_blocks);
}

}  // namespace
