// The system's own raw file calls, one set for each operating system (platform/posix/files.cpp,
// platform/windows/files.cpp): the entries that the table of platform/files.cpp starts with
// (platform/files_testing.h says what each does). Each makes its system call once and reports a
// failure the way the system does, so that last_retry_reason() and last_file_error() tell it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "platform/files_testing.h"

namespace varno::platform {

FileHandle system_file_open(const char* path, SystemOpen way);
std::ptrdiff_t system_file_read(FileHandle file, void* data, std::size_t size);
std::ptrdiff_t system_file_write(FileHandle file, const void* data, std::size_t size);
int system_file_wait(FileHandle file, WaitFor what);
int system_file_seek(FileHandle file, std::uint64_t position, SeekFrom from);
int system_file_status(FileHandle file, FileStatus* status);
int system_file_path_status(const char* path, FileStatus* status);
int system_file_sync(FileHandle file);
int system_file_close(FileHandle file);

// Whether the last failed call of this thread may simply be made again: it was interrupted by a
// signal before it did anything (EINTR), or met a non-blocking handle that is not ready yet
// (EAGAIN, EWOULDBLOCK: a wait, not a failure). Windows has neither.
enum class RetryReason : std::uint8_t { none, interrupted, would_block };
RetryReason last_retry_reason();

// The kind of the last failed open of `path` (POSIX asks whether the parent folder exists).
FileError open_error(const char* path);

}  // namespace varno::platform
