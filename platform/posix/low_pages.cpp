#include "platform/posix/low_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace varno::platform {

namespace {

constexpr std::uintptr_t k_limit = std::uintptr_t{1} << 32;
// The search starts above the program's image and the start of its break heap, and moves in
// steps of 1 MiB past whatever is mapped already.
constexpr std::uintptr_t k_floor = std::uintptr_t{1} << 28;
constexpr std::uintptr_t k_step = std::uintptr_t{1} << 20;

std::mutex g_lock;
std::uintptr_t g_next = k_floor;  // where the next search begins

// Tries [address, address + bytes): the mapping, or nullptr with errno set.
void* try_at(std::uintptr_t address, std::size_t bytes) {
  void* wanted = reinterpret_cast<void*>(address);
  void* p = mmap(wanted, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (p == wanted) return p;
  // A kernel that does not know the flag takes the address as a mere hint.
  if (reinterpret_cast<std::uintptr_t>(p) + bytes <= k_limit) return p;
  munmap(p, bytes);
  errno = EEXIST;
  return nullptr;
}

// Searches [from, to) for a free range of `bytes`.
void* search(std::uintptr_t from, std::uintptr_t to, std::size_t bytes) {
  for (std::uintptr_t at = from; at < to && bytes <= k_limit - at; at += k_step) {
    if (void* p = try_at(at, bytes)) return p;
    if (errno != EEXIST) return nullptr;  // out of memory, not out of room
  }
  return nullptr;
}

}  // namespace

void* map_below_4g_by_hint(std::size_t bytes) {
  long page = sysconf(_SC_PAGESIZE);
  std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
  if (bytes == 0 || bytes > k_limit - k_floor) return nullptr;
  bytes = (bytes + unit - 1) / unit * unit;
  std::lock_guard<std::mutex> hold(g_lock);
  // From where the last mapping ended to the limit, then from the floor (ranges given back).
  void* p = search(g_next, k_limit, bytes);
  if (p == nullptr && g_next > k_floor) p = search(k_floor, g_next, bytes);
  if (p != nullptr) {
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(p) + bytes;
    g_next = (end + k_step - 1) / k_step * k_step;
  }
  return p;
}

}  // namespace varno::platform
