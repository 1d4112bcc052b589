// Test seam of the thread exit (platform/thread.h).
#pragma once

#include <cstdint>

namespace varno::platform {

using ExitHook = void (*)(std::int32_t code);
// Install a hook that replaces the real exit (nullptr restores it). The hook must not return (it
// may throw or longjmp). Returns the previous hook.
ExitHook set_exit_thread_hook(ExitHook hook);

}  // namespace varno::platform
