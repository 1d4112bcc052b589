/*
 * Keeps its own account of the hunk store's memory and compares the store's free lists with it.
 * The page source and release are wrapped so that mappings are recorded as they come and go; live
 * bytes are then what is mapped less what is free. The list check walks the links itself, gathers
 * the address span of each block it accepts, and sorts the spans to find memory listed twice.
 * start() has to run before the figures mean anything, because it installs the wrappers and
 * empties store and record together. The heap lock guards the shared state.
 */
#include "tests/reliability/store_ledger.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/locks.h"
#include "platform/pages_testing.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/hunks_testing.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEDGER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(LEDGER_ASAN)
#define LEDGER_ASAN 1
#endif
#ifdef LEDGER_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace varno;

namespace store_ledger {
namespace {

constexpr std::size_t k_region = 524'288;

// Every mapping the page source handed out, by address. Written and read under the heap lock,
// which the recording source and release take themselves: the store asks the page source for a
// big block's pages, and gives trimmed blocks back, after it has given the lock back.
std::map<std::uintptr_t, std::size_t> g_mappings;
platform::PageSource g_below = nullptr;
platform::PageRelease g_below_release = nullptr;
bool g_started = false;

std::int64_t g_allowed = -1;  // mappings still allowed before injection refuses; < 0: off
std::size_t g_min_bytes = 0;
std::size_t g_max_bytes = SIZE_MAX;
std::uint64_t g_refused = 0;

void* recording_source(std::size_t bytes) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  // A request outside the size range is neither refused nor deducted. With g_allowed at 2, two
  // requests in range pass and the third is refused; the count then stays at 0, so later ones are
  // refused too.
  if (g_allowed >= 0 && bytes >= g_min_bytes && bytes <= g_max_bytes) {
    if (g_allowed == 0) {
      ++g_refused;
      return nullptr;
    }
    --g_allowed;
  }
  void* p = g_below(bytes);
  if (p != nullptr) g_mappings[reinterpret_cast<std::uintptr_t>(p)] = bytes;
  return p;
}

void recording_release(void* address, std::size_t bytes) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  // The entry is erased before the pages go back, under the same lock, so that a new mapping at
  // the same address cannot lose its own entry.
  g_mappings.erase(reinterpret_cast<std::uintptr_t>(address));
  g_below_release(address, bytes);
}

std::int64_t free_bytes(const hunk_store::Snapshot& s) {
  std::int64_t total = static_cast<std::int64_t>(s.ring_total);
  // Class c holds blocks of 16 * (c + 1) bytes: 16 for class 0, 4080 for class 254. Blocks in
  // thread caches count as free here.
  for (int c = 0; c < 255; ++c)
    total += (std::int64_t{s.class_counts[c]} + s.cached_counts[c]) * 16 * (c + 1);
  total += std::int64_t{s.block_count} * 4096;
  std::vector<std::uint32_t> sizes(s.piece_count + 1);
  const std::uint32_t n = hunk_store::piece_sizes(sizes.data(), s.piece_count + 1);
  for (std::uint32_t i = 0; i < n; ++i) total += sizes[i];
  return total;
}

std::int64_t sum_mappings() {
  std::int64_t total = 0;
  for (const auto& [address, bytes] : g_mappings) total += static_cast<std::int64_t>(bytes);
  return total;
}

// The mapping that holds [address, address + bytes), or end().
std::map<std::uintptr_t, std::size_t>::const_iterator holder(std::uintptr_t address,
                                                             std::size_t bytes) {
  // upper_bound finds the first mapping that starts after address, so only the one before it can
  // hold the range. In a mapping of 4096 bytes at 8192, 16 bytes at 12272 end exactly at 12288 and
  // fit; 32 bytes there do not.
  auto it = g_mappings.upper_bound(address);
  if (it == g_mappings.begin()) return g_mappings.end();
  --it;
  return address + bytes <= it->first + it->second ? it : g_mappings.end();
}

// Word `index` (0 or 1) of a free block; the store keeps free blocks poisoned in ASan builds.
std::uint32_t word(std::uint32_t block, int index) {
  // Reads memory directly, so the caller must first have found the block inside a mapping.
  auto* p = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(block)) + 4 * index;
  std::uint32_t v;
