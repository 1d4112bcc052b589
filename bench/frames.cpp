// One procedure frame opened and closed, against what plain C++ pays for the same shape: a call
// of an empty function that is not inlined, and a scope guard that links itself into a per-thread
// list and unlinks itself (a frame without the exception machinery's check). A third reference is
// that guard also recording std::uncaught_exceptions() when it opens, as frames once did to tell
// a drain from a normal exit.
#include <benchmark/benchmark.h>

#include <exception>

#include "bench/compare.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace {

constexpr int k_batch = 256;
constexpr Procedure k_proc{"VARNO$INTEGER.VARNO..CELL", 2};

[[gnu::noinline]] void empty_function() {
  asm volatile("");
}

struct PlainGuard {
  PlainGuard() noexcept : caller(t_top) { t_top = this; }
  ~PlainGuard() { t_top = caller; }
  PlainGuard(const PlainGuard&) = delete;
  PlainGuard& operator=(const PlainGuard&) = delete;
  PlainGuard* caller;
  static constinit thread_local inline PlainGuard* t_top = nullptr;
};

struct CountingGuard {
  CountingGuard() noexcept : caller(t_top), uncaught(std::uncaught_exceptions()) { t_top = this; }
  ~CountingGuard() { t_top = caller; }
  CountingGuard(const CountingGuard&) = delete;
  CountingGuard& operator=(const CountingGuard&) = delete;
  CountingGuard* caller;
  int uncaught;
  static constinit thread_local inline CountingGuard* t_top = nullptr;
};

void frames() {
  for (int i = 0; i < k_batch; ++i) {
    Frame frame(k_proc);
    benchmark::ClobberMemory();
  }
}

void BM_FrameVsEmptyFunction(benchmark::State& state) {
  compare(state, k_batch, frames, [] {
    for (int i = 0; i < k_batch; ++i) {
      empty_function();
      benchmark::ClobberMemory();
    }
  });
}

void BM_FrameVsPlainGuard(benchmark::State& state) {
  compare(state, k_batch, frames, [] {
    for (int i = 0; i < k_batch; ++i) {
      PlainGuard guard;
      benchmark::ClobberMemory();
    }
  });
}

void BM_FrameVsCountingGuard(benchmark::State& state) {
  compare(state, k_batch, frames, [] {
    for (int i = 0; i < k_batch; ++i) {
      CountingGuard guard;
      benchmark::ClobberMemory();
    }
  });
}

}  // namespace

BENCHMARK(BM_FrameVsEmptyFunction);
BENCHMARK(BM_FrameVsPlainGuard);
BENCHMARK(BM_FrameVsCountingGuard);
