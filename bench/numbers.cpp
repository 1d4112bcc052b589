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
#include "runtime/numbers/integers.h"
#include "runtime/numbers/reals.h"

using namespace varno;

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

// Our reader on the texts as cells against the reference on the same texts as C strings.
template <class Ours, class Reference>
void side_by_side(benchmark::State& state, const std::vector<std::string>& texts, Ours ours,
                  Reference reference) {
  const std::vector<Cell> cells = cells_of(texts);
  compare(
      state, static_cast<int>(texts.size()) * k_rounds,
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (Cell c : cells) benchmark::DoNotOptimize(ours(c));
      },
      [&] {
        for (int r = 0; r < k_rounds; ++r)
          for (const std::string& t : texts) benchmark::DoNotOptimize(reference(t));
      });
}

constexpr auto our_real = [](Cell c) { return varno::real_varno_double(c, 0); };
constexpr auto strtod_real = [](const std::string& t) { return std::strtod(t.c_str(), nullptr); };
constexpr auto from_chars_real = [](const std::string& t) {
  double v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
};

constexpr auto our_integer = [](Cell c) {
  std::int32_t position = 0;
  return varno::integer_varno_cell(c, position);
};
constexpr auto strtoull_integer = [](const std::string& t) {
  return std::strtoull(t.c_str(), nullptr, 10);
};
constexpr auto from_chars_integer = [](const std::string& t) {
  std::uint64_t v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
};

template <class Ours, class Reference>
void add(const char* name, const std::vector<std::string>& texts, Ours ours, Reference reference) {
  benchmark::RegisterBenchmark(name, [texts, ours, reference](benchmark::State& state) {
    side_by_side(state, texts, ours, reference);
  });
}

const bool k_registered = [] {
  add("BM_RealMixVsStrtod", mix(), our_real, strtod_real);
  add("BM_RealMixVsFromChars", mix(), our_real, from_chars_real);
  add("BM_RealShortVsStrtod", k_short_reals, our_real, strtod_real);
  add("BM_RealShortVsFromChars", k_short_reals, our_real, from_chars_real);
  add("BM_RealLongVsStrtod", k_long_reals, our_real, strtod_real);
  add("BM_RealLongVsFromChars", k_long_reals, our_real, from_chars_real);
  add("BM_IntegerVsStrtoull", k_integers, our_integer, strtoull_integer);
  add("BM_IntegerVsFromChars", k_integers, our_integer, from_chars_integer);
  return true;
}();

}  // namespace
