// big_pairs: the hunk store's big pairs on any target, the same batch as bench/hunks.cpp's
// BM_BigPairs (64 sizes drawn once from 4081..1 MiB, one byte written into every page of each
// block), then the same batch through the C library's malloc and free. A plain program without
// Google Benchmark, so that it builds for the cross-built targets too; bench/targets/
// side_by_side.py runs the builds of several targets in interleaved rounds.
//
//   big_pairs [BATCHES]
//
// Warms a side up with one batch, then times BATCHES batches (default 200) of it, ours first, and
// prints one line: "ours_ns=<median ns per pair> malloc_ns=<median ns per pair>".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/batches.h"
#include "runtime/cells/hunks.h"
#include "runtime/process/process.h"

using namespace varno;

namespace {

using bench_batches::sizes;
using bench_batches::touch_pages;

template <class Batch>
double nanoseconds_per_pair(Batch&& batch, std::size_t pairs) {
  const auto start = std::chrono::steady_clock::now();
  batch();
  const auto took = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(took).count() / static_cast<double>(pairs);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  start_runtime();
  const long batches = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200;
  const std::vector<std::int32_t> s = sizes(4081, 1 << 20, 64);
  auto ours = [&] {
    for (std::int32_t size : s) {
      void* p = varno_run::new_hunk(size);
      touch_pages(p, static_cast<std::size_t>(size));
      varno_run::free_hunk(size, p);
    }
  };
  auto reference = [&] {
    for (std::int32_t size : s) {
      void* p = std::malloc(static_cast<std::size_t>(size));
      if (p == nullptr) std::abort();
      touch_pages(p, static_cast<std::size_t>(size));
      std::free(p);
    }
  };
  // Each side's batches in a row: a C library whose big blocks go back to the system (Windows')
  // faults in every page again and would leave the other side's pages out of the caches.
  std::vector<double> ours_ns, reference_ns;
  ours();
  for (long i = 0; i < batches; ++i) ours_ns.push_back(nanoseconds_per_pair(ours, s.size()));
  reference();
  for (long i = 0; i < batches; ++i)
    reference_ns.push_back(nanoseconds_per_pair(reference, s.size()));
  std::printf("ours_ns=%.1f malloc_ns=%.1f\n", median(ours_ns), median(reference_ns));
  return 0;
}
