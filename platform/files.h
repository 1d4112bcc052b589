// Files: the calls under the streams. Handles, the four opens, read, write, sync, close,
// positioning and status, with the system's errors sorted into a few portable kinds.
//
// Each call makes its system calls through a replaceable table of the raw calls
// (platform/files_testing.h), so that tests can simulate short writes and failures: a call that
// a signal interrupted is made again (close excepted: its handle is gone either way), and a read
// or write that meets a non-blocking handle that is not ready waits for it and is made again.
// After a failed call, last_file_error() tells its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varno::platform {

// A handle names an open file: a file descriptor on POSIX. It fits the 32-bit handle word of a
// stream record; k_no_file names none.
using FileHandle = std::int32_t;
constexpr FileHandle k_no_file = -1;

// The kinds of failure the runtime tells apart.
enum class FileError : std::uint8_t {
  none,
  access_denied,      // no permission, a directory, a read-only file system
  path_not_found,     // a directory on the way is missing or is not a directory
  file_not_found,     // the directory exists, the file does not
  sharing_violation,  // the file is busy
  broken_pipe,        // the other end of a pipe is gone
  nothing_to_commit,  // sync on a pipe or a device: nothing to commit, not a failure
  invalid_function,   // the device or file system cannot do it (Windows' ERROR_INVALID_FUNCTION)
  other,
};

// The kind of the last failed call of this thread.
FileError last_file_error();

// The four ways to open a file.
enum class OpenWay : std::uint8_t {
  input,   // read; a directory is refused as access_denied
  create,  // write, created or truncated
  update,  // read and write, created when missing
  append,  // write, created when missing (positioning to the end is the caller's: file_seek_end)
  create_new,  // write, created; refused when the name exists already (nothing is truncated)
};
// Opens `path` (NUL-terminated, already converted by convert_file_name): the handle, or k_no_file
// with *error set. POSIX has no sharing modes, so none are asked for.
FileHandle file_open(const char* path, OpenWay way, FileError* error);

// Writes `size` bytes: the number written (a short count is the caller's to judge), or -1 (then
// last_file_error()).
std::ptrdiff_t file_write(FileHandle file, const void* data, std::size_t size);
// Writes all `size` bytes, making the write again for what a short write left: true, or false when
// a write failed or took nothing.
bool file_write_all(FileHandle file, const void* data, std::size_t size);
// Reads up to `size` bytes: the number read, 0 at end of file, or -1.
std::ptrdiff_t file_read(FileHandle file, void* data, std::size_t size);
// Commits the file to storage: 0, or -1.
int file_sync(FileHandle file);
// Closes the handle: 0, or -1 (the handle is gone either way).
int file_close(FileHandle file);

// Positions at a byte offset from the start: false when the file cannot be positioned.
bool file_seek(FileHandle file, std::uint64_t position);
// Positions at the end; a file without positions (a pipe, a terminal) is left as it is.
void file_seek_end(FileHandle file);

// What the system knows of a file.
struct FileStatus {
  bool directory = false;
  std::uint32_t mode = 0;  // POSIX mode bits, type included (0x41FF: a directory open to all)
  std::uint64_t links = 0;
  std::int64_t size = 0;
};
// Opens `path` only to measure it, without waiting (a FIFO without a writer), and fills *status
// (*known false when the system could not tell). A directory is closed again and answered as
// k_no_file with access_denied. The caller closes the handle with file_close.
FileHandle file_open_to_measure(const char* path, FileStatus* status, bool* known,
                                FileError* error);
// The status of a path without opening it: false when the system cannot tell.
bool file_path_status(const char* path, FileStatus* status);

// Renames the file `from` to `to` in one step, replacing the file `to` when there is one (both in
// the same folder): a reader of `to` finds the old file or the new one, whole. 0, or -1 (then
// last_file_error()).
int file_replace(const char* from, const char* to);
// Gives the file `path` the permission bits of `mode` (its low 12 bits): 0, or -1. Windows files
// have no such bits: 0, nothing done.
int file_set_permissions(const char* path, std::uint32_t mode);
// Removes the file `path`: 0, or -1.
int file_remove(const char* path);
// The path of the file that `path` reaches through its symbolic links, when `path` names an
// existing file through at least one (so that a replacement goes where a write would have gone);
// `path` itself otherwise (also on Windows, which has no such links here).
std::string file_link_target(const char* path);

// Turns a runtime file name (NUL-terminated, `length` characters, '/' as separator) into the
// system's in place: POSIX keeps it as it is.
void convert_file_name(char* text, std::size_t length);

}  // namespace varno::platform
