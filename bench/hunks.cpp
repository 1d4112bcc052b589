// The hunk store against malloc/free: pairs of NEW.HUNK/FREE.HUNK for mixed small sizes and for
// big sizes, and a batch pattern (many live blocks, then all freed).
#include "runtime/cells/hunks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/compare.h"

namespace {

std::vector<std::int32_t> sizes(std::int32_t low, std::int32_t high, std::size_t n) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::int32_t> pick(low, high);
  std::vector<std::int32_t> out(n);
  for (auto& s : out) s = pick(random);
  return out;
}

void pairs(benchmark::State& state, const std::vector<std::int32_t>& s) {
  const int batch = static_cast<int>(s.size());
  compare(
      state, batch,
      [&] {
        for (std::int32_t size : s) {
          void* p = varno_run::new_hunk(size);
          benchmark::DoNotOptimize(p);
          varno_run::free_hunk(size, p);
        }
      },
      [&] {
        for (std::int32_t size : s) {
          void* p = std::malloc(static_cast<std::size_t>(size));
          benchmark::DoNotOptimize(p);
          std::free(p);
        }
      });
}

void live_batch(benchmark::State& state, const std::vector<std::int32_t>& s) {
  std::vector<void*> blocks(s.size());
  compare(
      state, static_cast<int>(s.size()),
      [&] {
        for (std::size_t i = 0; i < s.size(); ++i) blocks[i] = varno_run::new_hunk(s[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (std::size_t i = s.size(); i-- > 0;) varno_run::free_hunk(s[i], blocks[i]);
      },
      [&] {
        for (std::size_t i = 0; i < s.size(); ++i)
          blocks[i] = std::malloc(static_cast<std::size_t>(s[i]));
        benchmark::DoNotOptimize(blocks.data());
        for (std::size_t i = s.size(); i-- > 0;) std::free(blocks[i]);
      });
}

void BM_SmallPairs(benchmark::State& state) {
  pairs(state, sizes(4, 4080, 1024));
}
void BM_ShortStringPairs(benchmark::State& state) {
  pairs(state, sizes(5, 64, 1024));
}
void BM_BigPairs(benchmark::State& state) {
  pairs(state, sizes(4081, 1 << 20, 64));
}
// Big sizes drawn from a few values, as a program that reuses its buffers would ask: the ring
// finds most of them again.
void BM_BigPairsFewSizes(benchmark::State& state) {
  std::vector<std::int32_t> few = sizes(4081, 1 << 20, 4), s;
  for (int i = 0; i < 64; ++i) s.push_back(few[static_cast<std::size_t>(i % 4)]);
  pairs(state, s);
}
void BM_SmallLiveBatch(benchmark::State& state) {
  live_batch(state, sizes(4, 4080, 1024));
}

}  // namespace

BENCHMARK(BM_SmallPairs);
BENCHMARK(BM_ShortStringPairs);
// Few sizes first: the random sizes leave the ring full (and trimming) for whatever follows.
BENCHMARK(BM_BigPairsFewSizes);
BENCHMARK(BM_BigPairs);
BENCHMARK(BM_SmallLiveBatch);
