// Files and the console on POSIX: the raw file calls (platform/internal/system_files.h), each one
// system call, and the console (platform/console.h).
//
// The system's errors are sorted into the kinds the runtime tells apart: access denied (EACCES,
// EPERM, EISDIR, EROFS), path not found (ENOTDIR, or ENOENT when the parent directory is missing
// too), file not found (ENOENT in an existing directory), sharing violation (EBUSY, ETXTBSY),
// broken pipe (EPIPE), nothing to commit (EINVAL, EROFS from fsync) and any other.
#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/internal/system_files.h"

namespace varno::platform {

namespace {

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

FileStatus status_of(const struct stat& st) {
  FileStatus s;
  s.directory = S_ISDIR(st.st_mode);
  s.mode = static_cast<std::uint32_t>(st.st_mode);
  s.links = static_cast<std::uint64_t>(st.st_nlink);
  s.size = static_cast<std::int64_t>(st.st_size);
  return s;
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

}  // namespace

FileHandle system_file_open(const char* path, SystemOpen way) {
  switch (way) {
    case SystemOpen::input:
      return open_without_waiting(path, O_RDONLY | O_CLOEXEC);
    case SystemOpen::create:
      return open_without_waiting(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case SystemOpen::update:
      return open_without_waiting(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    case SystemOpen::append:
      return open_without_waiting(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    case SystemOpen::create_new:
      // O_EXCL also refuses a symbolic link of that name, wherever it points.
      return open_without_waiting(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    case SystemOpen::measure:
      return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  errno = EINVAL;
  return k_no_file;
}

std::ptrdiff_t system_file_read(FileHandle fd, void* data, std::size_t size) {
  return ::read(fd, data, size);
}
std::ptrdiff_t system_file_write(FileHandle fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int system_file_wait(FileHandle fd, WaitFor what) {
  pollfd ready{fd, static_cast<short>(what == WaitFor::reading ? POLLIN : POLLOUT), 0};
  return ::poll(&ready, 1, -1) >= 0 ? 0 : -1;
}

int system_file_seek(FileHandle fd, std::uint64_t position, SeekFrom from) {
  return ::lseek(fd, static_cast<off_t>(position), from == SeekFrom::start ? SEEK_SET : SEEK_END) >=
                 0
             ? 0
             : -1;
}

int system_file_status(FileHandle fd, FileStatus* status) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  *status = status_of(st);
  return 0;
}
int system_file_path_status(const char* path, FileStatus* status) {
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  *status = status_of(st);
  return 0;
}

int system_file_sync(FileHandle fd) {
  return ::fsync(fd);
}
int system_file_close(FileHandle fd) {
  return ::close(fd);
}

RetryReason last_retry_reason() {
  if (errno == EINTR) return RetryReason::interrupted;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return RetryReason::would_block;
  return RetryReason::none;
}

// ENOENT tells a missing file from a missing directory by asking for the parent.
FileError open_error(const char* path) {
  switch (errno) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return FileError::access_denied;
    case ENOENT:
      return parent_exists(path) ? FileError::file_not_found : FileError::path_not_found;
    case ENOTDIR:
      return FileError::path_not_found;
    case EBUSY:
    case ETXTBSY:
      return FileError::sharing_violation;
    default:
      return FileError::other;
  }
}

FileError last_file_error() {
  switch (errno) {
    case 0:
      return FileError::none;
    case EPIPE:
      return FileError::broken_pipe;
    case EINVAL:
    case EROFS:
      return FileError::nothing_to_commit;
    default:
      return FileError::other;
  }
}

int file_replace(const char* from, const char* to) {
  return ::rename(from, to);
}

int file_set_permissions(const char* path, std::uint32_t mode) {
  return ::chmod(path, static_cast<mode_t>(mode & 07777));
}

int file_remove(const char* path) {
  return ::unlink(path);
}

std::string file_link_target(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return path;  // a dangling link: the write goes through it as ever
  std::string target(resolved);
  std::free(resolved);
  return target;
}

void convert_file_name(char*, std::size_t) {}

FileHandle standard_input() {
  return STDIN_FILENO;
}
FileHandle standard_output() {
  return STDOUT_FILENO;
}
FileHandle standard_error() {
  return STDERR_FILENO;
}

void ignore_broken_pipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

void reopen_closed_standard_handles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace varno::platform
