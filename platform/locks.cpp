// The two process-wide locks (platform/locks.h), the same on every system; each is made at its
// first use and lives until the process ends.
#include "platform/locks.h"

namespace varno::platform {

ReentrantLock& heap_lock() {
  static ReentrantLock lock;
  return lock;
}

ReentrantLock& stream_lock() {
  static ReentrantLock lock;
  return lock;
}

}  // namespace varno::platform
