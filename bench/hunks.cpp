// The hunk store against malloc/free: pairs of NEW.HUNK/FREE.HUNK for mixed small sizes and for
// big sizes, a batch pattern (many live blocks, then all freed), a window of live blocks replaced
// one by one (against glibc, mimalloc and jemalloc), that window on 1 to 16 threads at once
// (against mimalloc) and the big pairs on 16 threads (against glibc).
//
// Big pairs write one byte into every page of each block on both sides (a program fills what it
// asks for, and a fresh page costs its first touch), and each run starts from an empty ring. They
// are measured against glibc malloc, the process's own, and against jemalloc, loaded with dlopen
// beside it (RTLD_LOCAL: glibc stays the malloc of the process) and called through its mallocx
// and dallocx; mimalloc likewise, through mi_malloc and mi_free.
#include "runtime/cells/hunks.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/batches.h"
#include "bench/compare.h"
#include "platform/pages.h"
#include "runtime/cells/hunks_testing.h"

using namespace varno;

namespace {

using bench_batches::sizes;
using bench_batches::touch_pages;

// jemalloc and mimalloc keep thread-local data in the static TLS block, which a library loaded by
// dlopen can only have from the loader's reserve; the default reserve is too small. When a load
// fails for that reason, the benchmark starts itself again with a larger reserve (a tunable read
// only at start-up).
constexpr const char* k_tls_tunable = "glibc.rtld.optional_static_tls=16384";

void* load_library(const char* name) {
  void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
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

// The process's malloc must still be glibc's: the library's malloc is another function.
bool beside_glibc(void* lib) {
  return reinterpret_cast<void*>(dlsym(lib, "malloc")) != reinterpret_cast<void*>(&std::malloc);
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
    void* lib = load_library("libjemalloc.so.2");
    if (lib == nullptr) return;
    auto ctl = reinterpret_cast<Mallctl>(dlsym(lib, "mallctl"));
    mallocx = reinterpret_cast<Mallocx>(dlsym(lib, "mallocx"));
    dallocx = reinterpret_cast<Dallocx>(dlsym(lib, "dallocx"));
    std::size_t size = sizeof version;
    if (ctl == nullptr || ctl("version", &version, &size, nullptr, 0) != 0) version = nullptr;
    if (!beside_glibc(lib)) version = nullptr;
    if (version == nullptr) mallocx = nullptr;
  }
};

// mimalloc through mi_malloc and mi_free, or nothing when the library is not installed.
struct Mimalloc {
  using Malloc = void* (*)(std::size_t);
  using Free = void (*)(void*);
  Malloc malloc = nullptr;
  Free free = nullptr;
  std::string version;
  Mimalloc() {
    void* lib = load_library("libmimalloc.so.2");
    if (lib == nullptr || !beside_glibc(lib)) return;
    auto number = reinterpret_cast<int (*)()>(dlsym(lib, "mi_version"));
    malloc = reinterpret_cast<Malloc>(dlsym(lib, "mi_malloc"));
    free = reinterpret_cast<Free>(dlsym(lib, "mi_free"));
    if (number == nullptr || malloc == nullptr || free == nullptr) {
      malloc = nullptr;
      return;
    }
    const int v = number();  // 209: 2.0.9
    version = "mimalloc " + std::to_string(v / 100) + "." + std::to_string(v / 10 % 10) + "." +
              std::to_string(v % 10);
  }
};

const Jemalloc& jemalloc() {
  static const Jemalloc j;
  return j;
}
const Mimalloc& mimalloc() {
  static const Mimalloc m;
  return m;
}
// Loaded before the first benchmark runs, so that a new start happens before any output.
const Jemalloc& g_loaded_early = jemalloc();
const Mimalloc& g_also_loaded_early = mimalloc();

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

// A window of live blocks: every operation gives back the block of one slot (the slots in a fixed
// random order) and makes one of the next size in its place, writing its first byte, as a program
// that keeps some strings and replaces others does. Each side has a window of its own, filled
// before timing and emptied after.
struct Window {
  std::vector<void*> blocks;
  std::vector<std::int32_t> held;   // the size each slot's block was made with
  std::vector<std::uint32_t> slot;  // the slot of each operation
  std::vector<std::int32_t> size;   // the size of each operation's new block
  Window(std::size_t live, std::int32_t low, std::int32_t high, std::size_t operations,
         std::uint32_t seed)
      : blocks(live), held(sizes(low, high, live)) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(live - 1));
    slot.resize(operations);
    for (auto& s : slot) s = pick(random);
    size = sizes(low, high, operations);
  }
  template <class Make>
  void fill(Make make) {
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = make(held[i]);
  }
  template <class Make, class Give>
  void run(Make make, Give give) {
    for (std::size_t k = 0; k < slot.size(); ++k) {
      const std::uint32_t i = slot[k];
      give(held[i], blocks[i]);
      void* p = make(size[k]);
      *static_cast<volatile unsigned char*>(p) = 1;
      blocks[i] = p;
      held[i] = size[k];
    }
  }
  template <class Give>
  void empty(Give give) {
    for (std::size_t i = 0; i < blocks.size(); ++i) give(held[i], blocks[i]);
  }
};

