// The console: the standard handles of the process, and broken pipes.
#pragma once

#include "platform/files.h"

namespace varno::platform {

FileHandle standard_input();
FileHandle standard_output();
FileHandle standard_error();

// Makes a write to a closed pipe fail (FileError::broken_pipe) instead of ending the process.
void ignore_broken_pipe();

// Opens /dev/null (NUL on Windows) on each of the standard handles (0, 1 and 2) that is closed,
// so that the next file opened cannot take the console's place (console output would land in
// it) and a closed handle reads and writes as on every system. process_main calls it first.
void reopen_closed_standard_handles();

}  // namespace varno::platform
