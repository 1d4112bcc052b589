#include "runtime/cells/hunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/locks.h"
#include "platform/pages.h"
#include "platform/pages_testing.h"
#include "runtime/cells/hunks_testing.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/threads.h"

using namespace varno;

namespace {

std::uint32_t word(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

std::vector<std::uint32_t> pieces() {
  std::uint32_t out[64];
  std::uint32_t n = hunk_store::piece_sizes(out, 64);
  return {out, out + n};
}

std::vector<std::uint32_t> ring() {
  std::uint32_t out[64];
  std::uint32_t n = hunk_store::ring_sizes(out, 64);
  return {out, out + n};
}

// Whether another thread could take the heap lock now; always in a WebAssembly test, whose one
// thread nothing can keep waiting.
bool heap_lock_is_free() {
  if (!varno_test::k_threads) return true;
  bool free = false;
  std::thread t([&] {
    free = platform::heap_lock().try_lock();
    if (free) platform::heap_lock().unlock();
  });
  t.join();
  return free;
}

// Each test starts from the store's initial state: empty lists, no region.
class HunkStore : public ::testing::Test {
 protected:
  void SetUp() override { hunk_store::reset_for_tests(); }
  void TearDown() override { hunk_store::reset_for_tests(); }
};

TEST_F(HunkStore, SmallSizesChooseTheirClass) {
  const std::pair<std::int32_t, int> cases[] = {{1, 0},    {2, 0},      {16, 0},    {17, 1},
                                                {32, 1},   {33, 2},     {255, 15},  {256, 15},
                                                {257, 16}, {4079, 254}, {4080, 254}};
  for (const auto& [size, cls] : cases) {
    void* p = varno_run::new_hunk(size);
    hunk_store::Snapshot before = hunk_store::snapshot();
    varno_run::free_hunk(size, p);
    hunk_store::Snapshot after = hunk_store::snapshot();
    EXPECT_EQ(after.class_heads[cls], word(p)) << size;
    EXPECT_EQ(after.class_counts[cls], before.class_counts[cls] + 1) << size;
    // The same class serves the next request of any size in it.
    EXPECT_EQ(varno_run::new_hunk(16 * (cls + 1)), p) << size;
  }
}

TEST_F(HunkStore, BigSizesAreRoundedTo16) {
  void* p = varno_run::new_hunk(4081);
  std::uint32_t first;
  std::memcpy(&first, p, 4);
  EXPECT_EQ(first, 4096u);
  varno_run::free_hunk(4081, p);
  EXPECT_EQ(ring(), (std::vector<std::uint32_t>{4096}));
  EXPECT_EQ(hunk_store::snapshot().ring_total, 4096u);
  for (int c = 0; c < 255; ++c) EXPECT_EQ(hunk_store::snapshot().class_counts[c], 0u);
}

TEST_F(HunkStore, NewBlocksHaveTheirLastWordZero) {
  for (std::int32_t size : {1, 5, 8, 9, 100, 4080, 4081, 5000}) {
    auto* p = static_cast<std::uint8_t*>(varno_run::new_hunk(size));
    std::memset(p, 0xAB, static_cast<std::size_t>(size));
    varno_run::free_hunk(size, p);
    auto* q = static_cast<std::uint8_t*>(varno_run::new_hunk(size));
    ASSERT_EQ(q, p) << size;
    std::uint32_t last;
    std::memcpy(&last, q + ((size - 1) & ~3), 4);
    EXPECT_EQ(last, 0u) << size;
    varno_run::free_hunk(size, q);
  }
}

TEST_F(HunkStore, RegionsAreCarvedFromTheTopDown) {
  // A 4080-byte request takes one whole fresh block (leaving 16 bytes to class 0).
  std::uintptr_t first = reinterpret_cast<std::uintptr_t>(varno_run::new_hunk(4080));
  EXPECT_EQ(first % 4096, 0u);
  hunk_store::Snapshot s = hunk_store::snapshot();
  EXPECT_EQ(s.regions, 1u);
  EXPECT_EQ(s.block_count, 127u);
  EXPECT_EQ(s.block_head, first - 4096);  // block 126 is next
  for (int k = 1; k < 128; ++k) {
    auto p = reinterpret_cast<std::uintptr_t>(varno_run::new_hunk(4080));
    EXPECT_EQ(p, first - 4096u * static_cast<unsigned>(k)) << k;
  }
  s = hunk_store::snapshot();
  EXPECT_EQ(s.block_count, 0u);
  EXPECT_EQ(s.regions, 1u);
  EXPECT_EQ(s.class_counts[0], 128u);
  varno_run::new_hunk(4080);
  EXPECT_EQ(hunk_store::snapshot().regions, 2u);
}

TEST_F(HunkStore, CarvingLeavesThePieceOrClassZero) {
  auto* block = static_cast<std::uint8_t*>(varno_run::new_hunk(100));
  hunk_store::Snapshot s = hunk_store::snapshot();
  EXPECT_EQ(s.piece_head, word(block + 112));
  EXPECT_EQ(s.piece_head_size, 4096u - 112u);
  EXPECT_EQ(s.piece_count, 1u);
  // 3968 bytes from the 3984-byte piece leave exactly 16 bytes: class 0, not a piece.
  auto* next = static_cast<std::uint8_t*>(varno_run::new_hunk(3968));
  EXPECT_EQ(next, block + 112);
  s = hunk_store::snapshot();
  EXPECT_EQ(s.piece_count, 0u);
  EXPECT_EQ(s.class_counts[0], 1u);
  EXPECT_EQ(s.class_heads[0], word(block + 112 + 3968));
}

TEST_F(HunkStore, PieceSearch) {
  // Requests of 4096 - k * 16 bytes take a fresh block and leave a piece of k * 16 bytes.
  auto leave = [](std::int32_t piece) { varno_run::new_hunk(4096 - piece); };
  leave(48);
  EXPECT_EQ(pieces(), (std::vector<std::uint32_t>{48}));
  leave(64);  // nothing after the head: nothing moves
  EXPECT_EQ(pieces(), (std::vector<std::uint32_t>{64, 48}));
  leave(32);  // 48 was the largest too-small piece: it moves to the head
  EXPECT_EQ(pieces(), (std::vector<std::uint32_t>{32, 48, 64}));
  leave(80);  // 48 then 64 each the largest when met; 64 moves up
  EXPECT_EQ(pieces(), (std::vector<std::uint32_t>{80, 64, 32, 48}));
  // 64 is the largest; 32 is the smallest that was not the largest when met: it goes to its
  // class (32 bytes, class 1) and 64 moves to the head.
  leave(96);
  EXPECT_EQ(pieces(), (std::vector<std::uint32_t>{96, 64, 80, 48}));
  EXPECT_EQ(hunk_store::snapshot().class_counts[1], 1u);
  // The head fits: carved in place, its 16-byte remainder goes to class 0.
  std::uint32_t class0 = hunk_store::snapshot().class_counts[0];
  varno_run::new_hunk(70);
  EXPECT_EQ(pieces(), (std::vector<std::uint32_t>{64, 80, 48}));
  EXPECT_EQ(hunk_store::snapshot().class_counts[0], class0 + 1);
  // A fit behind the head within the window: taken out; too small to split, so used whole.
  void* p = varno_run::new_hunk(75);
  EXPECT_EQ(pieces(), (std::vector<std::uint32_t>{64, 48}));
  EXPECT_EQ(hunk_store::snapshot().class_counts[4], 0u);
  varno_run::free_hunk(75, p);
  EXPECT_EQ(hunk_store::snapshot().class_heads[4], word(p));
}

TEST_F(HunkStore, TheSearchLooksAtSevenPiecesAtMost) {
  // Pieces left in decreasing sizes, all above the give-back limit: the largest keeps moving to
  // the front, so the list becomes [P10, P1, P9, P8, ..., P2].
  auto leave = [](std::uint32_t piece) {
    varno_run::new_hunk(4096 - static_cast<std::int32_t>(piece));
  };
  std::vector<std::uint32_t> p = {0, 2000};
  for (std::uint32_t k = 2; k <= 10; ++k) p.push_back(1056 - 64 * (k - 2));
  for (std::uint32_t k = 1; k <= 10; ++k) leave(p[k]);
  std::vector<std::uint32_t> expected = {p[10], p[1]};
  for (std::uint32_t k = 9; k >= 2; --k) expected.push_back(p[k]);
  ASSERT_EQ(pieces(), expected);
  // Carving P1 (the fit right behind the head) leaves a 32-byte piece at the head.
  varno_run::new_hunk(1968);
  expected = {32};
  for (std::uint32_t k = 10; k >= 2; --k) expected.push_back(p[k]);
  ASSERT_EQ(pieces(), expected);
  // 1000 bytes fit only P3 and P2, the eighth and ninth pieces behind the head: the search stops
  // after seven, moves the largest it saw (P4) to the head and takes a fresh block.
  std::uint32_t blocks = hunk_store::snapshot().block_count;
  varno_run::new_hunk(1000);
  EXPECT_EQ(hunk_store::snapshot().block_count, blocks - 1);
  expected = {4096 - 1008, p[4], 32};
  for (std::uint32_t k = 10; k >= 5; --k) expected.push_back(p[k]);
  expected.push_back(p[3]);
  expected.push_back(p[2]);
  EXPECT_EQ(pieces(), expected);
}

TEST_F(HunkStore, BigBlocksComeBackOnlyForTheSameRoundedSize) {
  void* a = varno_run::new_hunk(5000);  // 5008
  varno_run::free_hunk(5000, a);
  void* b = varno_run::new_hunk(5020);  // 5024: a new block
  EXPECT_NE(b, a);
  EXPECT_EQ(ring(), (std::vector<std::uint32_t>{5008}));
  void* c = varno_run::new_hunk(4993);  // 5008 again
  EXPECT_EQ(c, a);
  EXPECT_EQ(ring(), (std::vector<std::uint32_t>{}));
  EXPECT_EQ(hunk_store::snapshot().ring_total, 0u);
  varno_run::free_hunk(5020, b);
  varno_run::free_hunk(4993, c);
}

TEST_F(HunkStore, TheRingTurnsAfterEachMiss) {
  // Eight blocks of different sizes; freed in order, the last freed is the head.
  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(varno_run::new_hunk(8192 + 16 * i));
  for (int i = 0; i < 8; ++i)
    varno_run::free_hunk(8192 + 16 * i, blocks[static_cast<std::size_t>(i)]);
  EXPECT_EQ(ring().front(), 8192u + 16 * 7);
  // The block of size 8192 is eighth from the head: outside the window of seven.
  void* fresh = varno_run::new_hunk(8192);
  EXPECT_NE(fresh, blocks[0]);
  // Seven turns later it is the head, so the next search finds it at once.
  EXPECT_EQ(ring().front(), 8192u);
  EXPECT_EQ(varno_run::new_hunk(8192), blocks[0]);
  EXPECT_EQ(ring().size(), 7u);
  // A match after two misses: the two passed blocks went to the tail.
  std::vector<std::uint32_t> r = ring();
  void* third = varno_run::new_hunk(static_cast<std::int32_t>(r[2]));
  std::vector<std::uint32_t> expected = {r[3], r[4], r[5], r[6], r[0], r[1]};
  EXPECT_EQ(ring(), expected);
  EXPECT_EQ(hunk_store::snapshot().ring_tail,
            word(blocks[static_cast<std::size_t>(r[1] - 8192) / 16]));
  (void)third;
}

TEST_F(HunkStore, TrimmingAboveSixteenMebibytes) {
  constexpr std::int32_t base = 2'097'152;
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(varno_run::new_hunk(base + 16 * i));
  for (int i = 0; i < 10; ++i)
    varno_run::free_hunk(base + 16 * i, blocks[static_cast<std::size_t>(i)]);
  EXPECT_EQ(hunk_store::snapshot().ring_total, 20'972'240u);
  // No match: the first pass passes 9..3 and gives back 9; the total is still at least
  // 17,825,792, so a second pass passes 2, 1, 0, 8, 7, 6, 5 and gives back 8.
  void* p = varno_run::new_hunk(100'000);
  hunk_store::Snapshot s = hunk_store::snapshot();
  EXPECT_EQ(s.ring_count, 8u);
  EXPECT_EQ(s.ring_total, 16'777'664u);
  std::vector<std::uint32_t> sizes = ring();
  for (std::uint32_t size : sizes) {
    EXPECT_NE(size, static_cast<std::uint32_t>(base + 16 * 9));
    EXPECT_NE(size, static_cast<std::uint32_t>(base + 16 * 8));
  }
  EXPECT_EQ(ring().front(), static_cast<std::uint32_t>(base + 16 * 4));
  varno_run::free_hunk(100'000, p);
  // At or below 16,777,216 nothing is trimmed: with the 100,000-byte block back the total is
  // above again, and a matching request is served while one block goes back.
  EXPECT_EQ(hunk_store::snapshot().ring_total, 16'777'664u + 100'000u);
  void* again = varno_run::new_hunk(100'000);
  EXPECT_EQ(again, p);
}

TEST_F(HunkStore, NoTrimmingAtOrBelowTheLimit) {
  constexpr std::int32_t size = 4'194'304;  // four of them: exactly 16,777,216
  std::vector<void*> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(varno_run::new_hunk(size));
  for (void* b : blocks) varno_run::free_hunk(size, b);
  EXPECT_EQ(hunk_store::snapshot().ring_total, 16'777'216u);
  void* p = varno_run::new_hunk(size + 16);
  EXPECT_EQ(hunk_store::snapshot().ring_count, 4u);
  varno_run::free_hunk(size + 16, p);
}

// Page sources that fail in the two ways the store checks.
void* no_pages(std::size_t) {
  return nullptr;
}
void* misaligned_pages(std::size_t bytes) {
  platform::set_page_source(nullptr);
  auto* p = static_cast<std::uint8_t*>(platform::map_low(bytes + 16));
  platform::set_page_source(misaligned_pages);
  return p + 2;
}

class PageSourceSwap {
 public:
  explicit PageSourceSwap(platform::PageSource s) : previous_(platform::set_page_source(s)) {}
  ~PageSourceSwap() { platform::set_page_source(previous_); }

 private:
  platform::PageSource previous_;
};

TEST_F(HunkStore, FailuresRaiseFaultsAndReleaseTheLock) {
  {
    PageSourceSwap swap(no_pages);
    varno_test::Raised r = varno_test::capture_raise([] { varno_run::new_hunk(10); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.identity, runtime_message(82));
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.line, 37);
    EXPECT_EQ(r.procedure, "VARNO_RUN$VARNO.NEW.STRING");
    EXPECT_TRUE(heap_lock_is_free());

    r = varno_test::capture_raise([] { varno_run::new_hunk(5000); });
    EXPECT_EQ(r.identity, runtime_message(65));
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.line, 100);
    EXPECT_EQ(r.procedure, "VARNO_RUN$NEW.HUNK.BIG");
    EXPECT_TRUE(heap_lock_is_free());
  }
  {
    PageSourceSwap swap(misaligned_pages);
    varno_test::Raised r = varno_test::capture_raise([] { varno_run::new_hunk(5000); });
    EXPECT_EQ(r.identity, runtime_message(66));
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.line, 103);
    EXPECT_TRUE(heap_lock_is_free());
  }
  // The store still works afterwards.
  void* p = varno_run::new_hunk(10);
  EXPECT_NE(p, nullptr);
  varno_run::free_hunk(10, p);
}

// The largest sizes the interface accepts round up to 16 without wrapping: the page source is
// asked for the rounded size itself (up to 2^31 bytes), and its refusal is the big-string fault.
std::size_t g_asked_bytes = 0;  // the first request (the report asks for a region afterwards)
void* record_and_refuse(std::size_t bytes) {
  if (g_asked_bytes == 0) g_asked_bytes = bytes;
  return nullptr;
}

TEST_F(HunkStore, TheLargestSizesRoundUpWithoutWrapping) {
  const std::pair<std::int32_t, std::size_t> cases[] = {
      {2'147'483'647, 2'147'483'648u}, {2'147'483'633, 2'147'483'648u},
      {2'147'483'632, 2'147'483'632u}, {2'147'483'617, 2'147'483'632u},
      {1'073'741'825, 1'073'741'840u},
  };
  PageSourceSwap swap(record_and_refuse);
  for (const auto& [size, rounded] : cases) {
    g_asked_bytes = 0;
    varno_test::Raised r = varno_test::capture_raise([size = size] { varno_run::new_hunk(size); });
    EXPECT_EQ(g_asked_bytes, rounded) << size;
    EXPECT_EQ(r.identity, runtime_message(65)) << size;
    EXPECT_EQ(r.line, 100) << size;
    EXPECT_TRUE(heap_lock_is_free());
  }
}

// A thread alone gets exactly the blocks that the lists alone would give it: the same random run
// of new and freed blocks (every small size, those of the thread's own storage and of its wide
// lists, bursts of one class that make the cache refill and flush, big blocks among them) gives the
// same blocks with the thread's cache and without it. Each run starts from a reset store whose
// regions lie elsewhere, so a block is named by the order in which the run first met it and its
// place in its 4096 bytes.
std::vector<std::uint64_t> blocks_of_a_run(std::uint32_t seed, bool cache) {
  hunk_store::reset_for_tests();
  hunk_store::use_thread_cache(cache);
  std::uint32_t x = seed;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  struct Held {
    void* block;
    std::int32_t size;
  };
  std::vector<Held> live;
  std::vector<void*> given;
  for (int op = 0; op < 20'000; ++op) {
    const std::uint32_t r = next();
    if (r % 97 == 0) {  // a burst: many blocks of one size, then all of them back
      const std::int32_t size = static_cast<std::int32_t>(1 + next() % 4080);
      std::vector<void*> burst;
      for (int i = 0; i < 150; ++i) burst.push_back(varno_run::new_hunk(size));
      given.insert(given.end(), burst.begin(), burst.end());
      for (void* p : burst) varno_run::free_hunk(size, p);
    } else if (live.size() > 400 || (!live.empty() && r % 3 == 0)) {
      const std::size_t i = next() % live.size();
      varno_run::free_hunk(live[i].size, live[i].block);
      live[i] = live.back();
      live.pop_back();
    } else {
      const std::int32_t size = r % 50 == 0 ? static_cast<std::int32_t>(4081 + next() % 20'000)
                                            : static_cast<std::int32_t>(1 + next() % 4080);
      live.push_back({varno_run::new_hunk(size), size});
      given.push_back(live.back().block);
    }
  }
  for (const Held& h : live) varno_run::free_hunk(h.size, h.block);
  hunk_store::use_thread_cache(true);
  std::map<void*, std::uint64_t> first_met;
  std::vector<std::uint64_t> names;
  for (void* p : given) {
    const std::uint64_t order = first_met.emplace(p, first_met.size()).first->second;
    names.push_back(order << 12 | (reinterpret_cast<std::uintptr_t>(p) & 4095));
  }
  return names;
}

TEST_F(HunkStore, AThreadAloneGetsTheSameBlocksWithItsCacheAsWithout) {
  for (std::uint32_t seed : {1u, 2u, 12345u}) {
    const std::vector<std::uint64_t> without = blocks_of_a_run(seed, false);
    const std::vector<std::uint64_t> with = blocks_of_a_run(seed, true);
    ASSERT_EQ(with.size(), without.size());
    std::size_t first_difference = 0;
    while (first_difference < with.size() && with[first_difference] == without[first_difference])
      ++first_difference;
    EXPECT_EQ(first_difference, with.size()) << "seed " << seed;
  }
}

TEST_F(HunkStore, TheSnapshotShowsTheCallersCachedBlocksOnTheLists) {
  // 40 blocks of class 2 freed: the cache holds them; the snapshot shows the list as without it.
  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) blocks.push_back(varno_run::new_hunk(40));
  for (void* p : blocks) varno_run::free_hunk(40, p);
  const hunk_store::Snapshot s = hunk_store::snapshot();
  EXPECT_EQ(s.class_counts[2], 40u);
  EXPECT_EQ(s.class_heads[2], word(blocks.back()));
  EXPECT_EQ(s.cached_counts[2], 0u);  // the caller's own are on the list
  // The next blocks are the last ones freed, first.
  EXPECT_EQ(varno_run::new_hunk(40), blocks.back());
  EXPECT_EQ(varno_run::new_hunk(40), blocks[38]);
}

// Blocks of the classes above 256 bytes (which the store's carving never gives a small piece)
// stay in the cache of the thread that gave them back, the largest class too: while that thread
// lives the inspection counts them for it and they are on no list, and when it ends they are
// back on the class lists, first, in the order it would have taken them. A thread after it is
// given them through its own cache.
TEST_F(HunkStore, TheCacheOfEverySizeIsCountedAndGoesBackWhenItsThreadEnds) {
  if (!varno_test::k_threads) GTEST_SKIP() << varno_test::k_no_threads;
#if defined(_WIN32)
  GTEST_SKIP() << "the store keeps no thread caches on Windows (runtime/cells/hunks.cpp)";
#endif
  const std::int32_t sizes[] = {512, 1024, 1025, 2048, 4080};
  std::map<int, std::vector<std::uint32_t>> freed;  // by class, in the order given back
  std::atomic<bool> parked{false}, leave{false};
  std::thread owner([&] {
    for (std::int32_t size : sizes) {
      std::vector<void*> blocks;
      for (int i = 0; i < 3; ++i) blocks.push_back(varno_run::new_hunk(size));
      for (void* p : blocks) {
        varno_run::free_hunk(size, p);
        freed[(size - 1) / 16].push_back(word(p));
      }
    }
    parked.store(true);
    while (!leave.load()) std::this_thread::yield();
  });
  while (!parked.load()) std::this_thread::yield();
  hunk_store::Snapshot s = hunk_store::snapshot();
  const std::uint32_t caches = s.thread_caches;  // the owner's among them
  EXPECT_GE(caches, 1u);
  for (int c = 16; c < 255; ++c) {
    const auto it = freed.find(c);
    EXPECT_EQ(s.cached_counts[c], it == freed.end() ? 0u : it->second.size()) << "class " << c;
    if (it != freed.end()) {
      EXPECT_EQ(s.class_counts[c], 0u) << "class " << c;
    }
  }
  leave.store(true);
  owner.join();
  s = hunk_store::snapshot();
  EXPECT_EQ(s.thread_caches, caches - 1);
  for (const auto& [c, blocks] : freed) {
    EXPECT_EQ(s.cached_counts[c], 0u) << "class " << c;
    EXPECT_EQ(s.class_counts[c], blocks.size()) << "class " << c;
    EXPECT_EQ(s.class_heads[c], blocks.back()) << "class " << c;
  }
  // A new thread is given those blocks through its own cache, the last freed first.
  std::vector<std::uint32_t> taken;
  std::thread next([&] {
    for (int i = 0; i < 3; ++i) taken.push_back(word(varno_run::new_hunk(4080)));
    for (std::uint32_t p : taken)
      varno_run::free_hunk(4080, reinterpret_cast<void*>(std::uintptr_t{p}));
  });
  next.join();
  const std::vector<std::uint32_t>& largest = freed[254];
  EXPECT_EQ(taken, (std::vector<std::uint32_t>(largest.rbegin(), largest.rend())));
  EXPECT_EQ(hunk_store::snapshot().class_counts[254], 3u);
}

TEST(WordCopies, CopyHunkCopiesWholeWords) {
  std::uint8_t src[12], dst[12];
  for (int i = 0; i < 12; ++i) src[i] = static_cast<std::uint8_t>(i + 1);
  std::memset(dst, 0xEE, sizeof dst);
  varno_run::copy_hunk(5, src, dst);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], src[i]);
  EXPECT_EQ(dst[8], 0xEE);
  std::memset(dst, 0xEE, sizeof dst);
  varno_run::copy_hunk(0, src, dst);
  EXPECT_EQ(dst[0], 0xEE);
  EXPECT_RAISES([&] { varno_run::copy_hunk(-1, src, dst); }, runtime_message(89), 0u, 14);
}

TEST(WordCopies, CopyHugeShiftsByThreeBytes) {
  for (std::int32_t size : {5, 256, 4096}) {
    std::vector<std::uint8_t> src(static_cast<std::size_t>(size + 3)), dst(src.size() + 8, 0xEE);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i + 1);
    varno_run::copy_huge(size, src.data(), dst.data());
    std::size_t words = static_cast<std::size_t>((size + 3) / 4);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 0);
    for (std::size_t k = 0; k < static_cast<std::size_t>(size); ++k) ASSERT_EQ(dst[k + 3], src[k]);
    EXPECT_EQ(dst[4 * words + 4], 0xEE) << "wrote more than " << words + 1 << " words";
  }
}

