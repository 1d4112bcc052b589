#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/locks.h"
#include "platform/pages.h"
#include "platform/pages_testing.h"

namespace {

TEST(ReentrantLock, TheHolderMayTakeItAgainOthersWait) {
  ReentrantLock lock;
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
  ReentrantLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<ReentrantLock> outer(lock);
        std::lock_guard<ReentrantLock> inner(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

void* low_or_null(std::size_t) {
  return nullptr;
}

TEST(PageSource, LowMappingsAndTheSeam) {
  void* p = map_low(1 << 20);
  ASSERT_NE(p, nullptr);
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(p) + (1 << 20), std::uintptr_t{1} << 32);
  unmap_low(p, 1 << 20);
  PageSource previous = set_page_source(low_or_null);
  EXPECT_EQ(map_low(4096), nullptr);
  set_page_source(previous);
  void* s = low_static(24);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % 16, 0u);
}

}  // namespace
