// Test seam of the file calls (platform/files.h): the table behind file_write, file_read,
// file_sync and file_close. A replacement reports its failures the way the system does (errno on
// POSIX), so that last_file_error() tells them.
#pragma once

#include <cstddef>

#include "platform/files.h"

namespace platform {

struct StreamSystem {
  std::ptrdiff_t (*write)(FileHandle file, const void* data, std::size_t size);
  std::ptrdiff_t (*read)(FileHandle file, void* data, std::size_t size);
  int (*sync)(FileHandle file);
  int (*close)(FileHandle file);
};
// The system's own calls (the default write and read retry when interrupted before anything was
// transferred).
const StreamSystem& default_stream_system();
// Replaces the table (entries left null take the default); returns the previous table.
StreamSystem set_stream_system(const StreamSystem& system);
using SystemWrite = std::ptrdiff_t (*)(FileHandle file, const void* data, std::size_t size);
// Replaces only the write (nullptr restores the default); returns the previous write.
SystemWrite set_system_write(SystemWrite write);

}  // namespace platform
