// File streams: names, opening, flushing, positioning, closing and file sizes.
//
// The platform sorts the system's errors into the kinds that the open codes are given for
// (platform/files.h): access denied, path not found, file not found, sharing violation and any
// other.
#include "platform/files.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/pages.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/hunks.h"
#include "runtime/streams/internal/stream_internal.h"
#include "runtime/streams/streams.h"

namespace varno {

namespace {

using stream_internal::raise_standard;

// The mode of a directory that everyone may read, write and search: measured as missing.
constexpr std::uint32_t k_mode_open_directory = 0x41FF;

std::uint32_t open_code(platform::FileError error, platform::OpenWay way) {
  const bool create = way == platform::OpenWay::create || way == platform::OpenWay::create_new;
  switch (error) {
    case platform::FileError::access_denied:
      return 19;
    case platform::FileError::path_not_found:
      return 18;
    case platform::FileError::file_not_found:
      return create ? 19 : 16;
    case platform::FileError::sharing_violation:
      return 20;
    case platform::FileError::invalid_function:
      return create ? 20 : 18;
    default:
      break;
  }
  return create ? 19 : 18;
}

// The converted name of a cell, given back on every way out.
class NameText {
 public:
  explicit NameText(Cell name) : name_(name), text_(file_name_text(name)) {}
  NameText(const NameText&) = delete;
  NameText& operator=(const NameText&) = delete;
  ~NameText() { free_file_name_text(name_, text_); }
  const char* path() const { return text_ != nullptr ? text_ : ""; }
  // A NUL inside the name would silently name another (shorter) file.
  bool holds_nul() const {
    return text_ != nullptr && std::strlen(text_) != static_cast<std::size_t>(cell_length(name_));
  }