void* our_make(std::int32_t size) {
  return varno_run::new_hunk(size);
}
void our_give(std::int32_t size, void* p) {
  varno_run::free_hunk(size, p);
}

template <class Make, class Give>
void window_against(benchmark::State& state, Make make, Give give) {
  constexpr std::size_t k_live = 1024, k_operations = 1024;
  Window ours(k_live, 4, 4080, k_operations, 99), reference(k_live, 4, 4080, k_operations, 99);
  ours.fill(&our_make);
  reference.fill(make);
  compare(
      state, static_cast<int>(k_operations), [&] { ours.run(our_make, our_give); },
      [&] { reference.run(make, give); });
  ours.empty(our_give);
  reference.empty(give);
}

void BM_MixedWindowVsGlibc(benchmark::State& state) {
  window_against(
      state, [](std::int32_t n) { return std::malloc(static_cast<std::size_t>(n)); },
      [](std::int32_t, void* p) { std::free(p); });
}
void BM_MixedWindowVsMimalloc(benchmark::State& state) {
  if (mimalloc().malloc == nullptr) {
    state.SkipWithError("libmimalloc.so.2 not found");
    return;
  }
  state.SetLabel(mimalloc().version);
  window_against(
      state, [](std::int32_t n) { return mimalloc().malloc(static_cast<std::size_t>(n)); },
      [](std::int32_t, void* p) { mimalloc().free(p); });
}
void BM_MixedWindowVsJemalloc(benchmark::State& state) {
  if (jemalloc().mallocx == nullptr) {
    state.SkipWithError("libjemalloc.so.2 not found");
    return;
  }
  state.SetLabel(jemalloc().version);
  window_against(
      state, [](std::int32_t n) { return jemalloc().mallocx(static_cast<std::size_t>(n), 0); },
      [](std::int32_t, void* p) { jemalloc().dallocx(p, 0); });
}

// Threads: each of N threads keeps a window of 64 live blocks and replaces one per operation, as
// above, with the sizes of short strings (5..256 bytes) or with every small size (4..4080 bytes,
// each as likely). A round starts N fresh threads, lets each make ready its work, releases them
// together and ends when the last has done its operations; its time is that wall time over one
// thread's operations (ns per operation of one thread: with no contention it stays near the
// one-thread figure while there are processors for the threads). Our rounds and the reference's
// alternate as in compare().
constexpr int k_thread_operations = 100'000;

// body(t, start, done): thread t readies its work, calls start() (which returns when every thread
// is ready and the round begins), does its operations, calls done() and then cleans up.
template <class Body>
double thread_round(int threads, int operations, Body body) {
  std::atomic<int> ready{0}, done{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      body(
          t,
          [&] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
          },
          [&] { done.fetch_add(1, std::memory_order_acq_rel); });
    });
  while (ready.load() != threads) std::this_thread::yield();
  const auto t0 = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  while (done.load(std::memory_order_acquire) != threads) std::this_thread::yield();
  const auto t1 = std::chrono::steady_clock::now();
  for (std::thread& t : pool) t.join();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / operations;
}

