// Inside the hunk store: the calling thread's cache of small free blocks (see hunks.cpp), and the
// two cases that take no lock, a pop and a push. The store's NEW.HUNK and FREE.HUNK start with
// them, and so do the cells' own makers and release (cell.cpp), so that the hunk of a short
// string costs no call into the store when the cache serves it.
//
// In sanitizer builds every free byte is poisoned; the store unpoisons a free block's first two
// words only for the moment it reads or writes its links, and a whole block when it hands it out.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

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

namespace varno_run::hunk_cache {

using Word = std::uint32_t;  // the address of a block of the store

// A block is read and written in words of 4 bytes.
constexpr int k_word_bytes = 4;
// A free block holds the store's two words at its front, which the poisoning leaves open to read.
constexpr std::size_t k_free_words_bytes = 2 * k_word_bytes;
// The first word of a piece or a big block holds its size.
constexpr int k_size_word = 0;
// The second word of a free block links it to the next one on its list.
constexpr int k_link_word = 1;
// Sizes are rounded up to 16 bytes, the step from one class to the next.
constexpr std::int32_t k_grain = 16;

// Returns the bytes of a block of class c.
constexpr std::size_t class_bytes(int c) {
  return static_cast<std::size_t>(k_grain * (c + 1));
}

// The cache of a thread: for each of the 255 classes (every small size) the head and tail of its
// list of blocks and their count. Refills take up to batch(c) blocks; a push that finds the cache
// at twice that flushes it down to batch(c): 32 blocks of the smallest classes, 16 of those of
// 1024 bytes, 4 of the largest (at most 16 KiB a class). The lists of the classes up to 1024
// bytes (the sizes of most strings) live in the thread's own storage, beside what a start touches
// there anyway, and are kept to a few hundred bytes so that they add no page to a start; those of
// the larger classes ("wide") are a record that the thread takes from the store's pool at its
// first use of such a class and that goes back to the pool when the thread ends. The counts are
// atomics so that the inspection may read them from another thread (hunks_testing.h).
//
// The classes up to 256 bytes (every short string's hunk) also have a top slot: a block held
// above the list, the first one the thread is given again. A pair of a pop and a push that the
// slot serves neither reads nor writes the list, so it does not wait for the other's stores (a
// pop from the list reads the head and the block's link that the last push wrote, a push reads
// the head that the last pop wrote: a chain of three store-to-load forwardings a pair). Only the
// release of a string hunk fills the slot, and only an empty one (push_top); a string's short
// paths take it (pop_top), and so does every pop. Every other push first moves the slot's block
// down onto the list and pushes on the list: a slot filled and moved on each push of blocks of
// varied classes cost a window of NEW.HUNK and FREE.HUNK three times its time. The slot is part
// of the cache's order (the cache of such a class is its slot's block, then its list), so a
// thread's blocks come back last given first whichever way they were given back; the store's
// paths under the heap lock first put the slot's block on its list ("settle"), so that they see a
// list alone. The slots are atomics for the inspection too.
// The largest block that a cache holds is the largest class's, so every small size is cached.
constexpr std::int32_t k_cached_max = 4080;
constexpr int k_cached_classes = 255;
// The classes up to 1024 bytes (most strings) have their lists in the thread's own storage.
constexpr int k_near_classes = 64;
// The classes up to 256 bytes (every short string's hunk) have a top slot.
constexpr int k_slot_classes = 16;
// A refill moves blocks worth about 1024 bytes, so that a cache holds at most 16 KiB a class.
constexpr int k_batch_bytes = 1024;
// A refill takes at most 32 blocks, so that the smallest classes do not walk a long list under the
// lock.
constexpr int k_batch_most = 32;
// A refill takes at least 2 blocks, so that even the largest classes gain from a cache.
constexpr int k_batch_least = 2;
// A push that finds the cache at twice its batch flushes it, so that a refill and a flush do not
// follow each other on every few calls.
constexpr std::uint32_t k_flush_batches = 2;
template <int N>
struct Lists {
  Word head[N];
  std::atomic<std::uint8_t> count[N];
  Word tail[N];
};
using NearLists = Lists<k_near_classes>;
using WideLists = Lists<k_cached_classes - k_near_classes>;
struct ThreadCache {
  std::atomic<Word> slot[k_slot_classes];  // 0: empty
  NearLists near;
  WideLists* wide;  // nullptr until the thread first uses a class above 1024 bytes
  enum State : std::uint8_t { unused, open, closed } state;
  ThreadCache* next;  // the registry of open caches, under the heap lock
  ThreadCache* prev;
  // Class c's list; has(c) says whether it exists yet.
  bool has(int c) const { return c < k_near_classes || wide != nullptr; }
  Word& head(int c) { return c < k_near_classes ? near.head[c] : wide->head[c - k_near_classes]; }
  Word& tail(int c) { return c < k_near_classes ? near.tail[c] : wide->tail[c - k_near_classes]; }
  std::atomic<std::uint8_t>& count(int c) {
    return c < k_near_classes ? near.count[c] : wide->count[c - k_near_classes];
  }
};
extern constinit thread_local ThreadCache t_cache;

// batch(c), from a table: the division would cost more than the rest of a cached pair.
inline constexpr auto k_batches = [] {
  std::array<std::uint8_t, k_cached_classes> batches{};
  for (int c = 0; c < k_cached_classes; ++c) {
    const int n = k_batch_bytes / (c + 1);
    batches[static_cast<std::size_t>(c)] =
        static_cast<std::uint8_t>(n > k_batch_most    ? k_batch_most
                                  : n < k_batch_least ? k_batch_least
                                                      : n);
  }
  return batches;
}();
constexpr std::uint32_t batch(int c) {
  return k_batches[static_cast<std::size_t>(c)];
}

inline std::uint8_t* at(Word w) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(w));
}
inline Word word_of(const void* p) {
  return static_cast<Word>(reinterpret_cast<std::uintptr_t>(p));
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

// These read and write words 0 and 1 of a free block.
inline Word load(Word block, int index) {
  unpoison(at(block), k_free_words_bytes);
  Word v;
  std::memcpy(&v, at(block) + k_word_bytes * index, k_word_bytes);
  poison(at(block), k_free_words_bytes);
  return v;
}
inline void store(Word block, int index, Word value) {
  unpoison(at(block), k_free_words_bytes);
  std::memcpy(at(block) + k_word_bytes * index, &value, k_word_bytes);
  poison(at(block), k_free_words_bytes);
}

// Zeroes the word that holds the last of `size` (1 or more) bytes at `block`, so that a string's
// last word has no stale bytes after its end.
inline void zero_last_word(void* block, std::int32_t size) {
  std::memset(static_cast<std::uint8_t*>(block) + ((size - 1) & ~(k_word_bytes - 1)), 0,
              k_word_bytes);
}

// Returns the class of a block of `size` (1 or more) bytes.
constexpr int class_of(std::int32_t size) {
  return static_cast<int>(static_cast<std::uint32_t>(size - 1) / k_grain);
}

// Puts `block` on top of the cache's class c (list i of `lists`), which holds n blocks.
template <class L>
inline void push_cached(L& lists, int i, int c, Word block, std::uint8_t n) {
  poison(at(block), class_bytes(c));
  store(block, k_link_word, n != 0 ? lists.head[i] : 0);
  if (n == 0) lists.tail[i] = block;
  lists.head[i] = block;
  lists.count[i].store(static_cast<std::uint8_t>(n + 1), std::memory_order_relaxed);
}
// The same for a class whose list exists (t.has(c)).
inline void push_cached(ThreadCache& t, int c, Word block) {
  if (c < k_near_classes)
    push_cached(t.near, c, c, block, t.near.count[c].load(std::memory_order_relaxed));
  else
    push_cached(*t.wide, c - k_near_classes, c, block,
                t.wide->count[c - k_near_classes].load(std::memory_order_relaxed));
}

// Puts the block of class c's top slot, if any, on top of its list (the cache's order stays).
inline void settle(ThreadCache& t, int c) {
  if (c >= k_slot_classes) return;
  const Word top = t.slot[c].load(std::memory_order_relaxed);
  if (top == 0) return;
  t.slot[c].store(0, std::memory_order_relaxed);
  push_cached(t.near, c, c, top, t.near.count[c].load(std::memory_order_relaxed));
}

// Returns a block of `size` bytes of class c (list i of `lists`) with its last word zeroed, or
// nullptr.
template <class L>
inline void* pop_from(L& lists, int i, int c, std::int32_t size) noexcept {
  const std::uint8_t n = lists.count[i].load(std::memory_order_relaxed);
  if (n == 0) return nullptr;
  const Word block = lists.head[i];
  lists.head[i] = load(block, k_link_word);
  lists.count[i].store(static_cast<std::uint8_t>(n - 1), std::memory_order_relaxed);
  unpoison(at(block), class_bytes(c));
  zero_last_word(at(block), size);
  return at(block);
}

// The quickest case of a new block: the block in the top slot of the class of `size` (1..256
// bytes), its last word zeroed, or nullptr when the slot is empty (then pop() or NEW.HUNK).
inline void* pop_top(std::int32_t size) noexcept {
  std::atomic<Word>& slot = t_cache.slot[class_of(size)];
  const Word block = slot.load(std::memory_order_relaxed);
  if (block == 0) return nullptr;
  slot.store(0, std::memory_order_relaxed);
  const int c = class_of(size);
  unpoison(at(block), class_bytes(c));
  zero_last_word(at(block), size);
  return at(block);
}

// VARNO_RUN$NEW.HUNK's first case: a block of `size` (1..k_cached_max) bytes from the calling
// thread's cache, its last word zeroed, or nullptr when the cache has none of its class.
inline void* pop(std::int32_t size) noexcept {
  const int c = class_of(size);
  ThreadCache& t = t_cache;
  if (c < k_slot_classes)
    if (void* block = pop_top(size)) return block;
  if (c < k_near_classes) return pop_from(t.near, c, c, size);
  WideLists* wide = t.wide;
  return wide != nullptr ? pop_from(*wide, c - k_near_classes, c, size) : nullptr;
}

// The quickest case of a release: the block of `size` (1..256) bytes goes into its class's top
// slot when the slot is empty; false otherwise (then push() or FREE.HUNK takes it).
inline bool push_top(std::int32_t size, void* address) noexcept {
  const int c = class_of(size);
  ThreadCache& t = t_cache;
  if (t.state != ThreadCache::open || t.slot[c].load(std::memory_order_relaxed) != 0) return false;
  poison(address, class_bytes(c));
  t.slot[c].store(word_of(address), std::memory_order_relaxed);
  return true;
}

// VARNO_RUN$FREE.HUNK's first case: the block of `size` (1..k_cached_max) bytes goes on the
// calling thread's cache; false when the cache is full, closed, not yet open, or has no list of
// the block's class yet. (A thread's wide lists exist only while its cache is open.)
inline bool push(std::int32_t size, void* address) noexcept {
  const int c = class_of(size);
  ThreadCache& t = t_cache;
  if (c < k_slot_classes) {
    if (t.state != ThreadCache::open) return false;
    const Word top = t.slot[c].load(std::memory_order_relaxed);
    std::uint8_t n = t.near.count[c].load(std::memory_order_relaxed);
    if (top != 0) {  // the slot's block goes down onto the list first
      if (n >= k_flush_batches * batch(c)) return false;
      t.slot[c].store(0, std::memory_order_relaxed);
      push_cached(t.near, c, c, top, n++);
    }
    if (n >= k_flush_batches * batch(c)) return false;
    push_cached(t.near, c, c, word_of(address), n);
    return true;
  }
  if (c < k_near_classes) {
    const std::uint8_t n = t.near.count[c].load(std::memory_order_relaxed);
    if (t.state != ThreadCache::open || n >= k_flush_batches * batch(c)) return false;
    push_cached(t.near, c, c, word_of(address), n);
    return true;
  }
  WideLists* wide = t.wide;
  if (wide == nullptr) return false;
  const int i = c - k_near_classes;
  const std::uint8_t n = wide->count[i].load(std::memory_order_relaxed);
  if (n >= k_flush_batches * batch(c)) return false;
  push_cached(*wide, i, c, word_of(address), n);
  return true;
}

}  // namespace varno_run::hunk_cache