TEST(WordCopies, CopyHugeLimits) {
  std::vector<std::uint8_t> src(4200), dst(4300);
  EXPECT_RAISES([&] { varno_run::copy_huge(4097, src.data(), dst.data()); }, runtime_message(90),
                1u, 27);
  EXPECT_RAISES([&] { varno_run::copy_huge(-1, src.data(), dst.data()); }, runtime_message(89), 1u,
                26);
}

TEST(WordCopies, CopyLeftShiftsBack) {
  std::uint8_t src[24], dst[16];
  for (int i = 0; i < 24; ++i) src[i] = static_cast<std::uint8_t>(i + 1);
  std::memset(dst, 0xEE, sizeof dst);
  varno_run::copy_left(5, src, dst);
  EXPECT_EQ(dst[0], 0);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(dst[k], src[k + 3]) << k;
  EXPECT_EQ(dst[8], 0xEE);
}

TEST(TextHunks, RoomForCountAndNul) {
  void* p = nullptr;
  varno_run::new_text_hunk(10, &p);
  ASSERT_NE(p, nullptr);
  std::memset(p, 'x', 12);
  varno_run::free_hunk(12, p);
}

}  // namespace

#ifdef VARNO_SANITIZE
namespace {
TEST(HunkPoisoning, AUseAfterReleaseIsCaught) {
  for (std::int32_t size : {20, 100, 4080, 5000}) {
    EXPECT_DEATH(
        {
          auto* p = static_cast<volatile std::uint8_t*>(varno_run::new_hunk(size));
          p[0] = 1;
          varno_run::free_hunk(size, const_cast<std::uint8_t*>(p));
          p[0] = 2;
        },
        "use-after-poison")
        << size;
  }
}
}  // namespace
#endif
