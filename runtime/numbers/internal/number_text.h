// Internal to the number readers: the text being read and the class tables they consult.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/cells/cell.h"
#include "runtime/cells/character_map.h"

namespace varno {

namespace numbers {

// The characters of a borrowed text cell, read by 1-based position; 0 beyond the end.
class NumberText {
 public:
  // The characters in place (the readers' hot path, so the cell layout is read here directly):
  // an immediate string is unpacked into the object, a small hunk's characters follow its length
  // byte, a big hunk's its length word.
  explicit NumberText(Cell text) {
    if (!is_hunk(text)) {
      length_ = static_cast<std::int32_t>((text >> 3) & 3);
      for (int i = 0; i < 3; ++i) buffer_[i] = static_cast<std::uint8_t>(text >> (24 - 8 * i));
      data_ = buffer_;
      return;
    }
    const std::uint8_t* h = hunk_address(text);
    if (h[0] != 0) {
      length_ = h[0];
      data_ = h + 1;
    } else {
      std::uint32_t word;
      std::memcpy(&word, h, 4);
      length_ = static_cast<std::int32_t>(word >> 8);
      data_ = h + 4;
    }
  }
  NumberText(const NumberText&) = delete;
  NumberText& operator=(const NumberText&) = delete;

  std::int32_t length() const { return length_; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t at(std::int32_t i) const {
    return static_cast<std::uint32_t>(i - 1) < static_cast<std::uint32_t>(length_) ? data_[i - 1]
                                                                                   : 0;
  }
  // The first position to read for a position given in (0 or less reads from 1). Positions past
  // the end all read as byte 0; they are brought to length + 1 so that stepping never overflows.
  std::int32_t start(std::int32_t position) const {
    if (position < 1) return 1;
    return position > length_ ? length_ + 1 : position;
  }

 private:
  std::uint8_t buffer_[3];
  const std::uint8_t* data_;
  std::int32_t length_;
};

constexpr std::uint32_t k_decimal_class = 0x20;
constexpr std::uint32_t k_hexadecimal_class = 0x40;

// The argument library's and the runtime library's character class tables (256 entries each).
const std::uint32_t* varno_classes();
const std::uint32_t* varno_run_classes();

// Eight characters at p (the caller makes sure there are eight), as a little-endian word.
inline std::uint64_t eight_characters(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// Whether all eight characters of a word are decimal digits.
inline bool all_decimal_digits(std::uint64_t w) {
  return ((w & 0xF0F0F0F0F0F0F0F0ull) |
          (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) == 0x3333333333333333ull;
}
// The value of eight decimal digits, the first in the lowest byte.
inline std::uint32_t eight_digit_value(std::uint64_t w) {
  w = ((w & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  w = ((w & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return static_cast<std::uint32_t>(((w & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
}

}  // namespace numbers

}  // namespace varno
