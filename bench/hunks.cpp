// The hunk store against malloc/free: pairs of NEW.HUNK/FREE.HUNK for mixed small sizes and for
// big sizes, and a batch pattern (many live blocks, then all freed).
//
// Big pairs write one byte into every page of each block on both sides (a program fills what it
// asks for, and a fresh page costs its first touch), and each run starts from an empty ring. They
// are measured against glibc malloc, the process's own, and against jemalloc, loaded with dlopen
// beside it (RTLD_LOCAL: glibc stays the malloc of the process) and called through its mallocx
// and dallocx.
#include "runtime/cells/hunks.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "platform/pages.h"
#include "runtime/cells/hunks_testing.h"

namespace {

constexpr std::size_t k_page = 4096;

// Writes one byte into each page of the block.
inline void touch_pages(void* p, std::size_t bytes) {
  auto* b = static_cast<volatile unsigned char*>(p);
  for (std::size_t i = 0; i < bytes; i += k_page) b[i] = 1;
  b[bytes - 1] = 1;
}

// jemalloc keeps thread-local data in the static TLS block, which a library loaded by dlopen can
// only have from the loader's reserve; the default reserve is too small. When the first load fails,
// the benchmark starts itself again with a larger reserve (a tunable read only at start-up).
constexpr const char* k_tls_tunable = "glibc.rtld.optional_static_tls=16384";

void* load_jemalloc() {
  void* lib = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL);
  if (lib != nullptr) return lib;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && std::strstr(tunables, "optional_static_tls") != nullptr)
    return nullptr;
  const char* why = dlerror();
  if (why != nullptr && std::strstr(why, "static TLS") != nullptr) {
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (f == nullptr) return nullptr;
    static char line[65536];
    std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    std::vector<char*> argv;
    for (std::size_t i = 0; i < n; i += std::strlen(line + i) + 1) argv.push_back(line + i);
    argv.push_back(nullptr);
    std::string value = tunables != nullptr ? std::string(tunables) + ":" + k_tls_tunable
                                            : std::string(k_tls_tunable);
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    execv("/proc/self/exe", argv.data());
  }
  return nullptr;
}

// jemalloc through its own entry points, or nothing when the library is not installed.
struct Jemalloc {
  using Mallocx = void* (*)(std::size_t, int);
  using Dallocx = void (*)(void*, int);
  using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);
  Mallocx mallocx = nullptr;
  Dallocx dallocx = nullptr;
  const char* version = nullptr;
  Jemalloc() {
    void* lib = load_jemalloc();
    if (lib == nullptr) return;
    auto ctl = reinterpret_cast<Mallctl>(dlsym(lib, "mallctl"));
    mallocx = reinterpret_cast<Mallocx>(dlsym(lib, "mallocx"));
    dallocx = reinterpret_cast<Dallocx>(dlsym(lib, "dallocx"));
    std::size_t size = sizeof version;
    if (ctl == nullptr || ctl("version", &version, &size, nullptr, 0) != 0) version = nullptr;
    // The process's malloc must still be glibc's: jemalloc's malloc is another function.
    auto own_malloc = reinterpret_cast<void*>(dlsym(lib, "malloc"));
    if (own_malloc == reinterpret_cast<void*>(&std::malloc)) version = nullptr;
    if (version == nullptr) mallocx = nullptr;
  }
};

const Jemalloc& jemalloc() {
  static const Jemalloc j;
  return j;
}
// Loaded before the first benchmark runs, so that a new start happens before any output.
const Jemalloc& g_loaded_early = jemalloc();

// Gives every block of the big ring back to the page source and empties the store, so that a
// benchmark starts from an empty ring. Nothing may hold a hunk across it.
void fresh_store() {
  hunk_store::Snapshot s = hunk_store::snapshot(0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ring;
  if (s.ring_head != 0) {
    std::uint32_t b = s.ring_head;
    do {
      std::uint32_t word[2];
      std::memcpy(word, reinterpret_cast<void*>(static_cast<std::uintptr_t>(b)), sizeof word);
      ring.emplace_back(b, word[0]);
      b = word[1];
    } while (b != s.ring_head);
  }
  hunk_store::reset_for_tests();
  for (auto [block, size] : ring)
    platform::unmap_low(reinterpret_cast<void*>(std::uintptr_t{block}), size);
}

std::vector<std::int32_t> sizes(std::int32_t low, std::int32_t high, std::size_t n) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::int32_t> pick(low, high);
  std::vector<std::int32_t> out(n);
  for (auto& s : out) s = pick(random);
  return out;
}

