// The stream layer against the C library: write_cell of short and long cells to a file record
// against fwrite, the system writes of a buffered stream against those of a FILE*, and read_line
// over a large file against getline. Both sides run in the same
// iteration, alternating which goes first (bench/compare.h).
#include "runtime/streams/streams.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "platform/files_testing.h"
#include "runtime/cells/cell.h"
#include "runtime/streams/streams_testing.h"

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

// write_cell of an n-character cell to a buffered record against fwrite of n bytes into a FILE*
// whose buffer has the record's size (6400 bytes), both to /dev/null, a batch of each in every
// iteration (bench/compare.h).
void BM_WriteCellVsFwrite(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  constexpr int k_batch = 256;
  std::string text = sample(n);
  OwnedCell cell = OwnedCell::adopt(new_cell(text));
  Stream s = open_sink();
  FILE* f = std::fopen(k_sink, "wb");
  static char file_buffer[k_stream_buffer_size];
  if (f == nullptr || setvbuf(f, file_buffer, _IOFBF, sizeof file_buffer) != 0) std::abort();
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
BENCHMARK(BM_WriteCellVsFwrite)->Arg(2)->Arg(40)->Arg(1000)->Arg(4000);

// The system writes that 1 MiB of output in texts of n characters makes, per 64 KiB: through a
// buffered record (its 6400-byte buffer) and the buffered console (its 64 KiB one), counted by the
// platform's file-call table, against fwrite into a FILE* with a buffer of the same size, counted
// by the FILE*'s own write function (fopencookie). The counters carry the counts, not times.
std::size_t g_system_writes = 0;
std::ptrdiff_t counting_write(platform::FileHandle, const void*, std::size_t size) {
  ++g_system_writes;
  return static_cast<std::ptrdiff_t>(size);
}
ssize_t counting_cookie_write(void*, const char*, size_t size) {
  ++g_system_writes;
  return static_cast<ssize_t>(size);
}

// The writes per 64 KiB piece of the output, its last piece counted whole (1 is the fewest).
template <class Write>
double writes_per_64_kib(std::size_t total, Write&& write) {
  g_system_writes = 0;
  write();
  const std::size_t pieces = (total + 65535) / 65536;
  return static_cast<double>(g_system_writes) / static_cast<double>(pieces);
}

void count_writes(benchmark::State& state, bool console) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::size_t count = (1u << 20) / n;
  const std::size_t total = count * n;
  OwnedCell cell = OwnedCell::adopt(new_cell(sample(n)));
  const std::size_t buffer_size = console ? k_console_buffer_size : k_stream_buffer_size;
  std::vector<char> file_buffer(buffer_size);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    platform::SystemWrite previous = platform::set_system_write(counting_write);
    if (console) {
      buffer_console();
      ours = writes_per_64_kib(total, [&] {
        for (std::size_t i = 0; i < count; ++i) write_cell(cell, k_console);
        flush_console();
      });
      unbuffer_console();
    } else {
      Stream s = open_sink();
      ours = writes_per_64_kib(total, [&] {
        for (std::size_t i = 0; i < count; ++i) write_cell(cell, s);
        close_stream(&s);
      });
    }
    platform::set_system_write(previous);
    theirs = writes_per_64_kib(total, [&] {
      FILE* f = fopencookie(
          nullptr, "w", cookie_io_functions_t{nullptr, counting_cookie_write, nullptr, nullptr});
      if (f == nullptr || setvbuf(f, file_buffer.data(), _IOFBF, buffer_size) != 0) std::abort();
      for (std::size_t i = 0; i < count; ++i) std::fwrite(cell_string(cell).data(), 1, n, f);
      std::fclose(f);
    });
  }
  state.counters["ours_ns"] = ours;
  state.counters["reference_ns"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
void BM_RecordWritesPer64KiB(benchmark::State& state) {
  count_writes(state, false);
}
void BM_ConsoleWritesPer64KiB(benchmark::State& state) {
  count_writes(state, true);
}
BENCHMARK(BM_RecordWritesPer64KiB)->Arg(4)->Arg(40)->Arg(4000);
BENCHMARK(BM_ConsoleWritesPer64KiB)->Arg(4)->Arg(40)->Arg(4000);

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
