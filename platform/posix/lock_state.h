// The POSIX state of a ReentrantLock (platform/locks.h): an own atomic lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace varno::platform {

struct LockState {
  std::atomic<std::uint32_t> held{0};
  std::atomic<const void*> owner{nullptr};
  std::uint32_t depth = 0;  // touched only by the owner
};

}  // namespace varno::platform
