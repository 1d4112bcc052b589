// Files and the console on Windows: the raw file calls (platform/internal/system_files.h) and the
// console (platform/console.h) with CreateFileW (names in UTF-8 turned into UTF-16; CreateFileA
// for a name that is no UTF-8), ReadFile, WriteFile, FlushFileBuffers,
// SetFilePointer, GetFileSize and CloseHandle, the standard handles of GetStdHandle (fetched anew
// for every call), and GetLastError sorted into the runtime's kinds:
//   ERROR_ACCESS_DENIED       access denied (also a directory opened as a file)
//   ERROR_PATH_NOT_FOUND      path not found
//   ERROR_FILE_NOT_FOUND      file not found
//   ERROR_SHARING_VIOLATION   sharing violation
//   ERROR_INVALID_FUNCTION    invalid function
//   ERROR_BROKEN_PIPE, ERROR_HANDLE_EOF   broken pipe (a read at the end of the input)
//   ERROR_INVALID_HANDLE      nothing to commit (FlushFileBuffers of a console)
//   any other                 other
//
// A handle is kept in the 32-bit handle word of a stream record: Windows handles are 32-bit
// values sign-extended to the pointer's width (INVALID_HANDLE_VALUE is -1, k_no_file).
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/internal/system_files.h"

namespace varno::platform {

namespace {

HANDLE handle_of(FileHandle file) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file));
}
FileHandle file_of(HANDLE handle) {
  return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace

namespace {

FileError kind_of(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileError::none;
    case ERROR_ACCESS_DENIED:
      return FileError::access_denied;
    case ERROR_PATH_NOT_FOUND:
      return FileError::path_not_found;
    case ERROR_FILE_NOT_FOUND:
      return FileError::file_not_found;
    case ERROR_SHARING_VIOLATION:
      return FileError::sharing_violation;
    case ERROR_INVALID_FUNCTION:
      return FileError::invalid_function;
    case ERROR_BROKEN_PIPE:
    case ERROR_HANDLE_EOF:
      return FileError::broken_pipe;
    case ERROR_INVALID_HANDLE:
      return FileError::nothing_to_commit;
    default:
      return FileError::other;
  }
}

// The access, sharing, disposition and attributes of each way to open.
struct OpenFlags {
  DWORD access;
  DWORD sharing;
  DWORD disposition;
  DWORD attributes;
};
OpenFlags flags_of(SystemOpen way) {
  switch (way) {
    case SystemOpen::input:
    case SystemOpen::measure:
      return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0};
    case SystemOpen::create:
      return {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL};
    case SystemOpen::update:
      return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
    case SystemOpen::append:
      return {GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
    case SystemOpen::create_new:
      return {GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL};
  }
  return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0};
}

// The standard library's standard output in binary mode: the fault dump's lines end in a bare
// line feed, as on every target (the runtime's own output goes through WriteFile and is never
// translated). Set before main, so that every program and test has it.
const int k_binary_stdout = _setmode(_fileno(stdout), _O_BINARY);

// The UTF-16 of a UTF-8 name (the runtime's names are the arguments' bytes, UTF-8 on Windows too,
// platform/arguments.h); false for a name that is no UTF-8, which then goes to the system through
// the ANSI code page as it is.
bool wide_name(const char* path, std::wstring& wide) {
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (count <= 0) return false;
  wide.resize(static_cast<std::size_t>(count));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), count) == count;
}

}  // namespace

// A directory cannot be opened this way: CreateFile refuses it with ERROR_ACCESS_DENIED (it is
// measured by its path's status).
FileHandle system_file_open(const char* path, SystemOpen way) {
  const OpenFlags f = flags_of(way);
  std::wstring wide;
  HANDLE h = wide_name(path, wide) ? CreateFileW(wide.c_str(), f.access, f.sharing, nullptr,
                                                 f.disposition, f.attributes, nullptr)
                                   : CreateFileA(path, f.access, f.sharing, nullptr, f.disposition,
                                                 f.attributes, nullptr);
  return h == INVALID_HANDLE_VALUE ? k_no_file : file_of(h);
}

