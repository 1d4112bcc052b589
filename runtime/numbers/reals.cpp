// Real constants. The steps collect the digits of the constant exactly as written; the value is
// then rounded once: decimal digits by the standard library's correctly rounded conversion (after
// an exact fast path for short ones), binary mantissas by nearest_double.
#include "runtime/numbers/reals.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/numbers/integers.h"
#include "runtime/numbers/number_text.h"

namespace numbers {
namespace {

constexpr Procedure k_real_varno_double{"VARNO$REAL.VARNO..DOUBLE", 2};
constexpr Procedure k_real_varno_binary_double{"VARNO$REAL.VARNO.BINARY..DOUBLE", 5};
constexpr Procedure k_real_varno_decimal_double{"VARNO$REAL.VARNO.DECIMAL..DOUBLE", 4};
constexpr Procedure k_real_varno_hexadecimal_double{"VARNO$REAL.VARNO.HEXADECIMAL..DOUBLE", 4};
constexpr Procedure k_decimal_mantissa{"VARNO$DECIMAL.MANTISSA", 4};
constexpr Procedure k_decimal_fraction{"VARNO$DECIMAL.FRACTION", 4};
constexpr Procedure k_hexadecimal_mantissa{"VARNO$HEXADECIMAL.MANTISSA", 4};
constexpr Procedure k_hexadecimal_fraction{"VARNO$HEXADECIMAL.FRACTION", 4};
constexpr Procedure k_real_decimal_binary{"VARNO$REAL.DECIMAL.BINARY", 3};

// Program message table rows.
constexpr int k_row_radix = 10;       // "ERROR:  Radiax must be 2 or 8."
constexpr int k_row_lead_digit = 34;  // "ERROR:  Missing lead digit in a real constant."

constexpr std::int32_t k_kept = varno::DecimalDigits::k_kept_digits;
// A binary exponent that puts any nonzero mantissa past the double range.
constexpr std::int32_t k_infinite_exponent = std::numeric_limits<std::int32_t>::max();

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

inline bool is_hexadecimal_digit(std::uint8_t c) {
  return (varno_classes()[c] & k_hexadecimal_class) != 0;
}
inline std::uint64_t hexadecimal_value(std::uint8_t c) {
  return c <= '9' ? c - '0' : (c & ~0x20u) - 'A' + 10;
}

inline void keep_digit(varno::DecimalDigits& n, std::uint8_t c) {
  n.digits[n.count] = static_cast<char>(c);
  if (n.count < 19) n.leading = n.leading * 10 + (c - '0');
}

// A digit of the integer part: kept, or beyond the kept ones a power of ten.
inline void integer_digit(varno::DecimalDigits& n, std::uint8_t c) {
  if (n.count < k_kept) {
    keep_digit(n, c);
  } else {
    n.exponent += 1;
    n.dropped_nonzero |= c != '0';
  }
  ++n.count;
}

// A digit of the fraction: kept with a power of ten less, or beyond the kept ones only noted.
inline void fraction_digit(varno::DecimalDigits& n, std::uint8_t c) {
  if (n.count < k_kept) {
    keep_digit(n, c);
    n.exponent -= 1;
  } else {
    n.dropped_nonzero |= c != '0';
  }
  ++n.count;
}

// Powers of ten that doubles hold exactly.
constexpr double k_exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t k_exact_mantissa = 1ull << 53;

// m x 10^e with one rounding of exact operands, when it can be had so; false otherwise.
bool exact_product(std::uint64_t m, std::int32_t e, double& v) {
  if (m > k_exact_mantissa) return false;
  if (e >= -22 && e < 0) {
    v = static_cast<double>(m) / k_exact_powers[-e];
    return true;
  }
  if (e >= 0 && e <= 22) {
    v = static_cast<double>(m) * k_exact_powers[e];
    return true;
  }
  if (e > 22 && e <= 22 + 15) {
    // Move the excess of the exponent into the mantissa while it stays exact.
    std::uint64_t scaled = m;
    for (std::int32_t k = 22; k < e; ++k) {
      if (scaled > k_exact_mantissa / 10) return false;
      scaled *= 10;
    }
    v = static_cast<double>(scaled) * 1e22;
    return true;
  }
  return false;
}

varno::BinaryNumber binary_of(double v) {
  if (std::isinf(v)) return {1, k_infinite_exponent, false};
  if (v == 0) return {};
  int exponent;
  const double fraction = std::frexp(v, &exponent);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53, false};
}

}  // namespace
}  // namespace numbers

