// The hunk store serves every hunk of the runtime from lists of its own.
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
// Each thread keeps a short list of free blocks of every class above the class lists (its cache),
// so that the common pair takes no lock: NEW.HUNK pops the cache, FREE.HUNK pushes on it. For the
// thread, its cache is the top of each class list: a class list as the store describes it is the
// thread's cached blocks followed by the shared list. The slow paths keep it so: a refill under
// the heap lock moves the first blocks of the shared list to the cache, a flush moves the cache's
// bottom blocks to the front of the shared list, and a block that the store gives a class while it
// works for the thread (a piece's remainder, a small piece) goes on the cache. A thread alone
// therefore gets exactly the blocks it would get without caches. Cached blocks link through their
// second word as on the class lists; the cache's counts are atomics so that the inspection may
// read them from another thread (hunks_testing.h). A thread's cache goes back to the class lists
// when the thread ends (run_at_thread_end); what it frees after that goes to the lists at once.
// Only the thread itself touches its cache, except under the heap lock at its registration and
// at the end. The lists of the classes above 1024 bytes are a record of their own, taken from a
// pool under the heap lock when the thread first asks for or gives back a block of such a class,
// and put back in the pool, empty, when its cache goes back: the pool's records are never freed,
// and there are never more of them than threads that had a cache at once. The cache and its two
// cases without a lock are in internal/thread_cache.h.
#include "runtime/cells/hunks.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/locks.h"
#include "platform/pages.h"
#include "platform/thread.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/cells/internal/thread_cache.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace varno {

namespace {
// These are the source lines that the raises in this file report.
constexpr std::int32_t k_line_copy_hunk_under_zero = 14;
constexpr std::int32_t k_line_copy_huge_under_zero = 26;
constexpr std::int32_t k_line_copy_hunk_size_over_block = 27;
constexpr std::int32_t k_line_no_more_memory = 37;
constexpr std::int32_t k_line_cannot_allocate_big_string = 100;
constexpr std::int32_t k_line_huge_hunk_not_aligned = 103;
}  // namespace

}  // namespace varno

constinit thread_local varno_run::hunk_cache::ThreadCache varno_run::hunk_cache::t_cache{};

