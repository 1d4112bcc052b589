// The hunk store.
//
// Every list links through 32-bit words inside the free blocks themselves (all of the store's
// memory lies below 4 GiB): a class block through its second word, a piece and a big-ring block
// hold their size in the first word and the link in the second. Allocated blocks carry nothing of
// the store's.
//
// The block list is the one exception. Only the cutting of a new region fills it, and only when
// it is empty, so it is always "blocks k-1, k-2, ..., 0 of the newest region": the store keeps
// that region and k instead of writing a link into each block. The blocks come out in the same
// order, and a region's pages are touched only as its blocks are handed out (a fresh page costs
// far more than the link it would hold).
//
// In sanitizer builds every free byte is poisoned; the store unpoisons a free block's first two
// words only for the moment it reads or writes its links, and a whole block when it hands it out.
#include "runtime/cells/hunks.h"

#include <cstring>
#include <mutex>

#include "platform/locks.h"
#include "platform/pages.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_copy_hunk_under_zero = 14;
constexpr std::int32_t k_line_copy_huge_under_zero = 26;
constexpr std::int32_t k_line_copy_hunk_size_over_block = 27;
constexpr std::int32_t k_line_no_more_memory = 37;
constexpr std::int32_t k_line_cannot_allocate_big_string = 100;
constexpr std::int32_t k_line_huge_hunk_not_aligned = 103;
}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNO_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VARNO_POISON)
#define VARNO_POISON 1
#endif
#ifdef VARNO_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr std::int32_t k_class_max = 4080;
constexpr std::int32_t k_classes = 255;
constexpr std::int32_t k_block = 4096;
constexpr std::size_t k_region = 524'288;
constexpr int k_region_blocks = 128;
constexpr int k_window = 7;
constexpr std::int32_t k_give_back_max = 256;
constexpr std::uint64_t k_trim_start = 16'777'216;
constexpr std::uint64_t k_trim_repeat = 17'825'792;

using Word = std::uint32_t;  // the address of a block of the store

// The store's state. Guarded by the heap lock.
struct Store {
  Word classes[k_classes];
  Word region;           // the newest region
  std::uint32_t listed;  // blocks 0..listed-1 of it are the block list, listed-1 first
  Word pieces;           // piece list
  Word ring_head;
  Word ring_tail;
  std::uint64_t ring_total;
  std::uint64_t regions;
};
Store g_store{};

// Entry i of the block list (0: its head).
Word block_list_entry(std::uint32_t i) {
  return g_store.region + (g_store.listed - 1 - i) * static_cast<Word>(k_block);
}

// How many times this thread holds the heap lock inside the store, so that a failure can release
// all of them before it raises.
thread_local int t_held = 0;

struct HeapHold {
  HeapHold() {
    platform::heap_lock().lock();
    ++t_held;
  }
  ~HeapHold() {
    if (t_held > 0) {
      --t_held;
      platform::heap_lock().unlock();
    }
  }
  HeapHold(const HeapHold&) = delete;
  HeapHold& operator=(const HeapHold&) = delete;
};

[[noreturn]] void store_failure(std::uint32_t identity, std::int32_t line) {
  while (t_held > 0) {
    --t_held;
    platform::heap_lock().unlock();
  }
  raise_exception(identity, 0, line);
}

inline std::uint8_t* at(Word w) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(w));
}
inline Word word_of(const void* p) {
  return static_cast<Word>(reinterpret_cast<std::uintptr_t>(p));
}
// Rounded in unsigned arithmetic: every size the interface accepts (up to 2^31 - 1) rounds to
// at most 2^31 without overflowing.
inline std::uint32_t round16(std::int32_t s) {
  return (static_cast<std::uint32_t>(s) + 15u) & ~15u;
}

