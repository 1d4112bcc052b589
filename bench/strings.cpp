// Concatenation and middle of short and long strings against std::string.
#include "runtime/cells/strings.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/compare.h"
#include "runtime/cells/cell.h"

using namespace varno;

namespace {

// The count handed to compare must equal the passes of both loops in each benchmark below; change
// them together.
constexpr int k_batch = 256;

// left and right are operand lengths in characters. Both operands are built before compare, so
// their construction stays out of the loops.
void concatenation(benchmark::State& state, std::size_t left, std::size_t right) {
  std::string a(left, 'a'), b(right, 'b');
  OwnedCell x = OwnedCell::adopt(new_cell(a)), y = OwnedCell::adopt(new_cell(b));
  compare(
      state, k_batch,
      [&] {
        for (int i = 0; i < k_batch; ++i) {
          // The result lives for one pass, so its destruction falls inside the loop, as the
          // std::string's does on the other side.
          OwnedCell r = OwnedCell::adopt(cell_concat(x, y));
          benchmark::DoNotOptimize(r.get());
        }
      },
      [&] {
        for (int i = 0; i < k_batch; ++i) {
          std::string r = a + b;
          benchmark::DoNotOptimize(r.data());
        }
      });
}

// from and to are 1-based and inclusive. Keep 1 <= from <= length: a from of 0 would wrap to a
// huge offset, and substr throws when the offset exceeds the length.
void middle(benchmark::State& state, std::size_t length, std::int32_t from, std::int32_t to) {
  std::string a(length, 'a');
  for (std::size_t i = 0; i < length; ++i) a[i] = static_cast<char>('a' + i % 26);
  OwnedCell x = OwnedCell::adopt(new_cell(a));
  compare(
      state, k_batch,
      [&] {
        for (int i = 0; i < k_batch; ++i) {
          OwnedCell r = OwnedCell::adopt(cell_middle(x, from, to));
          benchmark::DoNotOptimize(r.get());
        }
      },
      [&] {
        for (int i = 0; i < k_batch; ++i) {
          // Converts the inclusive range to offset and count: 3 to 8 becomes substr(2, 6),
          // "cdefgh".
          std::string r =
              a.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
          benchmark::DoNotOptimize(r.data());
        }
      });
}

void BM_ConcatImmediate(benchmark::State& s) {
  concatenation(s, 2, 1);
}
void BM_ConcatShort(benchmark::State& s) {
  concatenation(s, 5, 6);
}
void BM_ConcatMedium(benchmark::State& s) {
  concatenation(s, 20, 20);
}
void BM_ConcatLong(benchmark::State& s) {
  concatenation(s, 1000, 1000);
}
void BM_MiddleShort(benchmark::State& s) {
  middle(s, 12, 3, 8);
}
// The result has 2100 - 100 + 1 = 2001 characters.
void BM_MiddleLong(benchmark::State& s) {
  middle(s, 5000, 100, 2100);
}

}  // namespace

BENCHMARK(BM_ConcatImmediate);
BENCHMARK(BM_ConcatShort);
BENCHMARK(BM_ConcatMedium);
BENCHMARK(BM_ConcatLong);
BENCHMARK(BM_MiddleShort);
BENCHMARK(BM_MiddleLong);
