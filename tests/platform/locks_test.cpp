// The re-entrant lock under a holder that keeps it long: the waiter sleeps instead of spinning.
#include "platform/locks.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/threads.h"

using namespace varno;

namespace {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(ReentrantLockWaiting, AWaiterForALongHoldTakesLittleProcessorTime) {
  if (!varno_test::k_threads) GTEST_SKIP() << varno_test::k_no_threads;
  platform::ReentrantLock lock;
  constexpr auto k_hold = std::chrono::milliseconds(400);
  lock.lock();
  std::atomic<bool> taken{false};
  double waiter_cpu = 0;
  std::thread waiter([&] {
    double start = thread_cpu_seconds();
    lock.lock();
    waiter_cpu = thread_cpu_seconds() - start;
    taken = true;
    lock.unlock();
  });
  std::this_thread::sleep_for(k_hold);
  EXPECT_FALSE(taken) << "the lock excludes the waiter while it is held";
  lock.unlock();
  waiter.join();
  EXPECT_TRUE(taken);
  // A spinning waiter would use about the whole hold; a sleeping one a small part of it.
  EXPECT_LT(waiter_cpu, 0.25 * std::chrono::duration<double>(k_hold).count());
}

}  // namespace
