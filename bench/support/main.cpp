// The benchmarks' main: the runtime's start, as process_main gives every program, then the
// benchmarks.
#include <benchmark/benchmark.h>

#include "runtime/process/process.h"

using namespace varno;

int main(int argc, char** argv) {
  start_runtime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
