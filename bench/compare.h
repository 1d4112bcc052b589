// Side-by-side timing for the benchmarks: each iteration runs a batch of our operation and the
// same batch of the reference, and the counters report both per-operation times and their ratio
// (ours / reference; below 1 means ours is faster), all from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

template <class Ours, class Reference>
void compare(benchmark::State& state, int batch, Ours&& ours, Reference&& reference) {
  using clock = std::chrono::steady_clock;
  double ours_ns = 0, reference_ns = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    ours();
    auto t1 = clock::now();
    reference();
    auto t2 = clock::now();
    ours_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    reference_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations()) * batch;
  state.counters["ours_ns"] = ours_ns / n;
  state.counters["reference_ns"] = reference_ns / n;
  state.counters["ratio"] = reference_ns > 0 ? ours_ns / reference_ns : 0;
}
