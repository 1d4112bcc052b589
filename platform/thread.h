// Thread exit: ends the calling thread (the only thread) with a code, running nothing else.
// Tests replace it with a hook that must not return (platform/thread_testing.h).
#pragma once

#include <cstdint>

namespace platform {

[[noreturn]] void exit_thread(std::int32_t code);

// Arranges for `release` to run on the calling thread when that thread ends (returns from its
// start function or calls pthread_exit; not when the process exits). One function for every
// thread: the first call chooses it. Asks nothing of the standard library's heap, so that a raise
// may call it; calling it again on the same thread does nothing more.
using ThreadEndFunction = void (*)();
void run_at_thread_end(ThreadEndFunction release);

}  // namespace platform
