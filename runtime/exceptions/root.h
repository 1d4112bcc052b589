// The root procedure's call from the process entry.
#pragma once

#include <cstdint>

namespace varno {

using RootProcedure = void (*)(std::int32_t argc, char** argv, char** envp);

// Calls the program's root procedure. The frame that the root procedure opens is the root frame:
// the handler search examines it last. When the unwinder leaves the root frame (after draining
// it), the exception is reported and call_root returns as if the root procedure had returned, so
// that the process entry goes on with finalisation.
void call_root(RootProcedure root, std::int32_t argc, char** argv, char** envp);

}  // namespace varno
