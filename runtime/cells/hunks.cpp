// Provisional store: size classes over low-memory pages. To be replaced by the store's exact
// algorithm.
#include "runtime/cells/hunks.h"

#include <cstring>
#include <mutex>

#include "runtime/exceptions/raise.h"
#include "support/platform.h"

namespace {
std::uint32_t g_class_head[255];
std::uint8_t* g_next = nullptr;
std::size_t g_left = 0;

std::uint32_t low_word(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}
void* from_word(std::uint32_t w) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w));
}
}  // namespace

namespace varno_run {

void* new_hunk(std::int32_t size) {
  std::lock_guard<std::recursive_mutex> guard(heap_lock());
  std::uint8_t* block;
  if (size > 4080) {
    std::size_t r = (static_cast<std::size_t>(size) + 15) & ~std::size_t{15};
    block = static_cast<std::uint8_t*>(map_low(r));
    if (block == nullptr) raise_exception(as_fault(runtime_message(65)), 0, 100);
    std::uint32_t w = static_cast<std::uint32_t>(r);
    std::memcpy(block, &w, 4);
  } else {
    int c = (size - 1) / 16;
    if (g_class_head[c] != 0) {
      block = static_cast<std::uint8_t*>(from_word(g_class_head[c]));
      std::memcpy(&g_class_head[c], block + 4, 4);
    } else {
      std::size_t r = static_cast<std::size_t>(c + 1) * 16;
      if (g_left < r) {
        g_next = static_cast<std::uint8_t*>(map_low(524288));
        if (g_next == nullptr) raise_exception(as_fault(runtime_message(82)), 0, 37);
        g_left = 524288;
      }
      block = g_next;
      g_next += r;
      g_left -= r;
    }
  }
  std::memset(block + ((size - 1) & ~3), 0, 4);
  return block;
}

void free_hunk(std::int32_t size, void* address) {
  std::lock_guard<std::recursive_mutex> guard(heap_lock());
  if (size > 4080) {
    std::size_t r = (static_cast<std::size_t>(size) + 15) & ~std::size_t{15};
    unmap_low(address, r);
    return;
  }
  int c = (size - 1) / 16;
  std::memcpy(static_cast<std::uint8_t*>(address) + 4, &g_class_head[c], 4);
  g_class_head[c] = low_word(address);
}

void copy_hunk(std::int32_t size, const void* source, void* destination) {
  if (size < 0) raise_exception(runtime_message(89), 0, 14);
  std::memcpy(destination, source, static_cast<std::size_t>((size + 3) / 4) * 4);
}

}  // namespace varno_run

// Provisional additions until the store's exact algorithm lands.
namespace varno_run {
void* new_hunk_big(std::int32_t size) {
  return new_hunk(size);
}
void* new_hunk_last(void* address, std::int32_t size) {
  std::memset(static_cast<std::uint8_t*>(address) + ((size - 1) & ~3), 0, 4);
  return address;
}
void* varno_new_string() {
  return new_hunk(4096);
}
void new_text_hunk(std::int32_t count, void** place) {
  *place = new_hunk(count + 2);
}
void copy_huge(std::int32_t size, const void* source, void* destination) {
  if (size < 0) raise_exception(as_fault(runtime_message(89)), 0, 26);
  if (size > 4096) raise_exception(as_fault(runtime_message(90)), 0, 27);
  auto* d = static_cast<std::uint8_t*>(destination);
  std::memset(d, 0, 4);
  std::memcpy(d + 3, source, static_cast<std::size_t>((size + 3) / 4) * 4);
}
void copy_left(std::int32_t count, const void* source, void* destination) {
  auto* d = static_cast<std::uint8_t*>(destination);
  d[0] = 0;
  std::memcpy(d + 1, static_cast<const std::uint8_t*>(source) + 4,
              static_cast<std::size_t>((count + 1 + 3) / 4 * 4 - 1));
}
void varno_hunk(std::uint8_t) {}
}  // namespace varno_run

namespace hunk_store {
Snapshot snapshot(std::uint32_t) {
  return Snapshot{};
}
std::uint32_t piece_sizes(std::uint32_t*, std::uint32_t) {
  return 0;
}
std::uint32_t ring_sizes(std::uint32_t*, std::uint32_t) {
  return 0;
}
void reset_for_tests() {}
}  // namespace hunk_store
