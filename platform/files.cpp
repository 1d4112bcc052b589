// The file calls (platform/files.h), the same on every system: the loops that make an interrupted
// call again and wait on a handle that is not ready, above the table of the system's raw calls
// (platform/files_testing.h), which starts with the system's own (platform/internal/system_files.h)
// and which a test may replace.
#include "platform/files.h"

#include "platform/files_testing.h"
#include "platform/internal/system_files.h"

namespace varno::platform {

namespace {

constexpr FileCalls k_system_calls{system_file_open,        system_file_read, system_file_write,
                                   system_file_wait,        system_file_seek, system_file_status,
                                   system_file_path_status, system_file_sync, system_file_close};
FileCalls g_calls = k_system_calls;

// Makes `call` again while it fails (answers -1) because a signal interrupted it.
template <typename Call>
auto uninterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || last_retry_reason() != RetryReason::interrupted) return result;
  }
}

// A read or a write: made again when interrupted; when the handle is non-blocking and not ready,
// first waits until it is (a full pipe is not a failed write, an empty one not a failed read).
template <typename Call>
std::ptrdiff_t transfer(FileHandle file, WaitFor what, Call call) {
  for (;;) {
    std::ptrdiff_t n = call();
    if (n != -1) return n;
    switch (last_retry_reason()) {
      case RetryReason::interrupted:
        continue;
      case RetryReason::would_block:
        if (uninterrupted([&] { return g_calls.wait(file, what); }) == 0) continue;
        return -1;
      case RetryReason::none:
        return -1;
    }
    return -1;
  }
}

template <typename Entry>
Entry chosen(Entry replacement, Entry system) {
  return replacement != nullptr ? replacement : system;
}

// The raw open takes the ways as they are.
static_assert(static_cast<SystemOpen>(OpenWay::input) == SystemOpen::input &&
              static_cast<SystemOpen>(OpenWay::create) == SystemOpen::create &&
              static_cast<SystemOpen>(OpenWay::update) == SystemOpen::update &&
              static_cast<SystemOpen>(OpenWay::append) == SystemOpen::append &&
              static_cast<SystemOpen>(OpenWay::create_new) == SystemOpen::create_new);

}  // namespace

FileHandle file_open(const char* path, OpenWay way, FileError* error) {
  const auto raw = static_cast<SystemOpen>(way);
  FileHandle file = uninterrupted([&] { return g_calls.open(path, raw); });
  if (file == k_no_file) {
    *error = open_error(path);
    return k_no_file;
  }
  // A directory is not a file to read: refused as access denied, like a write open of it.
  FileStatus status;
  if (way == OpenWay::input && uninterrupted([&] { return g_calls.status(file, &status); }) == 0 &&
      status.directory) {
    g_calls.close(file);
    *error = FileError::access_denied;
    return k_no_file;
  }
  return file;
}

std::ptrdiff_t file_write(FileHandle file, const void* data, std::size_t size) {
  return transfer(file, WaitFor::writing, [&] { return g_calls.write(file, data, size); });
}
bool file_write_all(FileHandle file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size != 0) {
    const std::ptrdiff_t written = file_write(file, bytes, size);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}
std::ptrdiff_t file_read(FileHandle file, void* data, std::size_t size) {
  return transfer(file, WaitFor::reading, [&] { return g_calls.read(file, data, size); });
}
int file_sync(FileHandle file) {
  return uninterrupted([&] { return g_calls.sync(file); });
}
// Never made again: the handle is gone even when the close was interrupted, and a second close
// could close a handle that another thread has opened meanwhile.
int file_close(FileHandle file) {
  return g_calls.close(file);
}

bool file_seek(FileHandle file, std::uint64_t position) {
  return uninterrupted([&] { return g_calls.seek(file, position, SeekFrom::start); }) == 0;
}
void file_seek_end(FileHandle file) {
  uninterrupted([&] { return g_calls.seek(file, 0, SeekFrom::end); });
}

FileHandle file_open_to_measure(const char* path, FileStatus* status, bool* known,
                                FileError* error) {
  FileHandle file = uninterrupted([&] { return g_calls.open(path, SystemOpen::measure); });
  if (file == k_no_file) {
    *error = open_error(path);
    return k_no_file;
  }
  FileStatus measured;
  *known = uninterrupted([&] { return g_calls.status(file, &measured); }) == 0;
  if (*known && measured.directory) {
    // A directory cannot be opened as a file: it is measured by its path's status.
    g_calls.close(file);
    *error = FileError::access_denied;
    return k_no_file;
  }
  if (*known) *status = measured;
  return file;
}

bool file_path_status(const char* path, FileStatus* status) {
  return uninterrupted([&] { return g_calls.path_status(path, status); }) == 0;
}

const FileCalls& system_file_calls() {
  return k_system_calls;
}

FileCalls set_file_calls(const FileCalls& calls) {
  FileCalls previous = g_calls;
  const FileCalls& s = k_system_calls;
  g_calls = {chosen(calls.open, s.open),
             chosen(calls.read, s.read),
             chosen(calls.write, s.write),
             chosen(calls.wait, s.wait),
             chosen(calls.seek, s.seek),
             chosen(calls.status, s.status),
             chosen(calls.path_status, s.path_status),
             chosen(calls.sync, s.sync),
             chosen(calls.close, s.close)};
  return previous;
}

SystemWrite set_system_write(SystemWrite write) {
  SystemWrite previous = g_calls.write;
  g_calls.write = chosen(write, k_system_calls.write);
  return previous;
}

}  // namespace varno::platform
