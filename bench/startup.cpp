// The whole process: `zeltra -R 1000 -C 1` against a plain C program that writes the same 42
// bytes with one write each (bench/minimal/write_line.c), linked statically as zeltra is, and
// against the same program linked dynamically. Each iteration starts both programs of a pair,
// one after the other, alternating which goes first; standard output is /dev/null. Wall time is
// per process, fork to wait; peak memory is the child's largest resident set (wait4).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
  double ns;
  long peak_kib;
};

// Runs the program once with standard output on /dev/null.
Run run_once(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  copies.insert(copies.begin(), path);
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return {std::chrono::duration<double, std::nano>(t1 - t0).count(), usage.ru_maxrss};
}

const std::string k_bin = VARNO_BENCH_BIN_DIR;
const std::vector<std::string> k_zeltra_args = {"-R", "1000", "-C", "1"};

void against(benchmark::State& state, const std::string& reference) {
  double ours_ns = 0, reference_ns = 0;
  long ours_peak = 0, reference_peak = 0;
  bool ours_first = true;
  for (auto _ : state) {
    Run first = ours_first ? run_once(k_bin + "/zeltra", k_zeltra_args) : run_once(reference, {});
    Run second = ours_first ? run_once(reference, {}) : run_once(k_bin + "/zeltra", k_zeltra_args);
    const Run& ours = ours_first ? first : second;
    const Run& ref = ours_first ? second : first;
    ours_ns += ours.ns;
    reference_ns += ref.ns;
    ours_peak = std::max(ours_peak, ours.peak_kib);
    reference_peak = std::max(reference_peak, ref.peak_kib);
    ours_first = !ours_first;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours_ns / n / 1000;
  state.counters["reference_us"] = reference_ns / n / 1000;
  state.counters["ratio"] = reference_ns > 0 ? ours_ns / reference_ns : 0;
  state.counters["ours_kib"] = static_cast<double>(ours_peak);
  state.counters["reference_kib"] = static_cast<double>(reference_peak);
  state.counters["kib_ratio"] =
      reference_peak > 0 ? static_cast<double>(ours_peak) / static_cast<double>(reference_peak) : 0;
}

void BM_ZeltraVsStaticC(benchmark::State& state) {
  against(state, VARNO_BENCH_STATIC_BASELINE);
}
void BM_ZeltraVsDynamicC(benchmark::State& state) {
  against(state, VARNO_BENCH_DYNAMIC_BASELINE);
}

}  // namespace

BENCHMARK(BM_ZeltraVsStaticC)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ZeltraVsDynamicC)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