template <class Make, class Give>
double window_round(int threads, std::int32_t low, std::int32_t high, Make make, Give give) {
  return thread_round(threads, k_thread_operations, [&](int t, auto start, auto done) {
    Window w(64, low, high, k_thread_operations, 7u + static_cast<std::uint32_t>(t));
    w.fill(make);
    start();
    w.run(make, give);
    done();
    w.empty(give);
  });
}

// Rounds of ours and of the reference's, alternating which goes first; the counters as compare()
// sets them.
template <class Ours, class Reference>
void alternate_rounds(benchmark::State& state, Ours ours, Reference reference) {
  double ours_ns = 0, reference_ns = 0;
  bool ours_first = true;
  for (auto _ : state) {
    if (ours_first) {
      ours_ns += ours();
      reference_ns += reference();
    } else {
      reference_ns += reference();
      ours_ns += ours();
    }
    ours_first = !ours_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ns"] = ours_ns / n;
  state.counters["reference_ns"] = reference_ns / n;
  state.counters["ratio"] = reference_ns > 0 ? ours_ns / reference_ns : 0;
}

void threads_against_mimalloc(benchmark::State& state, std::int32_t low, std::int32_t high) {
  if (mimalloc().malloc == nullptr) {
    state.SkipWithError("libmimalloc.so.2 not found");
    return;
  }
  state.SetLabel(mimalloc().version);
  const int threads = static_cast<int>(state.range(0));
  auto make = [](std::int32_t n) { return mimalloc().malloc(static_cast<std::size_t>(n)); };
  auto give = [](std::int32_t, void* p) { mimalloc().free(p); };
  alternate_rounds(
      state, [&] { return window_round(threads, low, high, our_make, our_give); },
      [&] { return window_round(threads, low, high, make, give); });
}

void BM_ThreadsVsMimalloc(benchmark::State& state) {
  threads_against_mimalloc(state, 5, 256);
}
void BM_ThreadsEverySmallSizeVsMimalloc(benchmark::State& state) {
  threads_against_mimalloc(state, 4, 4080);
}

// The big pairs on N threads at once: each thread makes and gives back blocks of the 64 big sizes
// (4081..1 MiB, every page written), starting from its own place in the list, 8 times over.
constexpr int k_big_thread_passes = 8;

template <class Take, class Give>
double big_pairs_round(int threads, const std::vector<std::int32_t>& s, Take take, Give give) {
  const int operations = k_big_thread_passes * static_cast<int>(s.size());
  return thread_round(threads, operations, [&](int t, auto start, auto done) {
    start();
    for (int k = 0; k < operations; ++k) {
      const std::int32_t size = s[static_cast<std::size_t>(k + 5 * t) % s.size()];
      void* p = take(size);
      touch_pages(p, static_cast<std::size_t>(size));
      give(size, p);
    }
    done();
  });
}

void BM_BigPairsThreadsVsGlibc(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::vector<std::int32_t> s = sizes(4081, 1 << 20, 64);
  auto take = [](std::int32_t n) { return std::malloc(static_cast<std::size_t>(n)); };
  auto give = [](std::int32_t, void* p) { std::free(p); };
  fresh_store();
  alternate_rounds(
      state, [&] { return big_pairs_round(threads, s, our_make, our_give); },
      [&] { return big_pairs_round(threads, s, take, give); });
  fresh_store();
}

}  // namespace

BENCHMARK(BM_SmallPairs);
BENCHMARK(BM_ShortStringPairs);
BENCHMARK(BM_BigPairsFewSizes);
BENCHMARK(BM_BigPairs);
BENCHMARK(BM_BigPairsVsJemalloc);
BENCHMARK(BM_SmallLiveBatch);
BENCHMARK(BM_MixedWindowVsGlibc);
BENCHMARK(BM_MixedWindowVsMimalloc);
BENCHMARK(BM_MixedWindowVsJemalloc);
BENCHMARK(BM_ThreadsVsMimalloc)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->UseRealTime();
BENCHMARK(BM_ThreadsEverySmallSizeVsMimalloc)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->UseRealTime();
BENCHMARK(BM_BigPairsThreadsVsGlibc)->Arg(16)->UseRealTime();