// Each call hands one request to the system; sizes beyond a DWORD do not occur in the runtime
// (a stream buffer is 6400 bytes, a string at most 2^24 characters).
std::ptrdiff_t system_file_read(FileHandle file, void* data, std::size_t size) {
  if (file == k_no_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  DWORD read = 0;
  if (!ReadFile(handle_of(file), data, static_cast<DWORD>(size), &read, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(read);
}

std::ptrdiff_t system_file_write(FileHandle file, const void* data, std::size_t size) {
  if (file == k_no_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  DWORD written = 0;
  if (!WriteFile(handle_of(file), data, static_cast<DWORD>(size), &written, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(written);
}

// Windows' handles are never non-blocking, so nothing ever waits here.
int system_file_wait(FileHandle, WaitFor) {
  return 0;
}

int system_file_seek(FileHandle file, std::uint64_t position, SeekFrom from) {
  LONG high = static_cast<LONG>(position >> 32);
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(handle_of(file), static_cast<LONG>(position & 0xFFFFFFFFu), &high,
                             from == SeekFrom::start ? FILE_BEGIN : FILE_END);
  return low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS ? -1 : 0;
}

// An open file is measured by its size alone.
int system_file_status(FileHandle file, FileStatus* status) {
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(handle_of(file), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
  *status = FileStatus{};
  status->links = 1;
  status->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
  return 0;
}

int system_file_path_status(const char* path, FileStatus* status) {
  struct _stat64 st;
  std::wstring wide;
  if ((wide_name(path, wide) ? _wstat64(wide.c_str(), &st) : _stat64(path, &st)) != 0) return -1;
  status->directory = (st.st_mode & _S_IFDIR) != 0;
  status->mode = static_cast<std::uint32_t>(st.st_mode);
  status->links = static_cast<std::uint64_t>(st.st_nlink);
  status->size = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int system_file_sync(FileHandle file) {
  return FlushFileBuffers(handle_of(file)) ? 0 : -1;
}

int system_file_close(FileHandle file) {
  return CloseHandle(handle_of(file)) ? 0 : -1;
}

// No call is interrupted by a signal, and no handle is non-blocking.
RetryReason last_retry_reason() {
  return RetryReason::none;
}

FileError open_error(const char*) {
  return kind_of(GetLastError());
}

FileError last_file_error() {
  return kind_of(GetLastError());
}

// MoveFileEx replaces the target in one step; the write-through flag returns only once the
// rename is on the disk.
int file_replace(const char* from, const char* to) {
  std::wstring wide_from, wide_to;
  constexpr DWORD k_flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  const bool moved = wide_name(from, wide_from) && wide_name(to, wide_to)
                         ? MoveFileExW(wide_from.c_str(), wide_to.c_str(), k_flags)
                         : MoveFileExA(from, to, k_flags);
  return moved ? 0 : -1;
}

int file_set_permissions(const char*, std::uint32_t) {
  return 0;
}

int file_remove(const char* path) {
  std::wstring wide;
  return (wide_name(path, wide) ? DeleteFileW(wide.c_str()) : DeleteFileA(path)) ? 0 : -1;
}

std::string file_link_target(const char* path) {
  return path;
}

// Windows names separate folders with '\'.
void convert_file_name(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '/') text[i] = '\\';
  }
}

FileHandle standard_input() {
  return file_of(GetStdHandle(STD_INPUT_HANDLE));
}
FileHandle standard_output() {
  return file_of(GetStdHandle(STD_OUTPUT_HANDLE));
}
FileHandle standard_error() {
  return file_of(GetStdHandle(STD_ERROR_HANDLE));
}

// Windows has no SIGPIPE: a write to a pipe whose reader is gone already fails.
void ignore_broken_pipe() {
  (void)k_binary_stdout;
}

namespace {

// Whether a standard handle names nothing: none at all, or one that the system no longer knows
// (wine hands a program whose descriptor was closed a handle whose every call fails). An output
// handle is asked with a write of no bytes, an input handle with a read of none; a failure of
// another kind (a pipe whose reader is gone) is the program's to meet. A pipe and a console are
// not asked to read: a read of a pipe could wait for its writer.
bool standard_handle_closed(DWORD id, HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;
  char byte = 0;
  DWORD done = 0;
  if (id != STD_INPUT_HANDLE)
    return !WriteFile(h, &byte, 0, &done, nullptr) && GetLastError() == ERROR_INVALID_HANDLE;
  DWORD mode = 0;
  if (GetFileType(h) == FILE_TYPE_PIPE || GetConsoleMode(h, &mode)) return false;
  if (ReadFile(h, &byte, 0, &done, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION;
}

}  // namespace

void reopen_closed_standard_handles() {
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD id : which) {
    HANDLE h = GetStdHandle(id);
    if (!standard_handle_closed(id, h)) continue;
    HANDLE null =
        CreateFileA("NUL", id == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(id, null);
  }
}

}  // namespace varno::platform
