#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <cstring>
#include <thread>
#include <vector>

#include "platform/locks.h"
#include "platform/pages.h"
#include "platform/pages_testing.h"
#include "tests/support/threads.h"
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include "platform/posix/low_pages.h"
#endif

using namespace varno;

namespace {

TEST(ReentrantLock, TheHolderMayTakeItAgainOthersWait) {
  if (!varno_test::k_threads) GTEST_SKIP() << varno_test::k_no_threads;
  platform::ReentrantLock lock;
  lock.lock();
  lock.lock();
  EXPECT_TRUE(lock.try_lock());
  bool other = true;
  std::thread([&] { other = lock.try_lock(); }).join();
  EXPECT_FALSE(other);
  lock.unlock();
  lock.unlock();
  std::thread([&] { other = lock.try_lock(); }).join();
  EXPECT_FALSE(other) << "still held once";
  lock.unlock();
  std::thread([&] {
    other = lock.try_lock();
    if (other) lock.unlock();
  }).join();
  EXPECT_TRUE(other);
}

TEST(ReentrantLock, ExcludesOtherThreads) {
  if (!varno_test::k_threads) GTEST_SKIP() << varno_test::k_no_threads;
  platform::ReentrantLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<platform::ReentrantLock> outer(lock);
        std::lock_guard<platform::ReentrantLock> inner(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

void* low_or_null(std::size_t) {
  return nullptr;
}

// Whether [p, p + bytes) lies below 4 GiB (always on a 32-bit system).
bool below_4gib(const void* p, std::size_t bytes) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) + bytes <= std::uint64_t{1}
                                                                                        << 32;
}

TEST(PageSource, LowMappingsAndTheSeam) {
  void* p = platform::map_low(1 << 20);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(below_4gib(p, 1 << 20));
  platform::unmap_low(p, 1 << 20);
  platform::PageSource previous = platform::set_page_source(low_or_null);
  EXPECT_EQ(platform::map_low(4096), nullptr);
  platform::set_page_source(previous);
  void* s = platform::low_static(24);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % 16, 0u);
}

// Windows hands out address space in 64 KiB units: mappings smaller than that share them (the low
// heap's region), and pages given back are handed out again; no two mappings overlap.
TEST(PageSource, SmallMappingsShareTheSystemsUnitsWithoutOverlapping) {
  std::vector<unsigned char*> pages;
  for (int i = 0; i < 40; ++i) {
    auto* p = static_cast<unsigned char*>(platform::map_low(i % 3 == 0 ? 8192 : 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(below_4gib(p, 4096));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4096, 0u);
    std::memset(p, 0xA5, 4096);
    pages.push_back(p);
  }
  // No two overlap (each still holds its own mark).
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i][1] = static_cast<unsigned char>(i);
    if (i % 3 == 0) pages[i][8191] = 0x3C;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i][1], static_cast<unsigned char>(i));
    if (i % 3 == 0) {
      EXPECT_EQ(pages[i][8191], 0x3C);
    }
  }
  for (std::size_t i = 0; i < pages.size(); i += 2)
    platform::unmap_low(pages[i], i % 3 == 0 ? 8192 : 4096);
  for (int i = 0; i < 20; ++i) {
    auto* p = static_cast<unsigned char*>(platform::map_low(4096));
    ASSERT_NE(p, nullptr);
    p[1] = static_cast<unsigned char>(0x80 + i);
    pages.push_back(p);
  }
  // The later mappings overlap none of the earlier ones still held.
  for (std::size_t i = 1; i < 40; i += 2) EXPECT_EQ(pages[i][1], static_cast<unsigned char>(i));
  for (std::size_t i = 40; i < pages.size(); ++i)
    EXPECT_EQ(pages[i][1], static_cast<unsigned char>(0x80 + (i - 40)));
  for (std::size_t i = 1; i < pages.size(); i += (i < 40 ? 2 : 1))
    platform::unmap_low(pages[i], i < 40 && i % 3 == 0 ? 8192 : 4096);
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The search by address that stands in for MAP_32BIT where there is none (arm64); it works on every
// Linux, so it is tested everywhere but on WebAssembly, whose memory has no addresses to search.
TEST(LowPagesByHint, MapsBelow4GiBAndNeverOverAnExistingMapping) {
  constexpr std::uintptr_t k_4g = std::uintptr_t{1} << 32;
  constexpr std::size_t k_mib = 1 << 20;
  auto below_4g = [&](void* p, std::size_t bytes) {
    return p != nullptr && reinterpret_cast<std::uintptr_t>(p) + bytes <= k_4g;
  };
  void* first = platform::map_below_4g_by_hint(3 * 4096);
  ASSERT_TRUE(below_4g(first, 3 * 4096));
  // A mapping of someone else's right where the search goes next: it is stepped over, not
  // replaced.
  std::uintptr_t next =
      (reinterpret_cast<std::uintptr_t>(first) + 3 * 4096 + k_mib - 1) & ~std::uintptr_t{k_mib - 1};
  void* wanted = reinterpret_cast<void*>(next);
  void* theirs = mmap(wanted, k_mib, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_EQ(theirs, wanted);
  std::memset(theirs, 0x5A, k_mib);
  std::vector<std::pair<void*, std::size_t>> ours;
  for (std::size_t bytes : {std::size_t{4096}, 5 * k_mib, std::size_t{1}}) {
    void* p = platform::map_below_4g_by_hint(bytes);
    ASSERT_TRUE(below_4g(p, bytes)) << bytes;
    auto at = reinterpret_cast<std::uintptr_t>(p);
    EXPECT_TRUE(at + bytes <= next || at >= next + k_mib) << "overlaps the other mapping";
    EXPECT_EQ(static_cast<unsigned char*>(p)[0], 0) << "zeroed";
    std::memset(p, 1, bytes);
    ours.emplace_back(p, bytes);
  }
  EXPECT_EQ(static_cast<unsigned char*>(theirs)[0], 0x5A);
  EXPECT_EQ(static_cast<unsigned char*>(theirs)[k_mib - 1], 0x5A);
  // More than there is room for below 4 GiB.
  EXPECT_EQ(platform::map_below_4g_by_hint(std::size_t{1} << 32), nullptr);
  munmap(theirs, k_mib);
  munmap(first, 3 * 4096);
  for (const auto& [p, bytes] : ours) munmap(p, bytes);
}
#endif

}  // namespace
