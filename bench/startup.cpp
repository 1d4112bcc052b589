// The whole process: `zeltra -R 1000 -C 1` against a minimal C program that prints the same line
// with one printf, in the same run. Wall time per process and peak resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs the program once with standard output on /dev/null; answers its peak resident set in KiB.
long run_once(const std::string& path, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    std::vector<char*> argv;
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), path);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

void process(benchmark::State& state, const std::string& path,
             const std::vector<std::string>& args) {
  long peak = 0;
  for (auto _ : state) peak = std::max(peak, run_once(path, args));
  state.counters["peak_kib"] = static_cast<double>(peak);
}

const std::string k_bin = VARNO_BENCH_BIN_DIR;

void BM_Zeltra(benchmark::State& state) {
  process(state, k_bin + "/zeltra", {"-R", "1000", "-C", "1"});
}
void BM_MinimalC(benchmark::State& state) {
  process(state, VARNO_BENCH_BASELINE, {});
}

}  // namespace

BENCHMARK(BM_MinimalC)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Zeltra)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
