// The system's own end of the calling thread, one for each operating system
// (platform/posix/thread.cpp, platform/windows/thread.cpp). platform/thread.cpp's exit_thread
// comes here when no test hook has taken the exit (platform/thread_testing.h).
#pragma once

#include <cstdint>

[[noreturn]] void system_exit_thread(std::int32_t code);
