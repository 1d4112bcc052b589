// The re-entrant locks on Windows (platform/locks.h): critical sections. A critical section is
// re-entrant for the thread that holds it; InitializeCriticalSection and DeleteCriticalSection are
// the lock's construction and destruction.
#include "platform/locks.h"

#include <windows.h>

namespace varno::platform {

namespace {
CRITICAL_SECTION* section(LockState& state) {
  static_assert(sizeof(CRITICAL_SECTION) == sizeof(LockState::section));
  static_assert(alignof(CRITICAL_SECTION) <= alignof(LockState));
  return reinterpret_cast<CRITICAL_SECTION*>(state.section);
}
}  // namespace

ReentrantLock::ReentrantLock() noexcept {
  InitializeCriticalSection(section(state_));
}
ReentrantLock::~ReentrantLock() {
  DeleteCriticalSection(section(state_));
}

void ReentrantLock::lock() noexcept {
  EnterCriticalSection(section(state_));
}
bool ReentrantLock::try_lock() noexcept {
  return TryEnterCriticalSection(section(state_)) != 0;
}
void ReentrantLock::unlock() noexcept {
  LeaveCriticalSection(section(state_));
}

}  // namespace varno::platform
