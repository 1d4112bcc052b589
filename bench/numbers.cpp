// Number readers against the C library and std::from_chars, on the same texts.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/cells/cell.h"
#include "runtime/cells/character_map.h"
#include "runtime/numbers/integers.h"
#include "runtime/numbers/reals.h"

namespace {

// Short texts as a command line gives them, and long ones with many digits or big exponents.
const std::vector<std::string> k_real_texts = {
    "100",
    "4.7",
    "0.1",
    "1000",
    "3.14159",
    "1e3",
    "8.5e-5",
    "2.2e-6",
    "159.15494",
    "0.3",
    "1234567890123456789",
    "3.141592653589793238462643383279",
    "6.02214076e23",
    "1.7976931348623157e308",
    "2.2250738585072014e-308",
    "0.000123456789012345678e-200",
};

const std::vector<std::string> k_integer_texts = {
    "0",
    "42",
    "255",
    "65535",
    "4294967295",
    "1234567890123",
    "18446744073709551615",
    "9223372036854775807",
};

std::vector<Cell> cells_of(const std::vector<std::string>& texts) {
  varno::character_map(0);  // the module body that start-up runs
  std::vector<Cell> cells;
  for (const std::string& t : texts) cells.push_back(new_cell(t));
  return cells;
}

void BM_RealVarnoDouble(benchmark::State& state) {
  const std::vector<Cell> cells = cells_of(k_real_texts);
  for (auto _ : state)
    for (Cell c : cells) benchmark::DoNotOptimize(varno::real_varno_double(c, 0));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}

void BM_RealStrtod(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : k_real_texts)
      benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(k_real_texts.size()));
}

void BM_RealFromChars(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : k_real_texts) {
      double v = 0;
      std::from_chars(t.data(), t.data() + t.size(), v);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(k_real_texts.size()));
}

void BM_IntegerVarnoCell(benchmark::State& state) {
  const std::vector<Cell> cells = cells_of(k_integer_texts);
  for (auto _ : state)
    for (Cell c : cells) {
      std::int32_t position = 0;
      benchmark::DoNotOptimize(varno::integer_varno_cell(c, position));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}

void BM_IntegerStrtoull(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : k_integer_texts)
      benchmark::DoNotOptimize(std::strtoull(t.c_str(), nullptr, 10));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(k_integer_texts.size()));
}

void BM_IntegerFromChars(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : k_integer_texts) {
      std::uint64_t v = 0;
      std::from_chars(t.data(), t.data() + t.size(), v);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(k_integer_texts.size()));
}

}  // namespace

BENCHMARK(BM_RealVarnoDouble);
BENCHMARK(BM_RealStrtod);
BENCHMARK(BM_RealFromChars);
BENCHMARK(BM_IntegerVarnoCell);
BENCHMARK(BM_IntegerStrtoull);
BENCHMARK(BM_IntegerFromChars);