namespace varno {

namespace {

// The largest class holds blocks of 4080 bytes; a larger request takes the big path.
constexpr std::int32_t k_class_max = 4080;
// There are 255 classes of 16 bytes each, from 16 to 4080 bytes.
constexpr std::int32_t k_classes = 255;
// A fresh block of VARNO.NEW.STRING is 4096 bytes, the size that the classes are cut from.
constexpr std::int32_t k_block = 4096;
// The store cuts its blocks from regions of 512 KiB, so that the system is asked rarely.
constexpr std::size_t k_region = 524'288;
// A region holds 128 blocks.
constexpr int k_region_blocks = 128;
static_assert(k_region == k_region_blocks * static_cast<std::size_t>(k_block));
// A search looks at 7 pieces or ring blocks at most, so that its time stays bounded.
constexpr int k_window = 7;
// A piece of at most 256 bytes that fits no request is given back to its class during a search.
constexpr std::int32_t k_give_back_max = 256;
// The ring is trimmed when it holds more than 16 MiB, so that freed big blocks do not pile up.
constexpr std::uint64_t k_trim_start = 16'777'216;
// Trimming passes repeat while the ring holds at least 17 MiB.
constexpr std::uint64_t k_trim_repeat = 17'825'792;
// A text hunk of NEW_HUNK has 2 bytes more than its characters, room for the closing NUL.
constexpr std::int32_t k_text_extra = 2;

// The thread caches, their words and their links come from internal/thread_cache.h.
using namespace varno_run::hunk_cache;  // NOLINT(google-build-using-namespace)

// The store's state is guarded by the heap lock.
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

ThreadCache* g_caches = nullptr;

// The calling thread's cache for the paths under the lock, through a pointer whose value the
// compiler cannot see: their loops over the classes must not fold offsets into the thread-local
// address (arm64's local-exec relocations cannot hold the negative ones that such folding makes).
inline ThreadCache& own_cache() {
  ThreadCache* p = &t_cache;
#if !defined(__EMSCRIPTEN__)
  asm("" : "+r"(p));
#endif
  return *p;
}

// The pool of wide lists that no thread holds (under the heap lock).
struct SpareWide {
  WideLists lists;  // first: a thread's `wide` points here
  SpareWide* next;
};
SpareWide* g_spare_wide = nullptr;

// Returns entry i of the block list, where entry 0 is its head.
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

// Rounds up to the grain in unsigned arithmetic, so that every size the interface accepts (up to
// 2^31 - 1) rounds to at most 2^31 without overflowing.
inline std::uint32_t round16(std::int32_t s) {
  return (static_cast<std::uint32_t>(s) + (k_grain - 1)) & ~static_cast<std::uint32_t>(k_grain - 1);
}

inline void push_shared(int c, Word block) {
  poison(at(block), class_bytes(c));
  store(block, k_link_word, g_store.classes[c]);
  g_store.classes[c] = block;
}

// The blocks of class c of the calling thread's cache go to the front of the shared list, in
// their order (under the heap lock).
void return_cached(ThreadCache& t, int c) {
  if (!t.has(c)) return;
  settle(t, c);
  if (t.count(c).load(std::memory_order_relaxed) == 0) return;
  store(t.tail(c), k_link_word, g_store.classes[c]);
  g_store.classes[c] = t.head(c);
  t.count(c).store(0, std::memory_order_relaxed);
}

void return_all_cached(ThreadCache& t) {
  for (int c = 0; c < k_cached_classes; ++c) return_cached(t, c);
}

// The thread's wide lists, from the pool or new (zeroed, so every count is 0), under the lock.
void open_wide(ThreadCache& t) {
  SpareWide* w = g_spare_wide;
  if (w != nullptr)
    g_spare_wide = w->next;
  else
    w = new (platform::low_static(sizeof(SpareWide))) SpareWide{};
  t.wide = &w->lists;
}

// The thread's wide lists, emptied, go back to the pool (under the lock).
void close_wide(ThreadCache& t) {
  if (t.wide == nullptr) return;
  auto* w = reinterpret_cast<SpareWide*>(t.wide);
  t.wide = nullptr;
  w->next = g_spare_wide;
  g_spare_wide = w;
}

// The cache's bottom blocks beyond batch(c) go to the front of the shared list (under the lock).
void flush_cached(ThreadCache& t, int c) {
  const std::uint32_t keep = batch(c);
  Word last_kept = t.head(c);
  for (std::uint32_t i = 1; i < keep; ++i) last_kept = load(last_kept, k_link_word);
  const Word rest = load(last_kept, k_link_word);
  store(t.tail(c), k_link_word, g_store.classes[c]);
  g_store.classes[c] = rest;
  store(last_kept, k_link_word, 0);
  t.tail(c) = last_kept;
  t.count(c).store(static_cast<std::uint8_t>(keep), std::memory_order_relaxed);
}

// At the thread's end: its cache goes back and leaves the registry; the thread's later frees go
// to the shared lists.
void close_cache() {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  ThreadCache& t = own_cache();
  if (t.state != ThreadCache::open) return;
  return_all_cached(t);
  close_wide(t);
  if (t.prev != nullptr) t.prev->next = t.next;
  if (t.next != nullptr) t.next->prev = t.prev;
  if (g_caches == &t) g_caches = t.next;
  t.next = t.prev = nullptr;
  t.state = ThreadCache::closed;
}

// Returns the calling thread's cache, which it opens at its first use (under the heap lock), or
// nullptr once the thread has ended. On Windows there are none: a std::thread's thread_local
// storage (MinGW's) is released before the thread's end is told (platform/thread.h), so a cache
// could neither go back to the lists nor leave the registry then.
ThreadCache* cache() {
#if defined(_WIN32)
  return nullptr;
#else
  ThreadCache& t = own_cache();
  if (t.state == ThreadCache::unused) {
    platform::run_at_thread_end(close_cache);
    t.state = ThreadCache::open;
    t.next = g_caches;
    t.prev = nullptr;
    if (g_caches != nullptr) g_caches->prev = &t;
    g_caches = &t;
  }
  return t.state == ThreadCache::open ? &t : nullptr;
#endif
}

// A block that the store gives class c while it works for the calling thread: on the thread's
// cache when it has one (the top of the class list as the thread sees it), else on the list.
inline void push_class(int c, Word block) {
  ThreadCache& t = own_cache();
  if (c < k_cached_classes && t.state == ThreadCache::open && t.has(c)) {
    settle(t, c);
    push_cached(t, c, block);
  } else
    push_shared(c, block);
}

inline void push_piece(Word piece, std::int32_t size) {
  poison(at(piece), static_cast<std::size_t>(size));
  store(piece, k_size_word, static_cast<Word>(size));
  store(piece, k_link_word, g_store.pieces);
  g_store.pieces = piece;
}

// Takes `piece` (already out of the list) and cuts a block of s bytes from its front.
Word carve(Word piece, std::int32_t s) {
  std::int32_t a = static_cast<std::int32_t>(load(piece, k_size_word));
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

// The piece search returns a block of s bytes from the piece list, or 0 when no piece fits.
Word from_pieces(std::int32_t s) {
  Word first = g_store.pieces;
  if (first == 0) return 0;
  if (static_cast<std::int32_t>(load(first, k_size_word)) >= s) {
    g_store.pieces = load(first, k_link_word);
    return carve(first, s);
  }
  Word fit = 0, fit_prev = 0;
  Word largest = 0, largest_prev = 0;
  std::int32_t largest_size = 0;
  Word smallest = 0, smallest_prev = 0;
  std::int32_t smallest_size = 0;
  Word prev = first;
  Word p = load(first, k_link_word);
  for (int looked = 0; p != 0 && looked < k_window; ++looked) {
    std::int32_t size = static_cast<std::int32_t>(load(p, k_size_word));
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
    p = load(p, k_link_word);
  }
  if (fit != 0) {
    store(fit_prev, k_link_word, load(fit, k_link_word));
  } else if (smallest != 0 && smallest != largest_prev) {
    store(smallest_prev, k_link_word, load(smallest, k_link_word));
    push_class((smallest_size - 1) / 16, smallest);
  }
  if (largest != 0) {
    store(largest_prev, k_link_word, load(largest, k_link_word));
    store(largest, k_link_word, g_store.pieces);
    g_store.pieces = largest;
  }
  return fit != 0 ? carve(fit, s) : 0;
}

// The big ring holds the freed blocks above the largest class.

inline void ring_turn() {
  g_store.ring_tail = g_store.ring_head;
  g_store.ring_head = load(g_store.ring_head, k_link_word);
}

// Takes `block` with predecessor `prev` out of the ring.
void ring_remove(Word block, Word prev) {
  Word next = load(block, k_link_word);
  if (next == block) {
    g_store.ring_head = g_store.ring_tail = 0;
    return;
  }
  store(prev, k_link_word, next);
  if (g_store.ring_head == block) g_store.ring_head = next;
  if (g_store.ring_tail == block) g_store.ring_tail = prev;
}

// Looks at up to 7 blocks from the head for one of exactly r bytes, turning the ring after each
// one that does not match. Records the largest non-matching block passed (and its predecessor).
bool ring_pass(Word r, Word* largest, Word* largest_prev) {
  Word largest_size = 0;
  for (int looked = 0; looked < k_window; ++looked) {
    Word head = g_store.ring_head;
    Word size = load(head, k_size_word);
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

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

// NEW.HUNK and FREE.HUNK open no frame of their own: they raise nothing themselves (the paths
// that can fail, NEW.HUNK.BIG and VARNO.NEW.STRING, open theirs), and a frame would double the
// cost of the common small case. That case takes no lock either: it is the thread's cache.
namespace {

// Returns a small block of class c when the thread's cache has none. Under the heap lock it takes
// the first block of the shared list and moves the next ones (up to batch(c) - 1) to the cache;
// without a shared block it takes the pieces and fresh blocks as ever.
Word new_small(std::int32_t size, int c) {
  HeapHold hold;
  ThreadCache* t = c < k_cached_classes ? cache() : nullptr;
  if (t != nullptr && !t->has(c)) open_wide(*t);
  Word block = g_store.classes[c];
  if (block != 0) {
    Word next = load(block, k_link_word);
    if (t != nullptr && next != 0) {
      Word last = next;
      std::uint32_t n = 1;
      for (; n + 1 < batch(c); ++n) {
        Word after = load(last, k_link_word);
        if (after == 0) break;
        last = after;
      }
      g_store.classes[c] = load(last, k_link_word);
      store(last, k_link_word, 0);
      t->head(c) = next;
      t->tail(c) = last;
      t->count(c).store(static_cast<std::uint8_t>(n), std::memory_order_relaxed);
    } else {
      g_store.classes[c] = next;
    }
    unpoison(at(block), class_bytes(c));
    return block;
  }
  block = from_pieces(size);
  if (block == 0) {
    Word fresh = word_of(varno_new_string());
    poison(at(fresh), k_block);
    store(fresh, k_size_word, k_block);
    block = carve(fresh, size);
  }
  return block;
}

// A small block given back when the thread's cache is full, closed, not yet open or without the
// lists of the block's class yet.
void free_small(int c, Word block) {
  HeapHold hold;
  ThreadCache* t = c < k_cached_classes ? cache() : nullptr;
  if (t == nullptr) {
    push_shared(c, block);
    return;
  }
  if (!t->has(c)) open_wide(*t);
  settle(*t, c);
  if (t->count(c).load(std::memory_order_relaxed) >= k_flush_batches * batch(c))
    flush_cached(*t, c);
  push_cached(*t, c, block);
}

// This serves what the thread's cache cannot: a small block through the lists, or a big one.
[[gnu::noinline]] void* new_hunk_uncached(std::int32_t size) {
  if (size <= k_class_max)
    return new_hunk_last(at(new_small(size, hunk_cache::class_of(size))), size);
  return new_hunk_last(new_hunk_big(size), size);
}

[[gnu::noinline]] void free_hunk_uncached(std::int32_t size, void* address) {
  Word block = word_of(address);
  if (size <= k_class_max) {
    free_small(hunk_cache::class_of(size), block);
    return;
  }
  // The block's own size word is written before the lock is taken: it is the caller's still.
  std::uint32_t r = round16(size);
  poison(address, static_cast<std::size_t>(r));
  store(block, k_size_word, r);
  HeapHold hold;
  if (g_store.ring_head == 0) {
    store(block, k_link_word, block);
    g_store.ring_head = g_store.ring_tail = block;
  } else {
    store(block, k_link_word, g_store.ring_head);
    store(g_store.ring_tail, k_link_word, block);
    g_store.ring_head = block;
  }
  g_store.ring_total += static_cast<std::uint64_t>(r);
}

}  // namespace

// The cached cases come first, with nothing else in the way, so that they save no registers and
// call nothing.
void* new_hunk(std::int32_t size) {
  if (size < 1) size = 1;  // the smallest block; never a word before the block
  if (size <= k_cached_max)
    if (void* block = hunk_cache::pop(size)) return block;
  return new_hunk_uncached(size);
}

void free_hunk(std::int32_t size, void* address) {
  if (size < 1) size = 1;
  if (size <= k_cached_max && hunk_cache::push(size, address)) return;
  free_hunk_uncached(size, address);
}

// The ring is searched and trimmed under the heap lock; the trimmed blocks go back to the page
// source, and a miss takes its pages from it, after the lock is given back, so that other threads
// need not wait for the page source (which may ask the system) while they do.
void* new_hunk_big(std::int32_t size) {
  static const Procedure k_proc{"VARNO_RUN$NEW.HUNK.BIG", 1};
  Frame frame(k_proc);
  Word r = round16(size);
  Word found = 0;
  Word trimmed = 0;  // the blocks trimmed, linked through their second word
  {
    HeapHold hold;
    bool match = false;
    if (g_store.ring_head != 0) {
      if (g_store.ring_total <= k_trim_start) {
        match = ring_pass(r, nullptr, nullptr);
      } else {
        for (;;) {
          Word largest = 0, largest_prev = 0;
          match = ring_pass(r, &largest, &largest_prev);
          if (largest != 0) {
            ring_remove(largest, largest_prev);
            g_store.ring_total -= load(largest, k_size_word);
            store(largest, k_link_word, trimmed);
            trimmed = largest;
          }
          if (match || g_store.ring_total < k_trim_repeat || g_store.ring_head == 0) break;
        }
      }
    }
    if (match) {
      found = g_store.ring_head;
      ring_remove(found, g_store.ring_tail);
      g_store.ring_total -= r;
    }
  }
  while (trimmed != 0) {
    const Word block = trimmed;
    const Word block_size = load(block, k_size_word);
    trimmed = load(block, k_link_word);
    unpoison(at(block), block_size);
    platform::unmap_low(at(block), block_size);
  }
  if (found != 0) {
    unpoison(at(found), r);
    return at(found);
  }
  void* p = platform::map_low(r);
  if (p == nullptr)
    store_failure(as_fault(runtime_message(RuntimeRow::cannot_allocate_big_string)),
                  k_line_cannot_allocate_big_string);
  if ((reinterpret_cast<std::uintptr_t>(p) & (k_word_bytes - 1)) != 0)
    store_failure(as_fault(runtime_message(RuntimeRow::huge_hunk_not_aligned)),
                  k_line_huge_hunk_not_aligned);
  std::memcpy(p, &r, k_word_bytes);
  return p;
}

void* new_hunk_last(void* address, std::int32_t size) {
  zero_last_word(address, size);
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
  *place = new_hunk(count + k_text_extra);
}

void copy_hunk(std::int32_t size, const void* source, void* destination) {
  if (size < 0) {
    static const Procedure k_proc{"VARNO_RUN$COPY.HUNK", 3};
    Frame frame(k_proc);
    raise_exception(runtime_message(RuntimeRow::copy_hunk_size_under_zero), 0,
                    k_line_copy_hunk_under_zero);
  }
  std::memcpy(destination, source,
              static_cast<std::size_t>((size + k_word_bytes - 1) / k_word_bytes) * k_word_bytes);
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
  std::size_t words = static_cast<std::size_t>((size + k_word_bytes - 1) / k_word_bytes);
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

namespace varno {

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
  // The calling thread's cache is the top of its class lists: it goes back to them, in order.
  ThreadCache& own = own_cache();
  if (own.state == ThreadCache::open) return_all_cached(own);
  for (ThreadCache* t = g_caches; t != nullptr; t = t->next) {
    ++s.thread_caches;
    for (int c = 0; c < k_cached_classes; ++c)
      if (t->has(c)) s.cached_counts[c] += t->count(c).load(std::memory_order_relaxed);
    for (int c = 0; c < k_slot_classes; ++c)
      if (t->slot[c].load(std::memory_order_relaxed) != 0) ++s.cached_counts[c];
  }
  for (int c = 0; c < k_classes; ++c) {
    s.class_heads[c] = g_store.classes[c];
    for (Word b = g_store.classes[c]; b != 0 && s.class_counts[c] < limit; b = load(b, k_link_word))
      ++s.class_counts[c];
  }
  s.block_count = g_store.listed < limit ? g_store.listed : limit;
  s.block_head = g_store.listed != 0 ? block_list_entry(0) : 0;
  s.piece_head = g_store.pieces;
  s.piece_head_size = g_store.pieces != 0 ? load(g_store.pieces, k_size_word) : 0;
  for (Word b = g_store.pieces; b != 0 && s.piece_count < limit; b = load(b, k_link_word))
    ++s.piece_count;
  s.ring_head = g_store.ring_head;
  s.ring_tail = g_store.ring_tail;
  if (g_store.ring_head != 0) {
    Word b = g_store.ring_head;
    do {
      ++s.ring_count;
      b = load(b, k_link_word);
    } while (b != g_store.ring_head && s.ring_count < limit);
  }
  s.ring_total = g_store.ring_total;
  s.regions = g_store.regions;
  return s;
}

std::uint32_t piece_sizes(std::uint32_t* out, std::uint32_t max) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  std::uint32_t n = 0;
  for (Word b = g_store.pieces; b != 0 && n < max; b = load(b, k_link_word))
    out[n++] = load(b, k_size_word);
  return n;
}

std::uint32_t ring_sizes(std::uint32_t* out, std::uint32_t max) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  std::uint32_t n = 0;
  if (g_store.ring_head == 0) return 0;
  Word b = g_store.ring_head;
  do {
    out[n++] = load(b, k_size_word);
    b = load(b, k_link_word);
  } while (b != g_store.ring_head && n < max);
  return n;
}

void use_thread_cache(bool on) {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  ThreadCache& t = own_cache();
  if (!on) {
    close_cache();
  } else if (t.state == ThreadCache::closed) {
    t.state = ThreadCache::unused;  // opened again at its next use
  }
}

void reset_for_tests() {
  std::lock_guard<platform::ReentrantLock> guard(platform::heap_lock());
  g_store = Store{};
  // Cached blocks are forgotten with the lists (a cache of a thread that is still running must
  // not be in use: nothing may hold a hunk across this).
  for (ThreadCache* t = g_caches; t != nullptr; t = t->next) {
    for (int c = 0; c < k_cached_classes; ++c)
      if (t->has(c)) t->count(c).store(0, std::memory_order_relaxed);
    for (int c = 0; c < k_slot_classes; ++c) t->slot[c].store(0, std::memory_order_relaxed);
  }
}

}  // namespace hunk_store

}  // namespace varno
