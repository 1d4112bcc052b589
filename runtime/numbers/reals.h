// Real constants: VARNO$REAL.VARNO..DOUBLE and its steps.
//
// A real constant is one of
//   decimal      [sign] digits [. digits] [E|e [_...] [sign] digits]    (.5, 5. and . are accepted)
//   hexadecimal  [sign] # hexdigits [. hexdigits] [P|p [_...] [sign] hexdigits]   (#1P10 = 65536)
//   radix        [sign] 2#digits or 8#digits    (read by VARNO$INTEGER.VARNO..CELL)
// with underscores after digits. The sign is taken only as the first character read (the one at
// the start position). Whatever follows the constant is ignored (4.7k reads as 4.7); "-0" gives
// -0.0.
//
// The result is the double nearest to the exact value of the constant, ties to even, however many
// digits it has; beyond the double range it is +-infinity, below it the nearest subnormal or zero,
// never NaN. Exponent sums saturate at the 32-bit limits instead of wrapping.
//
// All text cells are borrowed. Positions are as for the integer readers: 1-based, handed back as
// the index of the first character not read, untouched when a step raises. Errors are raised from
// the binder's message table (BinderRow) (and by the integer readers the steps call).
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

namespace varno {

// A decimal constant as read: its significant digits (leading zeros dropped) taken as an integer,
// times ten to `exponent`. The first k_kept_digits digits are kept as characters; of the digits
// beyond them only whether one was nonzero matters to the nearest double, and that is recorded.
struct DecimalDigits {
  static constexpr std::int32_t k_kept_digits = 800;
  std::int32_t count = 0;        // significant digits read, kept or not; 0 when the value is 0
  std::int32_t exponent = 0;     // power of ten
  bool dropped_nonzero = false;  // a digit beyond the kept ones was not 0
  std::uint64_t leading = 0;     // the value of the first min(count, 19) digits
  char digits[k_kept_digits];    // '0'..'9', the first min(count, k_kept_digits) are valid
};

// A binary number: mantissa x 2^exponent, plus a fraction of one unit of the mantissa's last bit
// when `inexact` (hexadecimal digits that no longer fit in 64 bits and were not all 0).
struct BinaryNumber {
  std::uint64_t mantissa = 0;
  std::int32_t exponent = 0;
  bool inexact = false;
};

// VARNO$REAL.VARNO..DOUBLE: the constant starting at the position (0 or 1: the first character).
double real_varno_double(Cell text, std::int32_t position);
// The same reading, also handing back in `next` the position of the first character after the
// constant (length + 1 when the constant ends the text), which the entry otherwise ignores. Left
// untouched when the reading raises.
double real_varno_double(Cell text, std::int32_t position, std::int32_t& next);

// The steps, in the order the entry calls them. They have no callers outside this module and its
// tests.
// VARNO$REAL.VARNO.BINARY..DOUBLE: sign (+1 or -1) and the value as a binary number.
BinaryNumber real_varno_binary_double(Cell text, std::int32_t& position, std::int32_t& sign);
// VARNO$REAL.VARNO.DECIMAL..DOUBLE: a decimal real (integer part, fraction, E exponent).
void real_varno_decimal_double(Cell text, std::int32_t& position, DecimalDigits& number);
// VARNO$REAL.VARNO.HEXADECIMAL..DOUBLE: a hexadecimal real; the position is that of the '#'.
BinaryNumber real_varno_hexadecimal_double(Cell text, std::int32_t& position);
// VARNO$DECIMAL.MANTISSA: the integer part into an empty `number`.
void decimal_mantissa(Cell text, std::int32_t& position, DecimalDigits& number);
// VARNO$DECIMAL.FRACTION: the digits after the '.' (the position is just after it).
void decimal_fraction(Cell text, std::int32_t& position, DecimalDigits& number);
// VARNO$HEXADECIMAL.MANTISSA: the integer part into an empty `number`.
void hexadecimal_mantissa(Cell text, std::int32_t& position, BinaryNumber& number);
// VARNO$HEXADECIMAL.FRACTION: the digits after the '.' (the position is just after it).
void hexadecimal_fraction(Cell text, std::int32_t& position, BinaryNumber& number);
// VARNO$REAL.DECIMAL.BINARY: the nearest double to the decimal number, as a binary number whose
// value is exactly that double (mantissa 0 for zero; an exponent past the range for infinity).
BinaryNumber real_decimal_binary(const DecimalDigits& number);

// The double nearest to a binary number (ties to even, counting `inexact`), +infinity above range.
double nearest_double(const BinaryNumber& number);

}  // namespace varno
