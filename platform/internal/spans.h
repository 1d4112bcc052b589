// Free spans of a region of granules (pages): the bookkeeping of the low heap, with no system
// call in it.
//
// The region is used from its start upwards: granules below top() have been handed out at least
// once, those from top() on are fresh. A released span waits in a size bin until it is taken
// again, and is joined with the free spans that touch it. A request takes the smallest span that
// fits (exact bins up to 256 granules, one bin per power of two above), and only when no span
// fits does it take fresh granules from the top.
//
// Every record lives in the table the owner hands over, one Entry per granule, all zero at the
// start; only the entries at the ends of free spans are written, so that a free span's own pages
// are never touched (they may have been given back to the system).
//
// A free span is dirty (its pages may be resident) or clean (given back, see trim()). The map
// counts the granules of its dirty spans; trim() cleans spans when that count passes a bound.
#pragma once

#include <cstdint>

namespace varno::platform {

namespace spans {

inline constexpr std::uint32_t k_none = 0xFFFF'FFFF;
// Requests and the region are limited to this many granules (1 GiB of 4 KiB pages).
inline constexpr std::uint32_t k_max_granules = 1u << 18;

struct Entry {
  std::uint32_t head;  // at a free span's first granule: its count and flags; else 0
  std::uint32_t prev;  // bin links, at a free span's first granule
  std::uint32_t next;
  std::uint32_t tail;  // at a free span's last granule: its first granule + 1; else 0
};

// Called for each span that trim() cleans; it must give the span's pages back to the system.
using ReleasePages = void (*)(std::uint32_t start, std::uint32_t count, void* context);

class SpanMap {
 public:
  // `table` holds `granules` zeroed entries (granules <= k_max_granules); the map keeps it.
  void reset(Entry* table, std::uint32_t granules);

  // The first granule of `count` granules, or k_none when the region has no room for them.
  std::uint32_t take(std::uint32_t count);
  // Fresh granules only (never handed out before, so still as the system gave them), or k_none.
  std::uint32_t take_fresh(std::uint32_t count);
  // Gives back `count` granules from `start`, as they were taken (or any part of them).
  void give(std::uint32_t start, std::uint32_t count);
  // When more than `bound` granules of free spans are dirty, cleans free spans, largest bins
  // first, until at most bound / 2 are left dirty.
  void trim(std::uint32_t bound, ReleasePages release, void* context);

  std::uint32_t top() const { return top_; }
  std::uint32_t free_granules() const { return free_; }
  std::uint32_t dirty_granules() const { return dirty_; }
  // The count of the free span that starts at `start`, or 0 when none starts there.
  std::uint32_t free_span_at(std::uint32_t start) const;

 private:
  static constexpr int k_exact = 256;
  static constexpr int k_bins = k_exact + 11;
  static constexpr int k_words = (k_bins + 63) / 64;

  void insert(std::uint32_t start, std::uint32_t count, bool clean);
  void remove(std::uint32_t start);
  std::uint32_t first_bin_from(int bin) const;

  Entry* table_ = nullptr;
  std::uint32_t granules_ = 0;
  std::uint32_t top_ = 0;
  std::uint32_t free_ = 0;
  std::uint32_t dirty_ = 0;
  std::uint32_t bins_[k_bins] = {};   // first span of each bin, k_none when empty (after reset)
  std::uint64_t used_[k_words] = {};  // bit b: bin b is not empty
};

}  // namespace spans

}  // namespace varno::platform
