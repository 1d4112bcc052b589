// The number readers against the C library and std::from_chars on the same texts, side by side in
// each iteration (bench/compare.h), so every ratio comes from one run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/character_map.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/numbers/integers.h"
#include "runtime/numbers/reals.h"

namespace {

// Short texts as a command line gives them, and long ones with many digits or big exponents.
const std::vector<std::string> k_short_reals = {
    "100", "4.7", "0.1", "1000", "3.14159", "1e3", "8.5e-5", "2.2e-6", "159.15494", "0.3",
};
const std::vector<std::string> k_long_reals = {
    "1234567890123456789",    "3.141592653589793238462643383279", "6.02214076e23",
    "1.7976931348623157e308", "2.2250738585072014e-308",          "0.000123456789012345678e-200",
};
const std::vector<std::string> k_integers = {
    "0",
    "42",
    "255",
    "65535",
    "4294967295",
    "1234567890123",
    "18446744073709551615",
    "9223372036854775807",
};

std::vector<std::string> mix() {
  std::vector<std::string> texts = k_short_reals;
  texts.insert(texts.end(), k_long_reals.begin(), k_long_reals.end());
  return texts;
}

// The texts as cells, the class tables filled as start-up fills them.
std::vector<Cell> cells_of(const std::vector<std::string>& texts) {
  varno::character_map(0);
  std::vector<Cell> cells;
  for (const std::string& t : texts) cells.push_back(new_cell(t));
  return cells;
}

// Each side reads its texts this many times per timed batch.
constexpr int k_rounds = 32;

int batch(const std::vector<std::string>& texts) {
  return static_cast<int>(texts.size()) * k_rounds;
}

void read_reals(const std::vector<Cell>& cells) {
  for (int r = 0; r < k_rounds; ++r)
    for (Cell c : cells) benchmark::DoNotOptimize(varno::real_varno_double(c, 0));
}

void real_against_strtod(benchmark::State& state, const std::vector<std::string>& texts) {
  const std::vector<Cell> cells = cells_of(texts);
  compare(
      state, batch(texts), [&] { read_reals(cells); },
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (const std::string& t : texts)
            benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
      });
}

void real_against_from_chars(benchmark::State& state, const std::vector<std::string>& texts) {
  const std::vector<Cell> cells = cells_of(texts);
  compare(
      state, batch(texts), [&] { read_reals(cells); },
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (const std::string& t : texts) {
            double v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            benchmark::DoNotOptimize(v);
          }
      });
}

void read_integers(const std::vector<Cell>& cells) {
  for (int r = 0; r < k_rounds; ++r)
    for (Cell c : cells) {
      std::int32_t position = 0;
      benchmark::DoNotOptimize(varno::integer_varno_cell(c, position));
    }
}

void BM_IntegerVsStrtoull(benchmark::State& state) {
  const std::vector<Cell> cells = cells_of(k_integers);
  compare(
      state, batch(k_integers), [&] { read_integers(cells); },
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (const std::string& t : k_integers)
            benchmark::DoNotOptimize(std::strtoull(t.c_str(), nullptr, 10));
      });
}

void BM_IntegerVsFromChars(benchmark::State& state) {
  const std::vector<Cell> cells = cells_of(k_integers);
  compare(
      state, batch(k_integers), [&] { read_integers(cells); },
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (const std::string& t : k_integers) {
            std::uint64_t v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            benchmark::DoNotOptimize(v);
          }
      });
}

// The frame that every procedure of the language opens and closes (one per text above), against
// nothing: the part of the readers' time that is not reading.
void BM_FrameOpenClose(benchmark::State& state) {
  static constexpr Procedure k_proc{"VARNO$INTEGER.VARNO..CELL", 2};
  constexpr int k_batch = 256;
  compare(
      state, k_batch,
      [] {
        for (int i = 0; i < k_batch; ++i) {
          Frame frame(k_proc);
          benchmark::ClobberMemory();
        }
      },
      [] {
        for (int i = 0; i < k_batch; ++i) benchmark::ClobberMemory();
      });
}

}  // namespace

BENCHMARK_CAPTURE(real_against_strtod, BM_RealMixVsStrtod, mix());
BENCHMARK_CAPTURE(real_against_from_chars, BM_RealMixVsFromChars, mix());
BENCHMARK_CAPTURE(real_against_strtod, BM_RealShortVsStrtod, k_short_reals);
BENCHMARK_CAPTURE(real_against_from_chars, BM_RealShortVsFromChars, k_short_reals);
BENCHMARK_CAPTURE(real_against_strtod, BM_RealLongVsStrtod, k_long_reals);
BENCHMARK_CAPTURE(real_against_from_chars, BM_RealLongVsFromChars, k_long_reals);
BENCHMARK(BM_IntegerVsStrtoull);
BENCHMARK(BM_IntegerVsFromChars);
BENCHMARK(BM_FrameOpenClose);