namespace varno {

double real_varno_double(Cell text, std::int32_t position) {
  Frame frame(numbers::k_real_varno_double);
  std::int32_t p = std::max(1, position);
  std::int32_t sign = 1;
  const BinaryNumber number = real_varno_binary_double(text, p, sign);
  const double v = nearest_double(number);
  return sign < 0 ? -v : v;
}

BinaryNumber real_varno_binary_double(Cell text, std::int32_t& position, std::int32_t& sign) {
  using namespace numbers;
  Frame frame(k_real_varno_binary_double);
  const NumberText t(text);
  // The sign is the first character read; the position given is where reading starts.
  std::int32_t start = t.start(position);
  std::int32_t s = 1;
  if (t.at(start) == '+') {
    ++start;
  } else if (t.at(start) == '-') {
    s = -1;
    ++start;
  }
  const std::uint8_t c = t.at(start);
  std::int32_t i = start;
  BinaryNumber number;
  if (c != 0 && t.at(start + 1) == '#') {
    if (c != '2' && c != '8') raise_exception(program_message(k_row_radix), text, 34);
    number.mantissa = integer_varno_cell(text, i);
  } else if (c == '#') {
    number = real_varno_hexadecimal_double(text, i);
  } else {
    DecimalDigits digits;
    real_varno_decimal_double(text, i, digits);
    number = real_decimal_binary(digits);
  }
  position = i;
  sign = s;
  return number;
}

void real_varno_decimal_double(Cell text, std::int32_t& position, DecimalDigits& number) {
  using namespace numbers;
  Frame frame(k_real_varno_decimal_double);
  const NumberText t(text);
  number.count = 0;
  number.exponent = 0;
  number.dropped_nonzero = false;
  number.leading = 0;
  std::int32_t i = t.start(position);
  if (t.at(i) != '.') decimal_mantissa(text, i, number);
  if (t.at(i) == '.') {
    ++i;
    decimal_fraction(text, i, number);
  }
  std::uint8_t c = t.at(i);
  if (c == 'E' || c == 'e') {
    do c = t.at(++i);
    while (c == '_');
    number.exponent = saturating_add(number.exponent, signed_decimal(text, i));
  }
  position = i;
}

void decimal_mantissa(Cell text, std::int32_t& position, DecimalDigits& number) {
  using namespace numbers;
  Frame frame(k_decimal_mantissa);
  const NumberText t(text);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  if (!is_decimal_digit(c)) raise_exception(program_message(k_row_lead_digit), 0, 21);
  while (c == '0' || c == '_') c = t.at(++i);
  while (is_decimal_digit(c)) {
    integer_digit(number, c);
    do c = t.at(++i);
    while (c == '_');
  }
  position = i;
}

void decimal_fraction(Cell text, std::int32_t& position, DecimalDigits& number) {
  using namespace numbers;
  Frame frame(k_decimal_fraction);
  const NumberText t(text);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  if (number.count != 0) {
    while (c == '_') c = t.at(++i);
  } else {
    // Zeros after the point only scale a value still to come.
    while (c == '0' || c == '_') {
      if (c == '0') --number.exponent;
      c = t.at(++i);
    }
    if (c < '1' || c > '9') number.exponent = 0;  // the constant is zero
  }
  while (is_decimal_digit(c)) {
    fraction_digit(number, c);
    do c = t.at(++i);
    while (c == '_');
  }
  position = i;
}

BinaryNumber real_varno_hexadecimal_double(Cell text, std::int32_t& position) {
  using namespace numbers;
  Frame frame(k_real_varno_hexadecimal_double);
  const NumberText t(text);
  std::int32_t i = t.start(position) + 1;  // past the '#'
  BinaryNumber number;
  if (t.at(i) != '.') hexadecimal_mantissa(text, i, number);
  if (t.at(i) == '.') {
    ++i;
    hexadecimal_fraction(text, i, number);
  }
  std::uint8_t c = t.at(i);
  if (c == 'P' || c == 'p') {
    do c = t.at(++i);
    while (c == '_');
    number.exponent = saturating_add(number.exponent, signed_hexadecimal(text, i));
  }
  position = i;
  return number;
}

void hexadecimal_mantissa(Cell text, std::int32_t& position, BinaryNumber& number) {
  using namespace numbers;
  Frame frame(k_hexadecimal_mantissa);
  const NumberText t(text);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  if (!is_hexadecimal_digit(c)) raise_exception(program_message(k_row_lead_digit), 0, 20);
  while (c == '0' || c == '_') c = t.at(++i);
  while (is_hexadecimal_digit(c)) {
    const std::uint64_t d = hexadecimal_value(c);
    if ((number.mantissa >> 60) == 0) {
      number.mantissa = number.mantissa * 16 + d;
    } else {
      // No room: the digit only scales, and counts towards the rounding.
      number.exponent += 4;
      number.inexact |= d != 0;
    }
    do c = t.at(++i);
    while (c == '_');
  }
  position = i;
}

void hexadecimal_fraction(Cell text, std::int32_t& position, BinaryNumber& number) {
  using namespace numbers;
  Frame frame(k_hexadecimal_fraction);
  const NumberText t(text);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  std::int32_t zeros = 0;
  while (c == '0' || c == '_') {
    zeros += c == '0';
    c = t.at(++i);
  }
  if (is_hexadecimal_digit(c)) {
    if (number.mantissa == 0) {
      number.exponent -= 4 * zeros;
    } else {
      for (; zeros > 0 && (number.mantissa >> 60) == 0; --zeros) {
        number.mantissa *= 16;
        number.exponent -= 4;
      }
    }
    while (is_hexadecimal_digit(c)) {
      const std::uint64_t d = hexadecimal_value(c);
      if ((number.mantissa >> 60) == 0) {
        number.mantissa = number.mantissa * 16 + d;
        number.exponent -= 4;
      } else {
        number.inexact |= d != 0;
      }
      do c = t.at(++i);
      while (c == '_');
    }
  }
  position = i;
}

BinaryNumber real_decimal_binary(const DecimalDigits& number) {
  using namespace numbers;
  Frame frame(k_real_decimal_binary);
  if (number.count == 0) return {};
  double v;
  if (number.count <= 19 && exact_product(number.leading, number.exponent, v)) return binary_of(v);

  // The kept digits, a 1 standing for the dropped ones when any was nonzero (no double or
  // midpoint between two doubles needs more digits than are kept, so the 1 decides only which
  // side of one the value lies), and the exponent.
  char buffer[k_kept + 24];
  std::int32_t length = std::min(number.count, k_kept);
  std::memcpy(buffer, number.digits, static_cast<std::size_t>(length));
  std::int64_t exponent = number.exponent;
  if (number.dropped_nonzero) {
    buffer[length++] = '1';
    --exponent;
  }
  const std::int64_t order = length + exponent;  // the value lies in [10^(order-1), 10^order)
  if (order > 310) return binary_of(std::numeric_limits<double>::infinity());
  if (order < -325) return {};
  buffer[length++] = 'e';
  char* end = std::to_chars(buffer + length, buffer + sizeof buffer, exponent).ptr;
  const std::from_chars_result r = std::from_chars(buffer, end, v);
  if (r.ec == std::errc::result_out_of_range)
    return order > 0 ? binary_of(std::numeric_limits<double>::infinity()) : BinaryNumber{};
  return binary_of(v);
}

double nearest_double(const BinaryNumber& number) {
  std::uint64_t m = number.mantissa;
  if (m == 0) return 0.0;
  // An inexact mantissa fills all 64 bits but the top three at most, so its lowest bit lies
  // below the rounding point and can stand for the dropped digits.
  if (number.inexact) m |= 1;
  const int n = 64 - std::countl_zero(m);
  const std::int64_t top = n - 1 + static_cast<std::int64_t>(number.exponent);
  if (top > 1023) return std::numeric_limits<double>::infinity();
  const std::int64_t keep = top >= -1022 ? 53 : top + 1075;  // significant bits the double has
  if (keep < 0) return 0.0;
  if (keep == 0) {
    // Between half the smallest subnormal and the smallest: the tie (a power of two) goes to 0.
    return (m & (m - 1)) == 0 ? 0.0 : std::numeric_limits<double>::denorm_min();
  }
  if (n <= keep) return std::ldexp(static_cast<double>(m), number.exponent);
  const int drop = n - static_cast<int>(keep);
  std::uint64_t q = m >> drop;
  const std::uint64_t rest = m & ((1ull << drop) - 1);
  const std::uint64_t half = 1ull << (drop - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return std::ldexp(static_cast<double>(q), number.exponent + drop);
}

}  // namespace varno
