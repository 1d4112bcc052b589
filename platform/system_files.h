// The system's own file calls, one set for each operating system (platform/posix/files.cpp,
// platform/windows/files.cpp). platform/files.cpp routes file_write, file_read, file_sync and
// file_close through a table that starts with these (platform/files_testing.h). Each reports a
// failure the way the system does, so that last_file_error() tells it.
#pragma once

#include <cstddef>

#include "platform/files.h"

namespace platform {

std::ptrdiff_t system_file_write(FileHandle file, const void* data, std::size_t size);
std::ptrdiff_t system_file_read(FileHandle file, void* data, std::size_t size);
int system_file_sync(FileHandle file);
int system_file_close(FileHandle file);

}  // namespace platform