 private:
  Cell name_;
  char* text_;
};

Stream stream_value(const StreamRecord* r) {
  return static_cast<Stream>(reinterpret_cast<std::uintptr_t>(r));
}

std::uint32_t open_stream(Cell name, Stream* stream, platform::OpenWay way) {
  if (way != platform::OpenWay::input && cell_length(name) == 0) raise_standard(16, name);
  NameText text(name);
  void* page = platform::map_low(stream_internal::k_record_bytes);
  if (page == nullptr) raise_standard(16, name);
  auto* r = new (page) StreamRecord{-1, 0, 0, nullptr, nullptr};

  platform::FileHandle fd = platform::k_no_file;
  platform::FileError error = platform::FileError::other;
  if (!text.holds_nul()) fd = platform::file_open(text.path(), way, &error);
  if (fd == platform::k_no_file) {
    std::uint32_t code = open_code(error, way);
    r->state = static_cast<std::int16_t>(code);
    *stream = stream_value(r);
    return code;
  }

  void* buffer = platform::map_low(stream_internal::k_buffer_bytes);
  if (buffer == nullptr) {
    platform::file_close(fd);
    platform::unmap_low(r, stream_internal::k_record_bytes);
    *stream = 0;
    raise_standard(16, name);
  }
  r->handle = fd;
  r->buffer = r->next = static_cast<std::uint8_t*>(buffer);
  switch (way) {
    case platform::OpenWay::input:
      platform::file_seek(fd, 0);
      r->state = k_state_empty;
      break;
    case platform::OpenWay::create:
    case platform::OpenWay::create_new:
      r->state = k_state_buffered;
      break;
    case platform::OpenWay::update:
      r->state = k_state_direct;
      break;
    case platform::OpenWay::append:
      // A file without positions (a pipe, a terminal) appends by writing.
      platform::file_seek_end(fd);
      r->state = k_state_buffered;
      break;
  }
  *stream = stream_value(r);
  return 0;
}

// AUX, COM, PRN or NUL, alone or before a full stop (compared without regard to case).
bool device_name(Cell name) {
  static const char* const k_devices[] = {"AUX", "COM", "PRN", "NUL"};
  const std::int32_t n = cell_length(name);
  if (n < 3 || (n > 3 && cell_char_at(name, 4) != '.')) return false;
  for (const char* device : k_devices) {
    bool same = true;
    for (int i = 0; i < 3 && same; ++i) {
      std::uint8_t c = cell_char_at(name, i + 1);
      if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
      same = c == static_cast<std::uint8_t>(device[i]);
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

char* file_name_text(Cell name) {
  const std::int32_t n = cell_length(name);
  if (n == 0) return nullptr;
  void* block = nullptr;
  varno_run::new_text_hunk(n, &block);
  auto* text = static_cast<char*>(block);
  char buffer[3];
  std::string_view characters = cell_view(name, buffer);
  std::memcpy(text, characters.data(), characters.size());
  text[n] = '\0';
  platform::convert_file_name(text, static_cast<std::size_t>(n));
  return text;
}

void free_file_name_text(Cell name, char* text) {
  if (text != nullptr) varno_run::free_hunk(cell_length(name) + 2, text);
}

std::uint32_t open_input(Cell name, Stream* stream) {
  return open_stream(name, stream, platform::OpenWay::input);
}
std::uint32_t create_output(Cell name, Stream* stream) {
  return open_stream(name, stream, platform::OpenWay::create);
}
std::uint32_t create_new_output(Cell name, Stream* stream) {
  return open_stream(name, stream, platform::OpenWay::create_new);
}
std::uint32_t open_update(Cell name, Stream* stream) {
  return open_stream(name, stream, platform::OpenWay::update);
}
std::uint32_t open_append(Cell name, Stream* stream) {
  return open_stream(name, stream, platform::OpenWay::append);
}

std::uint32_t flush_stream(Stream s) {
  if (s == k_no_stream) return 0;
  if (s == k_console) return flush_console();
  StreamRecord& r = *stream_record(s);
  std::uint32_t code = 0;
  if (r.state == k_state_buffered && r.count != 0) {
    code = stream_internal::write_waiting(r);
    r.count = 0;
    if (code != 0) r.state = static_cast<std::int16_t>(code);
  }
  if (code == 0 && platform::file_sync(r.handle) != 0) {
    // A pipe or a device has nothing to commit: that is not a failure.
    if (platform::last_file_error() != platform::FileError::nothing_to_commit) {
      r.state = 23;
      code = 23;
    }
  }
  return code;
}

std::uint32_t seek_stream(Stream s, std::uint32_t position) {
  if (s == k_no_stream || s == k_console) raise_standard(1);
  StreamRecord& r = *stream_record(s);
  std::uint32_t code = 0;
  if (r.state < 0) {
    r.next = r.buffer;
    r.state = 0;
  } else if (r.state == k_state_buffered || r.state == k_state_direct) {
    code = flush_stream(s);
    r.state = static_cast<std::int16_t>(code);
  }
  if (code != 0) return code;
  // A file that cannot be positioned must not seem positioned.
  if (!platform::file_seek(r.handle, position)) raise_standard(1);
  if (r.state == k_state_eof || r.state == k_state_eof_twice) {
    r.state = 0;
    stream_status(s);
  }
  return 0;
}

std::uint32_t close_stream(Stream* stream) {
  if (*stream == k_no_stream || *stream == k_console) return 0;
  StreamRecord* r = stream_record(*stream);
  std::uint32_t code = 0;
  if (r->state == k_state_buffered && r->count != 0) code = stream_internal::write_waiting(*r);
  if (r->buffer != nullptr) {
    platform::unmap_low(r->buffer, stream_internal::k_buffer_bytes);
    r->buffer = r->next = nullptr;
  }
  if (r->handle != -1 && platform::file_close(r->handle) != 0) code = 23;
  if (code != 0) {
    // The descriptor is gone either way; the record waits for a second close.
    r->state = static_cast<std::int16_t>(code);
    r->handle = -1;
    return code;
  }
  platform::unmap_low(r, stream_internal::k_record_bytes);
  *stream = 0;
  return 0;
}

std::int64_t file_size(Cell name) {
  if (cell_length(name) == 0) return -1;
  NameText text(name);
  if (text.holds_nul()) return -1;
  // Not blocking: asking the size of a FIFO must not wait for a writer.
  platform::FileStatus status;
  bool known = false;
  platform::FileError error = platform::FileError::other;
  platform::FileHandle fd = platform::file_open_to_measure(text.path(), &status, &known, &error);
  if (fd != platform::k_no_file) {
    if (platform::file_close(fd) != 0) raise_standard(4);
    if (!known) return -1;
    if (status.size == 0 && device_name(name)) return -1;
    return status.size;
  }
  // A directory, or a file that cannot be opened: measured by its status.
  switch (error) {
    case platform::FileError::access_denied:
    case platform::FileError::file_not_found:
    case platform::FileError::sharing_violation: {
      if (!platform::file_path_status(text.path(), &status)) return -1;
      if (status.directory)
        return status.mode == k_mode_open_directory && status.links != 0 ? -1 : 0;
      return status.size;
    }
    default:
      return -1;
  }
}

}  // namespace varno
