// Number readers for programs that call the runtime from plain C++: a std::string_view in, the
// value, where reading stopped and a status out. They never raise, touch no cell, need no start
// of the runtime and are safe on any thread, in the manner of std::from_chars.
//
//   real     [+|-] digits [. digits] [(e|E) [+|-] digits]   (".5" and "5." too, not ".")
//   integer  [+|-] [2# | 8# | #] digits                    (binary, octal, hexadecimal, decimal)
//
// Underscores may stand between digits ("1_000_000"), never first or last. Whitespace, "inf" and
// "nan" are not numbers. A real is the double nearest to the exact value of its text (ties to
// even, however many digits it has); an integer is a signed 64-bit value in every radix.
//
// The statuses, one per reading:
//   ok             the whole text is the number
//   trailing_text  a number was read and text follows it: `value` is the number, `stopped` the
//                  index of the first character not read ("4.7k" stops at 3, "1e" at 1)
//   invalid        the text does not begin with a number: `value` is 0 and `stopped` is 0
//   out_of_range   the number is beyond the type: a real above the double range is +-infinity,
//                  a nonzero real below the smallest subnormal +-0, an integer beyond 64 bits the
//                  nearest 64-bit limit; `stopped` is where the number ends, whatever follows it
//
// The language's own reader (VARNO$REAL.VARNO..DOUBLE, reals.h) keeps its recorded behaviour:
// it ignores what follows a constant and raises for a malformed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varno {

enum class ReadStatus : std::uint8_t { ok, trailing_text, invalid, out_of_range };

struct RealReading {
  double value = 0.0;
  std::size_t stopped = 0;  // characters read
  ReadStatus status = ReadStatus::invalid;
};

struct IntegerReading {
  std::int64_t value = 0;
  std::size_t stopped = 0;  // characters read
  ReadStatus status = ReadStatus::invalid;
};

RealReading read_real(std::string_view text) noexcept;
IntegerReading read_integer(std::string_view text) noexcept;

// The status in words, for a program's own message ("trailing text", "out of range", ...).
std::string_view read_status_text(ReadStatus status) noexcept;

}  // namespace varno
