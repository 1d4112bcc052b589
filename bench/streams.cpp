// The stream layer against the C library: write_cell of short and long cells to a file record
// against fwrite, and read_line over a large file against getline. Both sides run in the same
// iteration, alternating which goes first (bench/compare.h).
#include "runtime/streams/streams.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/compare.h"
#include "runtime/cells/cell.h"

using namespace varno;

namespace {

// Output goes to /dev/null on both sides, so that the figures compare the layers, not the disk.
const char* const k_sink = "/dev/null";

Stream open_sink() {
  Stream s = 0;
  OwnedCell name = OwnedCell::adopt(new_cell(k_sink));
  if (create_output(name, &s) != 0) std::abort();
  return s;
}

std::string sample(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// write_cell of an n-character cell to a buffered record against fwrite of n bytes, both to
// /dev/null, a batch of each in every iteration (bench/compare.h).
void BM_WriteCellVsFwrite(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  constexpr int k_batch = 256;
  std::string text = sample(n);
  OwnedCell cell = OwnedCell::adopt(new_cell(text));
  Stream s = open_sink();
  FILE* f = std::fopen(k_sink, "wb");
  compare(
      state, k_batch,
      [&] {
        for (int i = 0; i < k_batch; ++i) benchmark::DoNotOptimize(write_cell(cell, s));
      },
      [&] {
        for (int i = 0; i < k_batch; ++i)
          benchmark::DoNotOptimize(std::fwrite(text.data(), 1, n, f));
      });
  close_stream(&s);
  std::fclose(f);
}
BENCHMARK(BM_WriteCellVsFwrite)->Arg(2)->Arg(40)->Arg(1000);

// A file of about 16 MB of lines of 0 to 120 characters ending in CR LF, made once and removed
// when the benchmarks end.
struct LargeFile {
  std::string path;
  LargeFile() {
    char pattern[] = "/tmp/bench-streams-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    path = pattern;
    std::string content;
    unsigned seed = 1;
    while (content.size() < 16u << 20) {
      seed = seed * 1103515245u + 12345u;
      content += sample((seed >> 16) % 121);
      content += "\r\n";
    }
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      std::abort();
    }
    close(fd);
  }
  ~LargeFile() { unlink(path.c_str()); }
};

const std::string& large_file() {
  static const LargeFile file;
  return file.path;
}

// read_line over the whole file against getline over it, once each per iteration.
void BM_ReadLineVsGetline(benchmark::State& state) {
  OwnedCell name = OwnedCell::adopt(new_cell(large_file()));
  char* buffer = nullptr;
  std::size_t capacity = 0;
  compare(
      state, 1,
      [&] {
        Stream s = 0;
        if (open_input(name, &s) != 0) std::abort();
        OwnedCell line;
        for (;;) {
          read_line(line, s);
          std::uint32_t status = stream_status(s);
          if (status == 11 || status == 12) break;
          benchmark::DoNotOptimize(line.get());
        }
        close_stream(&s);
      },
      [&] {
        FILE* f = std::fopen(large_file().c_str(), "rb");
        while (getline(&buffer, &capacity, f) >= 0) benchmark::DoNotOptimize(buffer);
        std::fclose(f);
      });
  std::free(buffer);
}
BENCHMARK(BM_ReadLineVsGetline)->Unit(benchmark::kMillisecond);

}  // namespace