void pairs(benchmark::State& state, const std::vector<std::int32_t>& s) {
  const int batch = static_cast<int>(s.size());
  compare(
      state, batch,
      [&] {
        for (std::int32_t size : s) {
          void* p = varno_run::new_hunk(size);
          benchmark::DoNotOptimize(p);
          varno_run::free_hunk(size, p);
        }
      },
      [&] {
        for (std::int32_t size : s) {
          void* p = std::malloc(static_cast<std::size_t>(size));
          benchmark::DoNotOptimize(p);
          std::free(p);
        }
      });
}

void live_batch(benchmark::State& state, const std::vector<std::int32_t>& s) {
  std::vector<void*> blocks(s.size());
  compare(
      state, static_cast<int>(s.size()),
      [&] {
        for (std::size_t i = 0; i < s.size(); ++i) blocks[i] = varno_run::new_hunk(s[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (std::size_t i = s.size(); i-- > 0;) varno_run::free_hunk(s[i], blocks[i]);
      },
      [&] {
        for (std::size_t i = 0; i < s.size(); ++i)
          blocks[i] = std::malloc(static_cast<std::size_t>(s[i]));
        benchmark::DoNotOptimize(blocks.data());
        for (std::size_t i = s.size(); i-- > 0;) std::free(blocks[i]);
      });
}

void BM_SmallPairs(benchmark::State& state) {
  pairs(state, sizes(4, 4080, 1024));
}
void BM_ShortStringPairs(benchmark::State& state) {
  pairs(state, sizes(5, 64, 1024));
}
// Big pairs, every page written; the reference is glibc malloc or jemalloc.
template <class Reference>
void big_pairs(benchmark::State& state, const std::vector<std::int32_t>& s, Reference&& take,
               void (*give)(void*)) {
  fresh_store();
  compare(
      state, static_cast<int>(s.size()),
      [&] {
        for (std::int32_t size : s) {
          void* p = varno_run::new_hunk(size);
          touch_pages(p, static_cast<std::size_t>(size));
          varno_run::free_hunk(size, p);
        }
      },
      [&] {
        for (std::int32_t size : s) {
          void* p = take(static_cast<std::size_t>(size));
          touch_pages(p, static_cast<std::size_t>(size));
          give(p);
        }
      });
  fresh_store();
}

void BM_BigPairs(benchmark::State& state) {
  big_pairs(
      state, sizes(4081, 1 << 20, 64), [](std::size_t n) { return std::malloc(n); }, std::free);
}
void BM_BigPairsVsJemalloc(benchmark::State& state) {
  if (jemalloc().mallocx == nullptr) {
    state.SkipWithError("libjemalloc.so.2 not found");
    return;
  }
  state.SetLabel(jemalloc().version);
  big_pairs(
      state, sizes(4081, 1 << 20, 64), [](std::size_t n) { return jemalloc().mallocx(n, 0); },
      [](void* p) { jemalloc().dallocx(p, 0); });
}
// Big sizes drawn from a few values, as a program that reuses its buffers would ask: the ring
// finds most of them again.
void BM_BigPairsFewSizes(benchmark::State& state) {
  std::vector<std::int32_t> few = sizes(4081, 1 << 20, 4), s;
  for (int i = 0; i < 64; ++i) s.push_back(few[static_cast<std::size_t>(i % 4)]);
  big_pairs(
      state, s, [](std::size_t n) { return std::malloc(n); }, std::free);
}
void BM_SmallLiveBatch(benchmark::State& state) {
  live_batch(state, sizes(4, 4080, 1024));
}

}  // namespace

BENCHMARK(BM_SmallPairs);
BENCHMARK(BM_ShortStringPairs);
BENCHMARK(BM_BigPairsFewSizes);
BENCHMARK(BM_BigPairs);
BENCHMARK(BM_BigPairsVsJemalloc);
BENCHMARK(BM_SmallLiveBatch);