#ifdef LEDGER_ASAN
  bool poisoned[4];
  for (int i = 0; i < 4; ++i) poisoned[i] = __asan_address_is_poisoned(p + i) != 0;
  // Copying from poisoned bytes would make ASan stop the test, so the word is unpoisoned before
  // the read.
  ASAN_UNPOISON_MEMORY_REGION(p, 4);
  std::memcpy(&v, p, 4);
  for (int i = 0; i < 4; ++i)
    if (poisoned[i]) ASAN_POISON_MEMORY_REGION(p + i, 1);
#else
  std::memcpy(&v, p, 4);
#endif
  return v;
}

struct Span {
  std::uintptr_t start;
  std::uintptr_t end;
  std::string list;
};

}  // namespace

void start() {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  // Installed once only: a second time, g_below would become recording_source itself, which would
  // then call itself without end.
  if (!g_started) {
    g_started = true;
    g_below = platform::set_page_source(recording_source);
    g_below_release = platform::set_page_release(recording_release);
  }
  hunk_store::reset_for_tests();  // the old lists' memory is forgotten, never reused
  // An entry left from before the reset would count as live bytes, since no list accounts for it
  // any more. The injection settings and the count of refusals are left as they were.
  g_mappings.clear();
}

std::int64_t mapped_bytes() {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  return sum_mappings();
}

std::int64_t live_bytes() {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  // Both figures are taken under one hold of the lock. With one region of 524,288 bytes mapped and
  // 524,224 free, the result is 64.
  return sum_mappings() - free_bytes(hunk_store::snapshot());
}

void set_failing_source(std::int64_t after, std::size_t min_bytes, std::size_t max_bytes) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  // A negative value turns the injection off. g_refused is not reset, so it runs on across calls.
  g_allowed = after;
  g_min_bytes = min_bytes;
  g_max_bytes = max_bytes;
}

std::uint64_t refused_mappings() {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  return g_refused;
}

