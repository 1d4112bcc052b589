// Internal to the number readers: the text being read and the class tables they consult.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/cells/cell.h"

namespace numbers {

// The characters of a borrowed text cell, read by 1-based position; 0 beyond the end.
class NumberText {
 public:
  explicit NumberText(Cell text) {
    std::string_view v = cell_view(text, buffer_);
    data_ = reinterpret_cast<const std::uint8_t*>(v.data());
    length_ = static_cast<std::int32_t>(v.size());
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
  char buffer_[3];
  const std::uint8_t* data_;
  std::int32_t length_;
};

constexpr std::uint32_t k_decimal_class = 0x20;
constexpr std::uint32_t k_hexadecimal_class = 0x40;

// The argument library's and the runtime library's character class tables (256 entries each).
const std::uint32_t* varno_classes();
const std::uint32_t* varno_run_classes();

inline bool is_decimal_digit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

}  // namespace numbers
