// The stream layer against the C library: write_cell of short and long cells to a file record
// against fwrite, and read_line over a large file against getline.
#include "runtime/streams/streams.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/cells/cell.h"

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

void BM_WriteCell(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  OwnedCell cell = OwnedCell::adopt(new_cell(sample(n)));
  Stream s = open_sink();
  for (auto _ : state) benchmark::DoNotOptimize(write_cell(cell, s));
  close_stream(&s);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_WriteCell)->Arg(2)->Arg(40)->Arg(1000);

void BM_Fwrite(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::string text = sample(n);
  FILE* f = std::fopen(k_sink, "wb");
  for (auto _ : state) benchmark::DoNotOptimize(std::fwrite(text.data(), 1, n, f));
  std::fclose(f);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Fwrite)->Arg(2)->Arg(40)->Arg(1000);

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

void BM_ReadLine(benchmark::State& state) {
  OwnedCell name = OwnedCell::adopt(new_cell(large_file()));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    Stream s = 0;
    if (open_input(name, &s) != 0) std::abort();
    OwnedCell line;
    for (;;) {
      read_line(line, s);
      std::uint32_t status = stream_status(s);
      if (status == 11 || status == 12) break;
      bytes += cell_length(line) + 2;
    }
    close_stream(&s);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

void BM_Getline(benchmark::State& state) {
  std::int64_t bytes = 0;
  char* line = nullptr;
  std::size_t capacity = 0;
  for (auto _ : state) {
    FILE* f = std::fopen(large_file().c_str(), "rb");
    ssize_t n;
    while ((n = getline(&line, &capacity, f)) >= 0) {
      benchmark::DoNotOptimize(line);
      bytes += n;
    }
    std::fclose(f);
  }
  std::free(line);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Getline)->Unit(benchmark::kMillisecond);

}  // namespace
