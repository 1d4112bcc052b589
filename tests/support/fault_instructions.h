// Instructions that the processor faults on, with no compiler check in front of them (a plain
// read of address 0 is undefined behaviour, which a compiler or a sanitizer may stop first).
#pragma once

#include <cstdint>

namespace varno_test {

// Reads the 32-bit word at `address`.
inline std::uint32_t read_word(std::uintptr_t address) {
  std::uint32_t value;
#if defined(__aarch64__)
  asm volatile("ldr %w0, [%1]" : "=r"(value) : "r"(address) : "memory");
#else
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(address) : "memory");
#endif
  return value;
}

}  // namespace varno_test
