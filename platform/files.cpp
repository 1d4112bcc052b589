// The file calls' table (platform/files.h, platform/files_testing.h), the same on every system:
// file_write, file_read, file_sync and file_close go through it, and a test may replace its
// entries. It starts with the system's own calls (platform/system_files.h).
#include "platform/files.h"

#include "platform/files_testing.h"
#include "platform/system_files.h"

namespace platform {

namespace {

constexpr StreamSystem k_default_system{system_file_write, system_file_read, system_file_sync,
                                        system_file_close};
StreamSystem g_system = k_default_system;

}  // namespace

std::ptrdiff_t file_write(FileHandle file, const void* data, std::size_t size) {
  return g_system.write(file, data, size);
}
std::ptrdiff_t file_read(FileHandle file, void* data, std::size_t size) {
  return g_system.read(file, data, size);
}
int file_sync(FileHandle file) {
  return g_system.sync(file);
}
int file_close(FileHandle file) {
  return g_system.close(file);
}

const StreamSystem& default_stream_system() {
  return k_default_system;
}

StreamSystem set_stream_system(const StreamSystem& system) {
  StreamSystem previous = g_system;
  g_system.write = system.write != nullptr ? system.write : k_default_system.write;
  g_system.read = system.read != nullptr ? system.read : k_default_system.read;
  g_system.sync = system.sync != nullptr ? system.sync : k_default_system.sync;
  g_system.close = system.close != nullptr ? system.close : k_default_system.close;
  return previous;
}

SystemWrite set_system_write(SystemWrite write) {
  SystemWrite previous = g_system.write;
  g_system.write = write != nullptr ? write : k_default_system.write;
  return previous;
}

}  // namespace platform
