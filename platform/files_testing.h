// Test seam of the file calls (platform/files.h): the table of the system's raw calls beneath
// them. Each entry is one system call, made once: the loops of platform/files.cpp sit above the
// table, so a replacement's failure reaches them as the system's would (an interrupted call is
// made again; a read or write that would block waits for its handle, then is made again).
// A replacement reports its failures the way the system does (errno on POSIX, the thread's last
// error on Windows), so that the loops and last_file_error() tell them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace varno::platform {

// What a raw open asks for: one of the ways of OpenWay (the same order), or a read-only open that
// only measures the file and never waits (file_open_to_measure).
enum class SystemOpen : std::uint8_t { input, create, update, append, create_new, measure };
enum class SeekFrom : std::uint8_t { start, end };
enum class WaitFor : std::uint8_t { reading, writing };

struct FileCalls {
  // A handle, or k_no_file. An open of a way never waits for a FIFO's other end.
  FileHandle (*open)(const char* path, SystemOpen way);
  // The number of bytes read (0 at the end) or written, or -1.
  std::ptrdiff_t (*read)(FileHandle file, void* data, std::size_t size);
  std::ptrdiff_t (*write)(FileHandle file, const void* data, std::size_t size);
  // Waits until a handle that would block can be read or written: 0, or -1.
  int (*wait)(FileHandle file, WaitFor what);
  // 0, or -1 (when the file has no positions).
  int (*seek)(FileHandle file, std::uint64_t position, SeekFrom from);
  // What the system knows of an open file, or of a path: 0, or -1.
  int (*status)(FileHandle file, FileStatus* status);
  int (*path_status)(const char* path, FileStatus* status);
  int (*sync)(FileHandle file);
  // 0, or -1 (the handle is gone either way).
  int (*close)(FileHandle file);
};
// The system's own raw calls.
const FileCalls& system_file_calls();
// Replaces the table (entries left null take the system's); returns the previous table.
FileCalls set_file_calls(const FileCalls& calls);
using SystemWrite = std::ptrdiff_t (*)(FileHandle file, const void* data, std::size_t size);
// Replaces only the write (nullptr restores the system's); returns the previous write.
SystemWrite set_system_write(SystemWrite write);

}  // namespace varno::platform
