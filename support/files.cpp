// File streams: names, opening, flushing, positioning, closing and file sizes.
//
// The operating system's errors are sorted into the kinds that the open codes are given for:
// access denied (EACCES, EPERM, EISDIR, EROFS), path not found (ENOTDIR, or ENOENT when the parent
// directory is missing too), file not found (ENOENT in an existing directory), sharing violation
// (EBUSY, ETXTBSY) and any other. POSIX has no sharing modes, so none are asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/cells/hunks.h"
#include "support/platform.h"
#include "support/stream_internal.h"
#include "support/streams.h"

namespace {

using stream_internal::raise_standard;

enum class SystemError { access_denied, path_not_found, file_not_found, sharing_violation, other };

bool is_directory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool parent_exists(const char* path) {
  std::string parent(path);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  std::size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return is_directory(".");
  parent.resize(slash == 0 ? 1 : slash);
  return is_directory(parent.c_str());
}

SystemError classify(int error, const char* path) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return SystemError::access_denied;
    case ENOENT:
      return parent_exists(path) ? SystemError::file_not_found : SystemError::path_not_found;
    case ENOTDIR:
      return SystemError::path_not_found;
    case EBUSY:
    case ETXTBSY:
      return SystemError::sharing_violation;
    default:
      return SystemError::other;
  }
}

enum class OpenWay { input, create, update, append };

std::uint32_t open_code(SystemError error, OpenWay way) {
  const bool create = way == OpenWay::create;
  switch (error) {
    case SystemError::access_denied:
      return 19;
    case SystemError::path_not_found:
      return 18;
    case SystemError::file_not_found:
      return create ? 19 : 16;
    case SystemError::sharing_violation:
      return 20;
    case SystemError::other:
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

// Opens without waiting: a FIFO with no peer would block the open itself (a read open until a
// writer comes, a write open for ever); non-blocking, a read open succeeds at once and a write
// open fails (ENXIO). The flag is cleared again at once, so that reads and writes wait as usual.
int open_without_waiting(const char* path, int flags, mode_t mode = 0) {
  int fd = ::open(path, flags | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Opens a file for one of the four ways: the descriptor, or -1 with errno set.
int open_file(const char* path, OpenWay way) {
  switch (way) {
    case OpenWay::input: {
      int fd = open_without_waiting(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) return -1;
      // A directory is not a file to read: refused as access denied, like a write open of it.
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
      }
      return fd;
    }
    case OpenWay::create:
      return open_without_waiting(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case OpenWay::update:
      return open_without_waiting(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    case OpenWay::append:
      return open_without_waiting(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  return -1;
}

std::uint32_t open_stream(Cell name, Stream* stream, OpenWay way) {
  if (way != OpenWay::input && cell_length(name) == 0) raise_standard(16, name);
  NameText text(name);
  void* page = map_low(stream_internal::k_record_bytes);
  if (page == nullptr) raise_standard(16, name);
  auto* r = new (page) StreamRecord{-1, 0, 0, nullptr, nullptr};

  int fd = -1;
  int error = EINVAL;
  if (!text.holds_nul()) {
    fd = open_file(text.path(), way);
    error = errno;
  }
  if (fd < 0) {
    std::uint32_t code = open_code(classify(error, text.path()), way);
    r->state = static_cast<std::int16_t>(code);
    *stream = stream_value(r);
    return code;
  }

  void* buffer = map_low(stream_internal::k_buffer_bytes);
  if (buffer == nullptr) {
    stream_internal::calls().close(fd);
    unmap_low(r, stream_internal::k_record_bytes);
    *stream = 0;
    raise_standard(16, name);
  }
  r->handle = fd;
  r->buffer = r->next = static_cast<std::uint8_t*>(buffer);
  switch (way) {
    case OpenWay::input:
      ::lseek(fd, 0, SEEK_SET);
      r->state = k_state_empty;
      break;
    case OpenWay::create:
      r->state = k_state_buffered;
      break;
    case OpenWay::update:
      r->state = k_state_direct;
      break;
    case OpenWay::append:
      // A file without positions (a pipe, a terminal) appends by writing.
      ::lseek(fd, 0, SEEK_END);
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
  return text;
}

void free_file_name_text(Cell name, char* text) {
  if (text != nullptr) varno_run::free_hunk(cell_length(name) + 2, text);
}

std::uint32_t open_input(Cell name, Stream* stream) {
  return open_stream(name, stream, OpenWay::input);
}
std::uint32_t create_output(Cell name, Stream* stream) {
  return open_stream(name, stream, OpenWay::create);
}
std::uint32_t open_update(Cell name, Stream* stream) {
  return open_stream(name, stream, OpenWay::update);
}
std::uint32_t open_append(Cell name, Stream* stream) {
  return open_stream(name, stream, OpenWay::append);
}

std::uint32_t flush_stream(Stream s) {
  if (s == k_no_stream || s == k_console) return 0;
  StreamRecord& r = *stream_record(s);
  std::uint32_t code = 0;
  if (r.state == k_state_buffered && r.count != 0) {
    code = stream_internal::write_waiting(r);
    r.count = 0;
    if (code != 0) r.state = static_cast<std::int16_t>(code);
  }
  if (code == 0 && stream_internal::calls().sync(r.handle) != 0) {
    // A pipe or a device has nothing to commit: that is not a failure.
    if (errno != EINVAL && errno != EROFS) {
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
  if (::lseek(r.handle, static_cast<off_t>(position), SEEK_SET) < 0) raise_standard(1);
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
    unmap_low(r->buffer, stream_internal::k_buffer_bytes);
    r->buffer = r->next = nullptr;
  }
  if (r->handle != -1 && stream_internal::calls().close(r->handle) != 0) code = 23;
  if (code != 0) {
    // The descriptor is gone either way; the record waits for a second close.
    r->state = static_cast<std::int16_t>(code);
    r->handle = -1;
    return code;
  }
  unmap_low(r, stream_internal::k_record_bytes);
  *stream = 0;
  return 0;
}

std::int64_t file_size(Cell name) {
  if (cell_length(name) == 0) return -1;
  NameText text(name);
  if (text.holds_nul()) return -1;
  // Not blocking: asking the size of a FIFO must not wait for a writer.
  int fd = ::open(text.path(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int error = errno;
  if (fd >= 0) {
    struct stat st;
    bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
      // A directory cannot be opened as a file: it is measured by its status below.
      ::close(fd);
      error = EISDIR;
    } else {
      if (stream_internal::calls().close(fd) != 0) raise_standard(4);
      if (!known) return -1;
      if (st.st_size == 0 && device_name(name)) return -1;
      return static_cast<std::int64_t>(st.st_size);
    }
  }
  switch (classify(error, text.path())) {
    case SystemError::access_denied:
    case SystemError::file_not_found:
    case SystemError::sharing_violation: {
      struct stat st;
      if (::stat(text.path(), &st) != 0) return -1;
      if (S_ISDIR(st.st_mode)) return st.st_mode == 0x41FF && st.st_nlink != 0 ? -1 : 0;
      return static_cast<std::int64_t>(st.st_size);
    }
    default:
      return -1;
  }
}
