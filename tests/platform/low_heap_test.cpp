/*
 * Checks the span map first on small private tables, where exact granule numbers can be predicted,
 * then the process-wide low heap through real memory. The map tests take and give back granule
 * counts and compare the returned starts, the top and the free and dirty totals. The heap tests do
 * the same with byte sizes, writing to the pages as well, and the last one enters through map_low
 * and unmap_low. The heap's state is shared by its tests, so each gives back what it took, with
 * the size it asked for.
 */
#include "platform/internal/low_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/internal/spans.h"
#include "platform/pages.h"

using namespace varno;

namespace {

// A map over a small table of its own.
struct Map {
  // Declared before the map because the constructor hands the map a pointer into this storage.
  std::vector<platform::spans::Entry> table;
  platform::spans::SpanMap map;
  explicit Map(std::uint32_t granules) : table(granules) { map.reset(table.data(), granules); }
};

// Of 10 granules two takes of 4 leave 2, so a request for 3 fails without using them up and the
// next request for 2 still gets granule 8. A request for 0 is answered with k_none, not with an
// empty span.
TEST(Spans, FreshGranulesComeFromTheTopUntilTheRegionIsFull) {
  Map m(10);
  EXPECT_EQ(m.map.take(4), 0u);
  EXPECT_EQ(m.map.take(4), 4u);
  EXPECT_EQ(m.map.take(3), platform::spans::k_none);
  EXPECT_EQ(m.map.take(2), 8u);
  EXPECT_EQ(m.map.top(), 10u);
  EXPECT_EQ(m.map.take(0), platform::spans::k_none);
}

TEST(Spans, AReleasedSpanIsTakenAgainBeforeFreshGranules) {
  Map m(100);
  std::uint32_t a = m.map.take(5);
  m.map.take(1);  // keeps a from the top
  m.map.give(a, 5);
  EXPECT_EQ(m.map.free_granules(), 5u);
  EXPECT_EQ(m.map.take(5), a);
  EXPECT_EQ(m.map.free_granules(), 0u);
  // 5 + 1 granules: the second take of 5 did not raise the top.
  EXPECT_EQ(m.map.top(), 6u);
}

TEST(Spans, TheSmallestSpanThatFitsIsSplitFromItsFront) {
  Map m(1000);
  // Free spans of 3, 8 and 20 granules, each followed by a taken granule.
  std::uint32_t s3 = m.map.take(3), g1 = m.map.take(1);
  std::uint32_t s8 = m.map.take(8), g2 = m.map.take(1);
  std::uint32_t s20 = m.map.take(20), g3 = m.map.take(1);
  (void)g1, (void)g2, (void)g3;
  m.map.give(s20, 20);
  m.map.give(s3, 3);
  m.map.give(s8, 8);
  // The spans start at 0, 4 and 13. Six granules do not fit in the 3, and the 8 is a closer fit
  // than the 20, so the span at 4 is cut: 4 to 9 are taken, 10 and 11 stay free.
  EXPECT_EQ(m.map.take(6), s8);
  EXPECT_EQ(m.map.free_span_at(s8 + 6), 2u) << "the rest of the 8 stays free";
  EXPECT_EQ(m.map.take(3), s3);
  EXPECT_EQ(m.map.take(10), s20);
  EXPECT_EQ(m.map.free_span_at(s20 + 10), 10u);
}

TEST(Spans, BigSpansInSharedBinsStillFitBest) {
  Map m(platform::spans::k_max_granules);
  // 600 and 1000 share no bin; 300, 400 and 500 share one (257..512).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
  for (std::uint32_t n : {500u, 300u, 400u, 1000u}) {
    made.emplace_back(m.map.take(n), n);
    m.map.take(1);
  }
  for (auto [s, n] : made) m.map.give(s, n);
  EXPECT_EQ(m.map.take(350), made[2].first) << "400 is the best fit of the shared bin";
  EXPECT_EQ(m.map.take(300), made[1].first);
  // The 500 is still free here but too short for 520, so the 1000 is cut.
  EXPECT_EQ(m.map.take(520), made[3].first) << "no fit in the bin of 520: the next bin up";
}

TEST(Spans, ReleasedNeighboursAreJoined) {
  struct Case {
    const char* name;
    std::vector<int> order;  // which of the three adjacent spans is given back, in order
  };
  const Case cases[] = {
      {"left, middle, right", {0, 1, 2}},
      {"right, middle, left", {2, 1, 0}},
      {"outer two, then middle", {0, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map m(100);
    std::uint32_t s[3] = {m.map.take(2), m.map.take(3), m.map.take(4)};
    std::uint32_t n[3] = {2, 3, 4};
    // Holds granule 9, so the three spans at 0, 2 and 5 can join only with each other and not with
    // the unused granules above.
    m.map.take(1);
    for (int i : c.order) m.map.give(s[i], n[i]);
    EXPECT_EQ(m.map.free_span_at(s[0]), 9u);
    // A start swallowed by a join no longer counts as the start of a free span; only granule 0
    // reports the 2 + 3 + 4.
    EXPECT_EQ(m.map.free_span_at(s[1]), 0u);
    EXPECT_EQ(m.map.free_span_at(s[2]), 0u);
    EXPECT_EQ(m.map.take(9), s[0]);
  }
}

TEST(Spans, TrimCleansIdleSpansOnlyPastTheBound) {
  Map m(1000);
  std::vector<std::uint32_t> starts;
  for (int i = 0; i < 10; ++i) {
    starts.push_back(m.map.take(10));
    // Keeps neighbouring spans from joining, so that the releases below can be counted in spans of
    // 10.
    m.map.take(1);
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> released;
  // Captures nothing, since the list arrives through the context pointer; decltype only names its
  // type.
  auto record = [](std::uint32_t start, std::uint32_t count, void* context) {
    static_cast<decltype(released)*>(context)->emplace_back(start, count);
  };
  for (std::uint32_t s : starts) m.map.give(s, 10);
  EXPECT_EQ(m.map.dirty_granules(), 100u);
  m.map.trim(100, record, &released);
  EXPECT_TRUE(released.empty()) << "at the bound, nothing goes";
  m.map.trim(60, record, &released);
  // 100 dirty granules exceed 60, so spans go until 30 or fewer are left: 7 spans of 10.
  EXPECT_EQ(released.size(), 7u) << "down to half the bound";
  EXPECT_EQ(m.map.dirty_granules(), 30u);
  EXPECT_EQ(m.map.free_granules(), 100u) << "clean spans stay free for reuse";
  // A clean span taken and given back is dirty again.
  std::uint32_t again = m.map.take(10);
  m.map.give(again, 10);
  // 30 + 10. Had the take used a dirty span, the count would have gone to 20 and back to 30.
  EXPECT_EQ(m.map.dirty_granules(), 40u);
}

TEST(LowHeap, PagesBelow4GiBReusedAfterRelease) {
  void* a = platform::low_heap::take(100'000);
  ASSERT_NE(a, nullptr);
  auto at = reinterpret_cast<std::uintptr_t>(a);
  EXPECT_EQ(at % platform::low_heap::k_page, 0u);
  // The end may equal 4 GiB, as it is one past the last byte. The sum is made in 64 bits so that
  // it cannot wrap where pointers have 32.
  EXPECT_LE(std::uint64_t{at} + 100'000, std::uint64_t{1} << 32);
  std::memset(a, 0xA5, 100'000);
  platform::low_heap::give(a, 100'000);
  void* b = platform::low_heap::take(100'000);
  EXPECT_EQ(b, a) << "the released span is the best fit";
  platform::low_heap::give(b, 100'000);
}

TEST(LowHeap, ZeroedPagesAreZeroEvenWhenReused) {
  const std::size_t bytes = 3 * platform::low_heap::k_page;
  auto* a = static_cast<unsigned char*>(platform::low_heap::take(bytes));
  ASSERT_NE(a, nullptr);
  // Leaves non-zero bytes behind, so that the check below cannot pass merely because a reused page
  // was never written.
  std::memset(a, 0xFF, bytes);
  platform::low_heap::give(a, bytes);
  auto* b = static_cast<unsigned char*>(platform::low_heap::take_zeroed(bytes));
  ASSERT_NE(b, nullptr);
  std::vector<unsigned char> zero(bytes, 0);
  EXPECT_EQ(std::memcmp(b, zero.data(), bytes), 0);
  platform::low_heap::give(b, bytes);
}

TEST(LowHeap, IdlePagesPastTheBoundGoBack) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "WebAssembly reserves no region: released pages go back to the C library's heap";
#endif
  const std::size_t bytes = std::size_t{4} << 20;
  std::vector<void*> blocks;
  // The region is reserved when a request first needs it; this is such a request. (Asked before
  // any request, the figures show nothing reserved yet in a fresh process.)
  blocks.push_back(platform::low_heap::take(bytes));
  // Without a region the figures below would have nothing to measure. The skip leaves the
  // function, so the block is given back first.
  if (platform::low_heap::figures().reserved == 0) {
    platform::low_heap::give(blocks.back(), bytes);
    GTEST_SKIP() << "no region could be reserved";
  }
  // Together with the block already taken, this passes the bound by at most one block: a bound of
  // 8 MiB would give three blocks, 12 MiB.
  for (std::size_t total = bytes; total <= platform::low_heap::k_idle_bound; total += bytes)
    blocks.push_back(platform::low_heap::take(bytes));
  void* fence =
      platform::low_heap::take(platform::low_heap::k_page);  // keeps the blocks apart from the top
  for (void* b : blocks) {
    ASSERT_NE(b, nullptr);
    // Writing makes the system back the pages with memory, so that there is something to return
    // when the block is given back.
    std::memset(b, 1, bytes);
    platform::low_heap::give(b, bytes);
  }
  platform::low_heap::Figures f = platform::low_heap::figures();
  // At least, not exactly, because spans left free by earlier use of the heap count too. Idle
  // includes the pages that went back, while resident does not, which is why only the latter must
  // keep to the bound.
  EXPECT_GE(f.idle, blocks.size() * bytes);
  EXPECT_LE(f.resident, platform::low_heap::k_idle_bound);
  // Pages that went back are usable again when their spans are handed out once more.
  for (void*& b : blocks) {
    // The loop variable is a reference, so the new address replaces the old one and the final loop
    // gives back the blocks held now.
    b = platform::low_heap::take(bytes);
    ASSERT_NE(b, nullptr);
    std::memset(b, 2, bytes);
  }
  for (void* b : blocks) platform::low_heap::give(b, bytes);
  platform::low_heap::give(fence, platform::low_heap::k_page);
}

TEST(LowHeap, PageSourceGoesThroughTheHeap) {
  void* p = platform::map_low(5 * platform::low_heap::k_page);
  ASSERT_NE(p, nullptr);
  // The second condition covers a system where no region could be reserved and the pages come from
  // elsewhere.
  EXPECT_TRUE(platform::low_heap::owns(p) || platform::low_heap::figures().reserved == 0);
  platform::unmap_low(p, 5 * platform::low_heap::k_page);
  void* again = platform::map_low(5 * platform::low_heap::k_page);
  EXPECT_EQ(again, p);
  platform::unmap_low(again, 5 * platform::low_heap::k_page);
}

}  // namespace
