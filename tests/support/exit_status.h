// The exit status a parent sees when the program's only thread ends with a 32-bit code.
#pragma once

#include <cstdint>

namespace varno_test {

// POSIX keeps the low 8 bits of the code (-4 is seen as 252, -1 as 255); Windows keeps the whole
// 32-bit code (-4 is 0xFFFFFFFC, which a death test reads back as -4).
constexpr int thread_end_status(std::int32_t code) {
#if defined(_WIN32)
  return code;
#else
  return code & 0xFF;
#endif
}

}  // namespace varno_test
