// The process's arguments on Windows (platform/arguments.h): the C library's own split of the
// command line's UTF-16 (__wgetmainargs, which also makes the vector that main receives, but from
// the ANSI code page), each argument turned into UTF-8 with WideCharToMultiByte. An unpaired
// surrogate, which no UTF-8 can hold, becomes U+FFFD.
#include "platform/arguments.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

// The C library's (msvcrt): the startup information is one int, the new-handler mode.
extern "C" int __cdecl __wgetmainargs(int* count, wchar_t*** vector, wchar_t*** environment,
                                      int expand_wildcards, int* startup_information);

namespace varno::platform {

namespace {

// The UTF-8 of a NUL-terminated UTF-16 text, in memory that lives to the end of the process; null
// when the memory cannot be had.
char* utf8_of(const wchar_t* text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return nullptr;
  auto* out = static_cast<char*>(std::malloc(static_cast<std::size_t>(bytes)));
  if (out == nullptr) return nullptr;
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, bytes, nullptr, nullptr) != bytes) {
    std::free(out);
    return nullptr;
  }
  return out;
}

struct Arguments {
  int count = 0;
  char** vector = nullptr;
};

// Made on first use; null vector when something failed (then the caller's stay).
Arguments made() {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startup = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || wide == nullptr || count < 0)
    return {};
  auto** vector =
      static_cast<char**>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(char*)));
  if (vector == nullptr) return {};
  for (int i = 0; i < count; ++i) {
    vector[i] = utf8_of(wide[i]);
    if (vector[i] == nullptr) return {};  // kept: the process ends soon with its own vector
  }
  return {count, vector};
}

}  // namespace

void command_line(int* count, char*** vector) {
  // Only the C library's own vector (what main received, a copy of __argv) stands for the
  // command line.
  if (*count != __argc || *vector == nullptr) return;
  for (int i = 0; i < *count; ++i) {
    if ((*vector)[i] == nullptr || std::strcmp((*vector)[i], __argv[i]) != 0) return;
  }
  static const Arguments arguments = made();
  if (arguments.vector == nullptr) return;
  *count = arguments.count;
  *vector = arguments.vector;
}

}  // namespace varno::platform
