// Thread exit: ends the calling thread with a code, running nothing else but the last words set
// with set_last_words and a flush of the C library's streams (stdout, stdio's files). On Linux and
// on the web that ends the whole process with the code, whichever thread calls it; on Windows it
// ends only the calling thread (ExitThread), and the process ends with the code when that was its
// last thread. Tests replace the exit with a hook that must not return
// (platform/thread_testing.h).
#pragma once

#include <cstdint>

namespace varno::platform {

[[noreturn]] void exit_thread(std::int32_t code);

// What exit_thread does first, before the test's hook or the system's exit: it takes the code the
// thread is to end with and answers the code to end with instead. The runtime's buffered console
// writes its waiting bytes there, so that an ending through exit_thread loses none of them.
// Nullptr: none (so it is at start). Returns the previous one.
using LastWords = std::int32_t (*)(std::int32_t code);
LastWords set_last_words(LastWords words);

// Arranges for `release` to run on the calling thread when that thread ends (returns from its
// start function or calls pthread_exit; not when the process exits). Up to eight functions may be
// used this way; each keeps the place of its first call in the process, and a thread that ends runs
// the ones it arranged for in that order. On Windows the thread_local storage of a std::thread
// (MinGW's) is already released then: what a function finds there is new and empty. Asks nothing
// of the standard library's heap, so that a raise may call it; calling it again on the same
// thread with the same function does nothing more. A ninth function ends the process (abort): that
// is a fault of the program.
using ThreadEndFunction = void (*)();
void run_at_thread_end(ThreadEndFunction release);

}  // namespace varno::platform