inline void poison(const void* p, std::size_t n) {
#ifdef VARNO_POISON
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
inline void unpoison(const void* p, std::size_t n) {
#ifdef VARNO_POISON
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// Words 0 and 1 of a free block.
inline Word load(Word block, int index) {
  unpoison(at(block), 8);
  Word v;
  std::memcpy(&v, at(block) + 4 * index, 4);
  poison(at(block), 8);
  return v;
}
inline void store(Word block, int index, Word value) {
  unpoison(at(block), 8);
  std::memcpy(at(block) + 4 * index, &value, 4);
  poison(at(block), 8);
}

inline void push_class(int c, Word block) {
  poison(at(block), static_cast<std::size_t>(16 * (c + 1)));
  store(block, 1, g_store.classes[c]);
  g_store.classes[c] = block;
}

inline void push_piece(Word piece, std::int32_t size) {
  poison(at(piece), static_cast<std::size_t>(size));
  store(piece, 0, static_cast<Word>(size));
  store(piece, 1, g_store.pieces);
  g_store.pieces = piece;
}

// Takes `piece` (already out of the list) and cuts a block of s bytes from its front.
Word carve(Word piece, std::int32_t s) {
  std::int32_t a = static_cast<std::int32_t>(load(piece, 0));
  if (s + 16 <= a) {
    std::int32_t r = static_cast<std::int32_t>(round16(s));  // s < 4096 here
    Word rest = piece + static_cast<Word>(r);
    if (a - r == 16)
      push_class(0, rest);
    else
      push_piece(rest, a - r);
    unpoison(at(piece), static_cast<std::size_t>(r));
  } else {
    unpoison(at(piece), static_cast<std::size_t>(a));
  }
  return piece;
}

// The piece search: a block of s bytes from the piece list, or 0 when no piece fits.
Word from_pieces(std::int32_t s) {
  Word first = g_store.pieces;
  if (first == 0) return 0;
  if (static_cast<std::int32_t>(load(first, 0)) >= s) {
    g_store.pieces = load(first, 1);
    return carve(first, s);
  }
  Word fit = 0, fit_prev = 0;
  Word largest = 0, largest_prev = 0;
  std::int32_t largest_size = 0;
  Word smallest = 0, smallest_prev = 0;
  std::int32_t smallest_size = 0;
  Word prev = first;
  Word p = load(first, 1);
  for (int looked = 0; p != 0 && looked < k_window; ++looked) {
    std::int32_t size = static_cast<std::int32_t>(load(p, 0));
    if (size >= s) {
      fit = p;
      fit_prev = prev;
      break;
    }
    if (size > largest_size) {
      largest = p;
      largest_prev = prev;
      largest_size = size;
    } else if (size <= k_give_back_max && (smallest == 0 || size < smallest_size)) {
      smallest = p;
      smallest_prev = prev;
      smallest_size = size;
    }
    prev = p;
    p = load(p, 1);
  }
  if (fit != 0) {
    store(fit_prev, 1, load(fit, 1));
  } else if (smallest != 0 && smallest != largest_prev) {
    store(smallest_prev, 1, load(smallest, 1));
    push_class((smallest_size - 1) / 16, smallest);
  }
  if (largest != 0) {
    store(largest_prev, 1, load(largest, 1));
    store(largest, 1, g_store.pieces);
    g_store.pieces = largest;
  }
  return fit != 0 ? carve(fit, s) : 0;
}

// Big ring -----------------------------------------------------------------------------------

inline void ring_turn() {
  g_store.ring_tail = g_store.ring_head;
  g_store.ring_head = load(g_store.ring_head, 1);
}

// Takes `block` with predecessor `prev` out of the ring.
void ring_remove(Word block, Word prev) {
  Word next = load(block, 1);
  if (next == block) {
    g_store.ring_head = g_store.ring_tail = 0;
    return;
  }
  store(prev, 1, next);
  if (g_store.ring_head == block) g_store.ring_head = next;
  if (g_store.ring_tail == block) g_store.ring_tail = prev;
}

// Looks at up to 7 blocks from the head for one of exactly r bytes, turning the ring after each
// one that does not match. Records the largest non-matching block passed (and its predecessor).
bool ring_pass(Word r, Word* largest, Word* largest_prev) {
  Word largest_size = 0;
  for (int looked = 0; looked < k_window; ++looked) {
    Word head = g_store.ring_head;
    Word size = load(head, 0);
    if (size == r) return true;
    if (largest != nullptr && size > largest_size) {
      largest_size = size;
      *largest = head;
      *largest_prev = g_store.ring_tail;
    }
    ring_turn();
  }
  return false;
}

}  // namespace

namespace varno_run {

// NEW.HUNK and FREE.HUNK open no frame of their own: they raise nothing themselves (the paths
// that can fail, NEW.HUNK.BIG and VARNO.NEW.STRING, open theirs), and a frame would double the
// cost of the common small case.
void* new_hunk(std::int32_t size) {
  if (size < 1) size = 1;  // the smallest block; never a word before the block
  HeapHold hold;
  Word block;
  if (size > k_class_max) {
    block = word_of(new_hunk_big(size));
  } else {
    int c = (size - 1) / 16;
    block = g_store.classes[c];
    if (block != 0) {
      g_store.classes[c] = load(block, 1);
      unpoison(at(block), static_cast<std::size_t>(16 * (c + 1)));
    } else {
      block = from_pieces(size);
      if (block == 0) {
        Word fresh = word_of(varno_new_string());
        poison(at(fresh), k_block);
        store(fresh, 0, k_block);
        block = carve(fresh, size);
      }
    }
  }
  return new_hunk_last(at(block), size);
}

void free_hunk(std::int32_t size, void* address) {
  if (size < 1) size = 1;
  HeapHold hold;
  Word block = word_of(address);
  if (size <= k_class_max) {
    push_class((size - 1) / 16, block);
    return;
  }
  std::uint32_t r = round16(size);
  poison(address, static_cast<std::size_t>(r));
  store(block, 0, r);
  if (g_store.ring_head == 0) {
    store(block, 1, block);
    g_store.ring_head = g_store.ring_tail = block;
  } else {
    store(block, 1, g_store.ring_head);
    store(g_store.ring_tail, 1, block);
    g_store.ring_head = block;
  }
  g_store.ring_total += static_cast<std::uint64_t>(r);
}

void* new_hunk_big(std::int32_t size) {
  static const Procedure k_proc{"VARNO_RUN$NEW.HUNK.BIG", 1};
  Frame frame(k_proc);
  HeapHold hold;
  Word r = round16(size);
  bool match = false;
  if (g_store.ring_head != 0) {
    if (g_store.ring_total <= k_trim_start) {
      match = ring_pass(r, nullptr, nullptr);
    } else {
      for (;;) {
        Word largest = 0, largest_prev = 0;
        match = ring_pass(r, &largest, &largest_prev);
        if (largest != 0) {
          Word largest_size = load(largest, 0);
          ring_remove(largest, largest_prev);
          g_store.ring_total -= largest_size;
          unpoison(at(largest), largest_size);
          platform::unmap_low(at(largest), largest_size);
        }
        if (match || g_store.ring_total < k_trim_repeat || g_store.ring_head == 0) break;
      }
    }
  }
  if (match) {
    Word block = g_store.ring_head;
    ring_remove(block, g_store.ring_tail);
    g_store.ring_total -= r;
    unpoison(at(block), r);
    return at(block);
  }
  void* p = platform::map_low(r);
  if (p == nullptr)
    store_failure(as_fault(runtime_message(RuntimeRow::cannot_allocate_big_string)),
                  k_line_cannot_allocate_big_string);
  if ((reinterpret_cast<std::uintptr_t>(p) & 3) != 0)
    store_failure(as_fault(runtime_message(RuntimeRow::huge_hunk_not_aligned)),
                  k_line_huge_hunk_not_aligned);
  std::memcpy(p, &r, 4);
  return p;
}

void* new_hunk_last(void* address, std::int32_t size) {
  std::memset(static_cast<std::uint8_t*>(address) + ((size - 1) & ~3), 0, 4);
  return address;
}

void* varno_new_string() {
  static const Procedure k_proc{"VARNO_RUN$VARNO.NEW.STRING", 1};
  Frame frame(k_proc);
  HeapHold hold;
  if (g_store.listed != 0) {
    --g_store.listed;
    Word block = g_store.region + g_store.listed * static_cast<Word>(k_block);
    unpoison(at(block), k_block);
    return at(block);
  }
  void* region = platform::map_low(k_region);
  if (region == nullptr)
    store_failure(as_fault(runtime_message(RuntimeRow::no_more_memory)), k_line_no_more_memory);
  ++g_store.regions;
  Word base = word_of(region);
  poison(region, k_region - k_block);
  // Blocks 0 to 126 go on the block list, 126 at its head; block 127 is the answer.
  g_store.region = base;
  g_store.listed = k_region_blocks - 1;
  return at(base + static_cast<Word>((k_region_blocks - 1) * k_block));
}

void new_text_hunk(std::int32_t count, void** place) {
  static const Procedure k_proc{"VARNO_RUN$NEW_HUNK", 2};
  Frame frame(k_proc);
  *place = new_hunk(count + 2);
}

void copy_hunk(std::int32_t size, const void* source, void* destination) {
  if (size < 0) {
    static const Procedure k_proc{"VARNO_RUN$COPY.HUNK", 3};
    Frame frame(k_proc);
    raise_exception(runtime_message(RuntimeRow::copy_hunk_size_under_zero), 0,
                    k_line_copy_hunk_under_zero);
  }
  std::memcpy(destination, source, static_cast<std::size_t>((size + 3) / 4) * 4);
}

void copy_huge(std::int32_t size, const void* source, void* destination) {
  static const Procedure k_proc{"VARNO_RUN$COPY.HUGE", 3};
  Frame frame(k_proc);
  if (size < 0)
    raise_exception(as_fault(runtime_message(RuntimeRow::copy_hunk_size_under_zero)), 0,
                    k_line_copy_huge_under_zero);
  if (size > k_block)
    raise_exception(as_fault(runtime_message(RuntimeRow::copy_hunk_size_over_block)), 0,
                    k_line_copy_hunk_size_over_block);
  auto* d = static_cast<std::uint8_t*>(destination);
  std::size_t words = static_cast<std::size_t>((size + 3) / 4);
  d[0] = d[1] = d[2] = 0;
  std::memcpy(d + 3, source, words * 4);
  d[words * 4 + 3] = 0;
}

void copy_left(std::int32_t count, const void* source, void* destination) {
  auto* d = static_cast<std::uint8_t*>(destination);
  const auto* s = static_cast<const std::uint8_t*>(source);
  if (count <= 0) return;
  // Whole words up to the one that holds byte `count`: bytes 0 .. 4 * (count / 4) + 3.
  std::size_t end = static_cast<std::size_t>(count / 4) * 4 + 4;
  d[0] = 0;
  std::memcpy(d + 1, s + 4, end - 1);
}

void varno_hunk(std::uint8_t) {
  static const Procedure k_proc{"VARNO_RUN$VARNO.HUNK", 1};
  Frame frame(k_proc);
}

}  // namespace varno_run

namespace hunk_store {

std::uint32_t block_list(std::uint32_t* out, std::uint32_t max) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  std::uint32_t n = 0;
  for (; n < g_store.listed && n < max; ++n) out[n] = block_list_entry(n);
  return n;
}

Snapshot snapshot(std::uint32_t limit) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  Snapshot s{};
  for (int c = 0; c < k_classes; ++c) {
    s.class_heads[c] = g_store.classes[c];
    for (Word b = g_store.classes[c]; b != 0 && s.class_counts[c] < limit; b = load(b, 1))
      ++s.class_counts[c];
  }
  s.block_count = g_store.listed < limit ? g_store.listed : limit;
  s.block_head = g_store.listed != 0 ? block_list_entry(0) : 0;
  s.piece_head = g_store.pieces;
  s.piece_head_size = g_store.pieces != 0 ? load(g_store.pieces, 0) : 0;
  for (Word b = g_store.pieces; b != 0 && s.piece_count < limit; b = load(b, 1)) ++s.piece_count;
  s.ring_head = g_store.ring_head;
  s.ring_tail = g_store.ring_tail;
  if (g_store.ring_head != 0) {
    Word b = g_store.ring_head;
    do {
      ++s.ring_count;
      b = load(b, 1);
    } while (b != g_store.ring_head && s.ring_count < limit);
  }
  s.ring_total = g_store.ring_total;
  s.regions = g_store.regions;
  return s;
}

std::uint32_t piece_sizes(std::uint32_t* out, std::uint32_t max) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  std::uint32_t n = 0;
  for (Word b = g_store.pieces; b != 0 && n < max; b = load(b, 1)) out[n++] = load(b, 0);
  return n;
}

std::uint32_t ring_sizes(std::uint32_t* out, std::uint32_t max) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  std::uint32_t n = 0;
  if (g_store.ring_head == 0) return 0;
  Word b = g_store.ring_head;
  do {
    out[n++] = load(b, 0);
    b = load(b, 1);
  } while (b != g_store.ring_head && n < max);
  return n;
}

void reset_for_tests() {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  g_store = Store{};
}

}  // namespace hunk_store
