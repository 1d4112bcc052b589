// zeltra-design's core: the pair search (E96 resistors x E12 capacitors over the default ranges,
// against a search of every pair in the same iteration, bench/compare.h) and a 1,000-point sweep
// (the response, then the response as JSON and as text, through the runtime's forms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/compare.h"
#include "designer/cli/front_ends.h"
#include "designer/core/design.h"
#include "designer/core/json.h"
#include "runtime/process/process.h"

namespace {

using design::Series;

// Every pair ranked, the best `count` kept: what the search must agree with.
std::vector<design::Pair> every_pair(double fc, int count) {
  std::vector<design::Pair> pairs;
  const auto rs = design::parts_between(Series::e96, design::k_default_resistor_range.low,
                                        design::k_default_resistor_range.high);
  const auto cs = design::parts_between(Series::e12, design::k_default_capacitor_range.low,
                                        design::k_default_capacitor_range.high);
  for (const design::Part& r : rs)
    for (const design::Part& c : cs) pairs.push_back(design::pair_for(r, c, fc));
  std::partial_sort(pairs.begin(), pairs.begin() + count, pairs.end(), design::ranks_before);
  pairs.resize(count);
  return pairs;
}

void BM_PairSearchE96xE12(benchmark::State& state) {
  varno::start_runtime();
  const int count = static_cast<int>(state.range(0));
  compare(
      state, 1,
      [&] {
        benchmark::DoNotOptimize(design::best_pairs(1234.5, Series::e96,
                                                    design::k_default_resistor_range, Series::e12,
                                                    design::k_default_capacitor_range, count));
      },
      [&] { benchmark::DoNotOptimize(every_pair(1234.5, count)); });
}
BENCHMARK(BM_PairSearchE96xE12)->Arg(5)->Arg(100);

design::Design swept_design() {
  design::Design d;
  d.r = 4700;
  d.c = 1e-7;
  d.r_series = Series::none;
  d.sweep = design::Design::Sweep{1, 1e6, 1000};
  return d;
}

void BM_Sweep1000Points(benchmark::State& state) {
  varno::start_runtime();
  const design::Design d = swept_design();
  for (auto _ : state) benchmark::DoNotOptimize(design::design(d));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Sweep1000Points)->Unit(benchmark::kMicrosecond);

void BM_Sweep1000PointsAsJson(benchmark::State& state) {
  varno::start_runtime();
  const design::Result r = design::design(swept_design());
  for (auto _ : state) benchmark::DoNotOptimize(design::render_json(r));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Sweep1000PointsAsJson)->Unit(benchmark::kMillisecond);

void BM_Sweep1000PointsAsText(benchmark::State& state) {
  varno::start_runtime();
  design::Command c;
  c.design = swept_design();
  const design::Result r = design::design(c.design);
  for (auto _ : state) benchmark::DoNotOptimize(design_cli::render_text(r, c, true));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Sweep1000PointsAsText)->Unit(benchmark::kMillisecond);

}  // namespace
