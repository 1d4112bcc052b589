// Side-by-side timing for the benchmarks: each iteration runs a batch of our operation and the
// same batch of the reference, alternating which of the two runs first, and the counters report
// both per-operation times and their ratio (ours / reference; below 1 means ours is faster), all
// from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

template <class Ours, class Reference>
void compare(benchmark::State& state, int batch, Ours&& ours, Reference&& reference) {
  using clock = std::chrono::steady_clock;
  double ours_ns = 0, reference_ns = 0;
  bool ours_first = true;
  for (auto _ : state) {
    auto t0 = clock::now();
    if (ours_first)
      ours();
    else
      reference();
    auto t1 = clock::now();
    if (ours_first)
      reference();
    else
      ours();
    auto t2 = clock::now();
    const double first = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double second = std::chrono::duration<double, std::nano>(t2 - t1).count();
    ours_ns += ours_first ? first : second;
    reference_ns += ours_first ? second : first;
    ours_first = !ours_first;
  }
  double n = static_cast<double>(state.iterations()) * batch;
  state.counters["ours_ns"] = ours_ns / n;
  state.counters["reference_ns"] = reference_ns / n;
  state.counters["ratio"] = reference_ns > 0 ? ours_ns / reference_ns : 0;
}