ListCheck check_lists(std::int64_t live_small_bytes) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  ListCheck out;
  const hunk_store::Snapshot s = hunk_store::snapshot();
  std::vector<Span> spans;
  auto problem = [&](std::string what) { out.problems.push_back(std::move(what)); };
  // A bound on any list's length: every 16 bytes mapped.
  const std::uint64_t bound = static_cast<std::uint64_t>(sum_mappings()) / 16 + 1;
  // Only accepted blocks add a span, so the overlap check further down works on addresses within
  // recorded mappings.
  auto inside = [&](std::uint32_t block, std::size_t bytes, const std::string& list) {
    if (block % 16 != 0 || holder(block, bytes) == g_mappings.end()) {
      problem(list + ": block " + std::to_string(block) + " of " + std::to_string(bytes) +
              " bytes lies outside the store's memory");
      return false;
    }
    spans.push_back({block, block + bytes, list});
    return true;
  };

  for (int c = 0; c < 255; ++c) {
    const std::string list = "class " + std::to_string(c);
    std::uint64_t n = 0;
    // The link is read in the loop's step, after inside has accepted the block; leaving on a bad
    // address keeps word from following it. One region gives a bound of 32,769, more than the
    // 16-byte blocks it can hold, so passing the bound means the links run in a circle.
    for (std::uint32_t b = s.class_heads[c]; b != 0; b = word(b, 1)) {
      if (++n > bound) {
        problem(list + " does not end");
        break;
      }
      if (!inside(b, static_cast<std::size_t>(16 * (c + 1)), list)) break;
    }
    if (n != s.class_counts[c])
      problem(list + ": " + std::to_string(n) + " blocks walked, " +
              std::to_string(s.class_counts[c]) + " counted");
    out.class_blocks += n;
    out.small_free_bytes += n * 16 * (c + 1);
  }

  // The spare slot leaves room for one block more than the snapshot counts, so that a longer list
  // can show as a mismatch.
  std::vector<std::uint32_t> whole(s.block_count + 1);
  const std::uint32_t listed =
      hunk_store::block_list(whole.data(), static_cast<std::uint32_t>(whole.size()));
  if (listed != s.block_count || (listed != 0 && whole[0] != s.block_head))
    problem("the block list disagrees with the snapshot");
  for (std::uint32_t i = 0; i < listed; ++i) {
    ++out.whole_blocks;
    if (whole[i] % 4096 != 0 || !inside(whole[i], 4096, "block list")) break;
  }
  out.small_free_bytes += out.whole_blocks * 4096;

  for (std::uint32_t b = s.piece_head; b != 0; b = word(b, 1)) {
    if (++out.pieces > bound) {
      problem("the piece list does not end");
      break;
    }
    // The size is read only when the piece's first 8 bytes lie in a mapping; otherwise 0 stands
    // in, which the range test below rejects.
    const std::uint32_t size = holder(b, 8) != g_mappings.end() ? word(b, 0) : 0;
    if (size % 16 != 0 || size < 32 || size > 4096) {
      problem("piece " + std::to_string(b) + " has size " + std::to_string(size));
      break;
    }
    if (!inside(b, size, "piece list")) break;
    out.small_free_bytes += size;
  }

  if ((s.ring_head == 0) != (s.ring_tail == 0)) problem("the ring has a head or a tail only");
  if (s.ring_head != 0) {
    std::uint32_t b = s.ring_head;
    // Starting with the tail as the block before makes the first turn check that the tail links
    // back to the head.
    std::uint32_t before = s.ring_tail;
    if (holder(before, 8) == g_mappings.end()) problem("the ring's tail lies outside the store");
    do {
      if (++out.ring_blocks > bound) {
        problem("the big ring does not close");
        break;
      }
      // Ring blocks are whole mappings rather than parts of a region, so the address must be a
      // mapping's start and the size word must equal its length.
      const auto mapping = holder(b, 8);
      if (mapping == g_mappings.end() || mapping->first != b) {
        problem("ring block " + std::to_string(b) + " is not a mapping of its own");
        break;
      }
      const std::uint32_t size = word(b, 0);
      if (size % 16 != 0 || size <= 4080 || mapping->second != size)
        problem("ring block " + std::to_string(b) + " has size " + std::to_string(size) +
                " in a mapping of " + std::to_string(mapping->second));
      // The span takes the mapping's length, not the block's size word, which may just have been
      // reported as wrong.
      spans.push_back({b, b + mapping->second, "big ring"});
      out.ring_bytes += size;
      if (word(before, 1) != b) problem("the ring's tail is not before its head");
      before = b;
      b = word(b, 1);
    } while (b != s.ring_head);
  }
  if (out.ring_blocks != s.ring_count)
    problem("ring: " + std::to_string(out.ring_blocks) + " blocks walked, " +
            std::to_string(s.ring_count) + " counted");
  if (out.ring_bytes != s.ring_total)
    problem("ring: " + std::to_string(out.ring_bytes) + " bytes on it, total says " +
            std::to_string(s.ring_total));
  if (out.whole_blocks != s.block_count || out.pieces != s.piece_count)
    problem("block or piece count differs from the store's snapshot");

  // Once sorted by start, comparing neighbours is enough: if a span reaches into a later one, it
  // also reaches into the next. Spans that merely touch, such as 4096 to 4112 and 4112 to 4128,
  // pass.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return std::tie(a.start, a.end) < std::tie(b.start, b.end);
  });
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].start < spans[i - 1].end)
      problem("memory at " + std::to_string(spans[i].start) + " is on " + spans[i - 1].list +
              " and on " + spans[i].list);

  // Blocks in the caches of other threads are free too (their addresses are theirs to walk).
  for (int c = 0; c < 255; ++c) {
    // Cached blocks enter the totals but have no spans, so the overlap check does not cover them.
    out.cached_blocks += s.cached_counts[c];
    out.small_free_bytes += std::uint64_t{s.cached_counts[c]} * 16 * (c + 1);
  }

  out.region_bytes = s.regions * k_region;
  // A negative live_small_bytes skips this balance. Ring bytes stay out of it because they are not
  // part of the regions.
  if (live_small_bytes >= 0 &&
      out.small_free_bytes + static_cast<std::uint64_t>(live_small_bytes) != out.region_bytes)
    problem("the regions hold " + std::to_string(out.region_bytes) + " bytes, the lists " +
            std::to_string(out.small_free_bytes) + " and the live blocks " +
            std::to_string(live_small_bytes));
  return out;
}

}  // namespace store_ledger
