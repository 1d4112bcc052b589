// The hunk store: the runtime's allocator for hunks and raw byte blocks, and the word copies.
//
// Blocks carry no header of the store's: callers give back the size they asked for (or any size
// of the same class), as computed from the hunk's own length byte or word. Sizes are bytes.
//   - Small requests (1..4080) come from 255 classes in 16-byte steps; class c holds blocks of
//     16 * (c + 1) bytes. Class blocks are carved from 4096-byte blocks (through the piece list of
//     remainders), which are cut from 524,288-byte regions of the low-memory page source.
//   - Big requests (> 4080) are rounded up to 16 bytes and mapped on their own; freed big blocks
//     wait on the big ring, which is trimmed back to the page source above 16,777,216 bytes.
// Nothing but trimming ever returns memory. Every new block has its last word zeroed (the word at
// offset (size - 1) rounded down to 4), so that word copies keep the padding of hunks zero.
// The lists are guarded by the re-entrant heap lock, released on every way out. Each thread keeps
// a few free blocks of every class above the class lists (its cache: a list of at most 64 blocks
// and 32 KiB a class, and one block more above it for the classes up to 256 bytes), so that a
// small NEW.HUNK or FREE.HUNK that its cache can serve takes no lock; refills and flushes move a
// batch under one take of the lock, and the cache goes back to the lists when the thread ends
// (Windows keeps none: see hunks.cpp). A thread alone gets exactly the blocks the lists alone
// would give it.
//
// Name collision: VARNO_RUN$NEW.HUNK is new_hunk; VARNO_RUN$NEW_HUNK is new_text_hunk.
#pragma once

#include <cstdint>

namespace varno_run {

// VARNO_RUN$NEW.HUNK: a block of at least `size` (>= 1) bytes whose last word is zero. The caller
// owns it and gives it back with free_hunk. Raises the store's faults when memory runs out.
void* new_hunk(std::int32_t size);
// VARNO_RUN$FREE.HUNK: gives back a block of `size` bytes (the size it was asked with).
void free_hunk(std::int32_t size, void* address);
// VARNO_RUN$NEW.HUNK.BIG: the big path of new_hunk (size > 4080); the block's first word holds its
// rounded size. It takes the heap lock for the ring alone: the page source is asked for pages, and
// trimmed blocks are given back to it, outside the lock (unless the caller holds it).
void* new_hunk_big(std::int32_t size);
// VARNO_RUN$NEW.HUNK.LAST: zeroes the last word of a `size`-byte block and returns it.
void* new_hunk_last(void* address, std::int32_t size);
// VARNO_RUN$VARNO.NEW.STRING: one free 4096-byte block (from the block list or a new region).
void* varno_new_string();
// VARNO_RUN$NEW_HUNK: stores in *place a new block of count + 2 bytes (room for count characters
// and a NUL). The caller owns it; give it back with free_hunk(count + 2, block).
void new_text_hunk(std::int32_t count, void** place);

// VARNO_RUN$COPY.HUNK: copies (size + 3) / 4 whole words. size < 0 raises
// "COPY.HUNK:  Size is under 0." (ordinary exception, line 14).
void copy_hunk(std::int32_t size, const void* source, void* destination);
// VARNO_RUN$COPY.HUGE: copies the `size` bytes of a small hunk to destination + 3 (destination
// bytes 0..2 become zero), writing (size + 3) / 4 + 1 words; the caller then writes the big header.
// size < 0 or size > 4096 raise faults (lines 26 and 27).
void copy_huge(std::int32_t size, const void* source, void* destination);
// VARNO_RUN$COPY.LEFT: destination bytes 1..count receive the characters of a big hunk (its bytes
// 4..count + 3); byte 0 becomes zero; whole words up to the one holding byte `count`.
void copy_left(std::int32_t count, const void* source, void* destination);

// VARNO_RUN$VARNO.HUNK, the store's module body: nothing to do with either flag.
void varno_hunk(std::uint8_t flag);

}  // namespace varno_run
