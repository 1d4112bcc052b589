/*
 * Manages a range of granules by number alone, with one table entry per granule. A free span is
 * described at its two ends: its first entry holds size, state and bin links, its last entry leads
 * back to the first. Requests are met from the bins of free spans first, then from the untouched
 * part above top_. Returned spans merge with free neighbours, and trimming hands back the pages of
 * dirty ones while they stay listed.
 */
#include "platform/internal/spans.h"

#include <bit>

namespace varno::platform {

namespace spans {

namespace {

constexpr std::uint32_t k_free = 1u << 31;
constexpr std::uint32_t k_clean = 1u << 30;
constexpr std::uint32_t k_count = k_clean - 1;

// Bins 0..255 hold spans of exactly 1..256 granules; bin 256 + k holds 2^(k+8) + 1 .. 2^(k+9).
int bin_of(std::uint32_t count) {
  // 257 and 512 both land in bin 256, since 256 and 511 are nine bits wide; 513 opens bin 257.
  if (count <= 256) return static_cast<int>(count) - 1;
  return 256 + std::bit_width(count - 1) - 9;
}

}  // namespace

// The table is not cleared here, yet give() reads heads and tails of entries that no insert has
// written, so those must arrive as zero.
void SpanMap::reset(Entry* table, std::uint32_t granules) {
  table_ = table;
  granules_ = granules;
  top_ = free_ = dirty_ = 0;
  for (auto& b : bins_) b = k_none;
  for (auto& w : used_) w = 0;
}

std::uint32_t SpanMap::free_span_at(std::uint32_t start) const {
  if (start >= top_ || (table_[start].head & k_free) == 0) return 0;
  return table_[start].head & k_count;
}

void SpanMap::insert(std::uint32_t start, std::uint32_t count, bool clean) {
  int bin = bin_of(count);
  Entry& e = table_[start];
  e.head = count | k_free | (clean ? k_clean : 0);
  e.prev = k_none;
  e.next = bins_[bin];
  if (e.next != k_none) table_[e.next].prev = start;
  bins_[bin] = start;
  used_[bin / 64] |= std::uint64_t{1} << (bin % 64);
  // Stored plus one, so that 0 can mean that no free span ends here.
  table_[start + count - 1].tail = start + 1;
  free_ += count;
  if (!clean) dirty_ += count;
}

void SpanMap::remove(std::uint32_t start) {
  Entry& e = table_[start];
  std::uint32_t count = e.head & k_count;
  int bin = bin_of(count);
  if (e.prev != k_none)
    table_[e.prev].next = e.next;
  else
    bins_[bin] = e.next;
  if (e.next != k_none) table_[e.next].prev = e.prev;
  if (bins_[bin] == k_none) used_[bin / 64] &= ~(std::uint64_t{1} << (bin % 64));
  free_ -= count;
  if ((e.head & k_clean) == 0) dirty_ -= count;
  e.head = 0;
  table_[start + count - 1].tail = 0;
}

// The first non-empty bin at or after `bin`, or k_none.
std::uint32_t SpanMap::first_bin_from(int bin) const {
  for (int w = bin / 64; w < k_words; ++w) {
    std::uint64_t bits = used_[w];
    // Drops the bins below the start, in the first word only: from bin 70, bits 0 to 5 of word 1.
    if (w == bin / 64) bits &= ~std::uint64_t{0} << (bin % 64);
    if (bits != 0) return static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
  }
  return k_none;
}

std::uint32_t SpanMap::take(std::uint32_t count) {
  if (count == 0 || count > k_max_granules) return k_none;
  int bin = bin_of(count);
  std::uint32_t start = k_none;
  if (bin >= k_exact && bins_[bin] != k_none) {
    // A bin of mixed sizes: the smallest span that fits among its first few.
    std::uint32_t best_count = k_count;
    int looked = 0;
    for (std::uint32_t s = bins_[bin]; s != k_none && looked < 16; s = table_[s].next, ++looked) {
      std::uint32_t c = table_[s].head & k_count;
      if (c >= count && c < best_count) {
        start = s;
        best_count = c;
        if (c == count) break;
      }
    }
    // Spans in this bin may be too small, but each one in a higher bin fits.
    if (start == k_none) ++bin;
  }
  if (start == k_none && bin < k_bins) {
    std::uint32_t found = first_bin_from(bin);
    if (found != k_none) start = bins_[found];
  }
  if (start == k_none) return take_fresh(count);
  std::uint32_t head = table_[start].head;
  std::uint32_t have = head & k_count;
  remove(start);
  // Taking 3 from a span of 10 at 40 returns 40 and files 7 at 43, still clean if the whole was.
  if (have > count) insert(start + count, have - count, (head & k_clean) != 0);
  return start;
}

std::uint32_t SpanMap::take_fresh(std::uint32_t count) {
  if (count == 0 || count > granules_ - top_) return k_none;
  std::uint32_t start = top_;
  top_ += count;
  return start;
}

// Free spans never touch, so one look each way is enough. With 6..9 and 15..17 free, giving 5 at
// 10 leaves one span of 12 at 6, dirty throughout even if a neighbour was clean.
void SpanMap::give(std::uint32_t start, std::uint32_t count) {
  if (count == 0) return;
  std::uint32_t end = start + count;
  if (end < top_ && (table_[end].head & k_free) != 0) {
    std::uint32_t right = table_[end].head & k_count;
    remove(end);
    count += right;
  }
  if (start > 0 && table_[start - 1].tail != 0) {
    std::uint32_t left = table_[start - 1].tail - 1;
    std::uint32_t left_count = table_[left].head & k_count;
    remove(left);
    start = left;
    count += left_count;
  }
  insert(start, count, false);
}

void SpanMap::trim(std::uint32_t bound, ReleasePages release, void* context) {
  if (dirty_ <= bound) return;
  // Going down to half the bound keeps the next few returns from triggering another pass.
  std::uint32_t goal = bound / 2;
  for (int bin = k_bins - 1; bin >= 0 && dirty_ > goal; --bin) {
    for (std::uint32_t s = bins_[bin]; s != k_none && dirty_ > goal; s = table_[s].next) {
      Entry& e = table_[s];
      if ((e.head & k_clean) != 0) continue;
      std::uint32_t count = e.head & k_count;
      release(s, count, context);
      e.head |= k_clean;
      dirty_ -= count;
    }
  }
}

}  // namespace spans

}  // namespace varno::platform
