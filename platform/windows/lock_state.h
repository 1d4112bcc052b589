// The Windows state of a ReentrantLock (platform/locks.h): a critical section, kept as plain
// storage of its size so that this header does not bring <windows.h> to every user of the locks
// (platform/windows/locks.cpp checks the size and alignment).
#pragma once

#include <cstdint>

namespace varno::platform {

// A CRITICAL_SECTION is 40 bytes on Windows x64 and 24 on Windows x86: four pointer-sized
// fields and two 32-bit ones.
struct LockState {
  alignas(void*) unsigned char section[4 * sizeof(void*) + 8];
};

}  // namespace varno::platform
