// The Windows state of a ReentrantLock (platform/locks.h): a critical section, kept as plain
// storage of its size so that this header does not bring <windows.h> to every user of the locks
// (platform/windows/locks.cpp checks the size and alignment).
#pragma once

#include <cstdint>

namespace platform {

struct LockState {
  alignas(8) unsigned char section[40];
};

}  // namespace platform
