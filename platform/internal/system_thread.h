// The system's own thread calls, one set for each operating system (platform/posix/thread.cpp,
// platform/windows/thread.cpp), behind platform/thread.cpp.
#pragma once

#include <cstdint>

namespace varno::platform {

// Ends the calling thread with `code`: exit_thread comes here when no test hook has taken the
// exit (platform/thread_testing.h).
[[noreturn]] void system_exit_thread(std::int32_t code);

// Has the system call thread_end_reached(mark) when the calling thread ends; `mark` (not null) is
// what the system keeps for the thread meanwhile, and the last one given counts. The mark itself
// carries what is to run: the thread's own storage may be gone by then (MinGW's thread_local
// storage of a std::thread is released before the system's callback).
void system_arm_thread_end(void* mark);
// platform/thread.cpp's side: runs the functions that the thread's mark names.
void thread_end_reached(void* mark);

// Whether a test's exit hook (platform/thread_testing.h) has taken an exit of this thread and not
// returned: exit_thread marks the thread before it calls the hook. A guard lets an exception pass
// untouched while the mark is set (the hook's throw, platform/guard.h), and clears the mark when
// its outermost scope opens.
bool exit_hook_marked();
void clear_exit_hook_mark();

}  // namespace varno::platform
