/*
 * Recycles fixed-size blocks through one process-wide list whose links sit inside the free blocks
 * themselves, so keeping the list needs no extra storage. Draining a heap passes its ring block by
 * block to a release routine, which pushes each onto that list; later requests pop the most
 * recently freed block first and turn to the hunk store only when the list is empty. The list head
 * is read and changed only under the block lock.
 */
#include "runtime/cells/link_blocks.h"

#include <cstring>
#include <mutex>

#include "runtime/cells/hunks.h"
#include "runtime/exceptions/procedure.h"

namespace varno {

namespace {

constexpr std::int32_t k_link_block = 512;

// The block lock: created on first use, before any block is taken or given.
std::mutex& block_lock() {
  static std::mutex lock;
  return lock;
}
std::uint32_t g_free_blocks = 0;  // head of the free list

inline std::uint8_t* at(std::uint32_t w) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(w));
}
inline std::uint32_t link_of(std::uint32_t block) {
  std::uint32_t w;
  std::memcpy(&w, at(block), 4);
  return w;
}

// Walks the ring from the first block, giving each block back with `release` after reading its
// link (the release overwrites it).
void drain(const HeapRecord* heap, void (*release)(void*)) {
  if (heap == nullptr || heap->count == 0 || heap->first == 0) return;
  std::uint32_t block = heap->first;
  // Testing after the body lets a ring of one block, whose link is its own address, be released
  // once before the loop ends.
  do {
    std::uint32_t next = link_of(block);
    release(at(block));
    block = next;
  } while (block != heap->first && block != 0);
}

}  // namespace

}  // namespace varno

namespace varno {

void* new_block_512() {
  {
    // The inner scope drops the lock before the hunk store is called.
    std::lock_guard<std::mutex> guard(block_lock());
    if (g_free_blocks != 0) {
      std::uint32_t block = g_free_blocks;
      g_free_blocks = link_of(block);
      // The block is not cleared: its first word still holds the old link.
      return at(block);
    }
  }
  return varno_run::new_hunk(k_link_block);
}

void free_block_512(void* address) {
  static const Procedure k_proc{"VARNO$FREE.BLOCK..512", 1};
  Frame frame(k_proc);
  std::lock_guard<std::mutex> guard(block_lock());
  // The old head must be saved in the block before the head changes, or the rest of the list is
  // lost; the first block freed stores 0, which ends the list.
  std::memcpy(address, &g_free_blocks, 4);
  g_free_blocks = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

void free_link_block_path_list(void* address) {
  static const Procedure k_proc{"VARNO$FREE..LINK.BLOCK..PATH.LIST", 1};
  Frame frame(k_proc);
  free_block_512(address);
}

void free_link_block_string(void* address) {
  static const Procedure k_proc{"VARNO$FREE..LINK.BLOCK..STRING", 1};
  Frame frame(k_proc);
  free_block_512(address);
}

void drain_heap_path_list(const HeapRecord* heap) {
  static const Procedure k_proc{"VARNO$DRAIN..HEAP..PATH.LIST", 1};
  Frame frame(k_proc);
  // The lock is taken per block inside the release routine; holding it here would deadlock, as
  // std::mutex is not recursive.
  drain(heap, free_link_block_path_list);
}

void drain_heap_string(const HeapRecord* heap) {
  static const Procedure k_proc{"VARNO$DRAIN..HEAP..STRING", 1};
  Frame frame(k_proc);
  drain(heap, free_link_block_string);
}

void block2_private_512(std::uint8_t) {
  static const Procedure k_proc{"VARNO$BLOCK2.PRIVATE..512", 1};
  Frame frame(k_proc);
}

std::uint32_t free_block_count() {
  std::lock_guard<std::mutex> guard(block_lock());
  std::uint32_t n = 0;
  // Walks the whole list with the lock held, so the time grows with its length.
  for (std::uint32_t b = g_free_blocks; b != 0; b = link_of(b)) ++n;
  return n;
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

void block2_private_512(std::uint8_t) {
  static const Procedure k_proc{"VARNO_RUN$BLOCK2.PRIVATE..512", 1};
  Frame frame(k_proc);
}

}  // namespace varno_run
