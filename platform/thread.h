// Thread exit: ends the calling thread (the only thread) with a code, running nothing else.
// Tests replace it with a hook that must not return (platform/thread_testing.h).
#pragma once

#include <cstdint>

[[noreturn]] void exit_thread(std::int32_t code);
