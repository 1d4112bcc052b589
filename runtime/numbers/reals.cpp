// Real constants. The steps collect the digits of the constant exactly as written; the value is
// then rounded once: decimal digits by the standard library's correctly rounded conversion (after
// an exact fast path for short ones), binary mantissas by nearest_double.
//
// Every step opens its own frame, so a report names the step that raised. The steps share one
// view of the text; the public procedures at the end wrap them for their other callers (tests).
// A plain decimal constant, the common case, is read by the entry in one pass without the steps.
#include "runtime/numbers/reals.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/numbers/integers.h"
#include "runtime/numbers/internal/number_text.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_missing_lead_hexadecimal_digit = 20;
constexpr std::int32_t k_line_missing_lead_decimal_digit = 21;
constexpr std::int32_t k_line_radix_two_or_eight = 34;
}  // namespace

namespace numbers {
namespace {

using varno::BinaryNumber;
using varno::DecimalDigits;

constexpr Procedure k_real_varno_double{"VARNO$REAL.VARNO..DOUBLE", 2};
constexpr Procedure k_real_varno_binary_double{"VARNO$REAL.VARNO.BINARY..DOUBLE", 5};
constexpr Procedure k_real_varno_decimal_double{"VARNO$REAL.VARNO.DECIMAL..DOUBLE", 4};
constexpr Procedure k_real_varno_hexadecimal_double{"VARNO$REAL.VARNO.HEXADECIMAL..DOUBLE", 4};
constexpr Procedure k_decimal_mantissa{"VARNO$DECIMAL.MANTISSA", 4};
constexpr Procedure k_decimal_fraction{"VARNO$DECIMAL.FRACTION", 4};
constexpr Procedure k_hexadecimal_mantissa{"VARNO$HEXADECIMAL.MANTISSA", 4};
constexpr Procedure k_hexadecimal_fraction{"VARNO$HEXADECIMAL.FRACTION", 4};
constexpr Procedure k_real_decimal_binary{"VARNO$REAL.DECIMAL.BINARY", 3};

constexpr std::int32_t k_kept = DecimalDigits::k_kept_digits;
// A binary exponent that puts any nonzero mantissa past the double range.
constexpr std::int32_t k_infinite_exponent = std::numeric_limits<std::int32_t>::max();

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The hexadecimal class test of the argument library's table.
struct HexadecimalDigits {
  const std::uint32_t* classes = varno_classes();
  bool operator()(std::uint8_t c) const { return (classes[c] & k_hexadecimal_class) != 0; }
};

inline std::uint64_t hexadecimal_value(std::uint8_t c) {
  return c <= '9' ? c - '0' : (c & ~0x20u) - 'A' + 10;
}

// The digits being collected, held in locals while a step reads them (the digit stores would
// otherwise make the compiler reload every field after each one).
struct DigitCollector {
  DecimalDigits& n;
  std::int32_t count;
  std::int32_t exponent;
  std::uint64_t leading;
  bool dropped_nonzero;

  explicit DigitCollector(DecimalDigits& number)
      : n(number),
        count(number.count),
        exponent(number.exponent),
        leading(number.leading),
        dropped_nonzero(number.dropped_nonzero) {}
  void store() {
    n.count = count;
    n.exponent = exponent;
    n.leading = leading;
    n.dropped_nonzero = dropped_nonzero;
  }

  void keep(std::uint8_t c) {
    n.digits[count] = static_cast<char>(c);
    if (count < 19) leading = leading * 10 + (c - '0');
  }
  // A digit of the integer part: kept, or beyond the kept ones a power of ten.
  void integer_digit(std::uint8_t c) {
    if (count < k_kept) {
      keep(c);
    } else {
      exponent += 1;
      dropped_nonzero |= c != '0';
    }
    ++count;
  }
  // A digit of the fraction: kept with a power of ten less, or beyond the kept ones only noted.
  void fraction_digit(std::uint8_t c) {
    if (count < k_kept) {
      keep(c);
      exponent -= 1;
    } else {
      dropped_nonzero |= c != '0';
    }
    ++count;
  }
  // Digits from c at i on, each possibly followed by underscores; i and c end on the first
  // character that is neither.
  void read(const NumberText& t, std::int32_t& i, std::uint8_t& c,
            void (DigitCollector::*take)(std::uint8_t)) {
    for (;; c = t.at(++i)) {
      if (is_decimal_character(c)) {
        (this->*take)(c);
      } else if (c != '_') {
        break;
      }
    }
  }
};

// The steps over the text's characters; the public procedures below wrap them.

void decimal_mantissa(const NumberText& t, std::int32_t& position, DecimalDigits& number) {
  Frame frame(k_decimal_mantissa);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  if (!is_decimal_character(c))
    raise_exception(binder_message(BinderRow::missing_lead_digit_in_real), 0,
                    k_line_missing_lead_decimal_digit);
  while (c == '0' || c == '_') c = t.at(++i);
  DigitCollector digits(number);
  digits.read(t, i, c, &DigitCollector::integer_digit);
  digits.store();
  position = i;
}

void decimal_fraction(const NumberText& t, std::int32_t& position, DecimalDigits& number) {
  Frame frame(k_decimal_fraction);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  DigitCollector digits(number);
  if (digits.count != 0) {
    while (c == '_') c = t.at(++i);
  } else {
    // Zeros after the point only scale a value still to come.
    while (c == '0' || c == '_') {
      if (c == '0') --digits.exponent;
      c = t.at(++i);
    }
    if (c < '1' || c > '9') digits.exponent = 0;  // the constant is zero
  }
  if (is_decimal_character(c)) digits.read(t, i, c, &DigitCollector::fraction_digit);
  digits.store();
  position = i;
}

void hexadecimal_mantissa(const NumberText& t, std::int32_t& position, BinaryNumber& number) {
  Frame frame(k_hexadecimal_mantissa);
  const HexadecimalDigits is_hex;
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  if (!is_hex(c))
    raise_exception(binder_message(BinderRow::missing_lead_digit_in_real), 0,
                    k_line_missing_lead_hexadecimal_digit);
  while (c == '0' || c == '_') c = t.at(++i);
  BinaryNumber n = number;
  for (; is_hex(c); c = t.at(++i)) {
    const std::uint64_t d = hexadecimal_value(c);
    if ((n.mantissa >> 60) == 0) {
      n.mantissa = n.mantissa * 16 + d;
    } else {
      // No room: the digit only scales, and counts towards the rounding.
      n.exponent += 4;
      n.inexact |= d != 0;
    }
    while (t.at(i + 1) == '_') ++i;
  }
  number = n;
  position = i;
}

void hexadecimal_fraction(const NumberText& t, std::int32_t& position, BinaryNumber& number) {
  Frame frame(k_hexadecimal_fraction);
  const HexadecimalDigits is_hex;
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  std::int32_t zeros = 0;
  while (c == '0' || c == '_') {
    zeros += c == '0';
    c = t.at(++i);
  }
  if (is_hex(c)) {
    BinaryNumber n = number;
    if (n.mantissa == 0) {
      n.exponent -= 4 * zeros;
    } else {
      for (; zeros > 0 && (n.mantissa >> 60) == 0; --zeros) {
        n.mantissa *= 16;
        n.exponent -= 4;
      }
    }
    for (; is_hex(c); c = t.at(++i)) {
      const std::uint64_t d = hexadecimal_value(c);
      if ((n.mantissa >> 60) == 0) {
        n.mantissa = n.mantissa * 16 + d;
        n.exponent -= 4;
      } else {
        n.inexact |= d != 0;
      }
      while (t.at(i + 1) == '_') ++i;
    }
    number = n;
  }
  position = i;
}

// The parts of a real constant after its prefix: an integer part unless a '.' comes first, a
// fraction after a '.', and an exponent after the exponent letter (in either case; underscores
// after it are passed), added to the number's exponent with saturation.
template <class Number, class Exponent>
void read_real_parts(const NumberText& t, std::int32_t& i, Number& number,
                     void (*integer_part)(const NumberText&, std::int32_t&, Number&),
                     void (*fraction)(const NumberText&, std::int32_t&, Number&),
                     std::uint8_t letter, Exponent read_exponent) {
  if (t.at(i) != '.') integer_part(t, i, number);
  if (t.at(i) == '.') {
    ++i;
    fraction(t, i, number);
  }
  std::uint8_t c = t.at(i);
  if ((c | 0x20) == letter) {
    do c = t.at(++i);
    while (c == '_');
    number.exponent = saturating_add(number.exponent, read_exponent(i));
  }
}

void real_varno_decimal_double(const NumberText& t, Cell text, std::int32_t& position,
                               DecimalDigits& number) {
  Frame frame(k_real_varno_decimal_double);
  number.count = 0;
  number.exponent = 0;
  number.dropped_nonzero = false;
  number.leading = 0;
  std::int32_t i = t.start(position);
  read_real_parts(t, i, number, decimal_mantissa, decimal_fraction, 'e',
                  [text](std::int32_t& at) { return varno::signed_decimal(text, at); });
  position = i;
}

BinaryNumber real_varno_hexadecimal_double(const NumberText& t, Cell text, std::int32_t& position) {
  Frame frame(k_real_varno_hexadecimal_double);
  std::int32_t i = t.start(position) + 1;  // past the '#'
  BinaryNumber number;
  read_real_parts(t, i, number, hexadecimal_mantissa, hexadecimal_fraction, 'p',
                  [text](std::int32_t& at) { return varno::signed_hexadecimal(text, at); });
  position = i;
  return number;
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

constexpr std::uint64_t k_fraction_mask = (1ull << 52) - 1;

// A finite or infinite double as a binary number with exactly its value.
BinaryNumber binary_of(double v) {
  const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
  const auto biased = static_cast<std::int32_t>((b >> 52) & 0x7FF);
  const std::uint64_t fraction = b & k_fraction_mask;
  if (biased == 0x7FF) return {1, k_infinite_exponent, false};
  if (biased == 0) return {fraction, -1074, false};
  return {fraction | (1ull << 52), biased - 1075, false};
}

// The double q x 2^e for a q of at most 53 bits whose value a double holds exactly (or that
// overflows, giving infinity).
double compose(std::uint64_t q, std::int64_t e) {
  if (q == 0) return 0.0;
  const int shift = std::countl_zero(q) - 11;  // brings the top bit to bit 52
  q = shift >= 0 ? q << shift : q >> -shift;   // -shift bits are zero when shift < 0
  e -= shift;
  const std::int64_t top = e + 52;
  if (top > 1023) return std::numeric_limits<double>::infinity();
  if (top >= -1022)
    return std::bit_cast<double>((static_cast<std::uint64_t>(top + 1023) << 52) |
                                 (q & k_fraction_mask));
  return std::bit_cast<double>(q >> (-1074 - e));  // a subnormal: the bits shifted out are 0
}

// A short plain constant ([digits][.digits][E|e[sign]digits], at most 16 characters before the
// end of the text) whose digits times an exact power of ten give the value at once: true with
// it. False otherwise, whatever the reason; the general path decides then.
bool read_short_decimal(const std::uint8_t* p, const std::uint8_t* end, double& v,
                        const std::uint8_t*& stop) {
  if (end - p > 16) return false;
  auto at = [end](const std::uint8_t* q) -> std::uint8_t { return q < end ? *q : 0; };
  std::uint64_t m = 0;  // at most 16 digits: exact
  std::int32_t e = 0;
  for (; is_decimal_character(at(p)); ++p) m = m * 10 + (*p - '0');
  if (at(p) == '.')
    for (++p; is_decimal_character(at(p)); ++p, --e) m = m * 10 + (*p - '0');
  if ((at(p) | 0x20) == 'e') {
    std::uint8_t c = at(++p);
    const bool negative_exponent = c == '-';
    if (c == '-' || c == '+') c = at(++p);
    if (!is_decimal_character(c)) return false;
    std::int32_t exponent = 0;
    // Beyond 1000 no power of ten is exact; the cap keeps the sum in range.
    for (; is_decimal_character(c); c = at(++p))
      exponent = std::min(exponent * 10 + (c - '0'), 1000);
    e += negative_exponent ? -exponent : exponent;
  }
  stop = p;
  return at(p) != '_' && exact_product(m, e, v);
}

// The common constant, read in one pass. What std::from_chars reads from the first digit or
// point on ([digits][.digits][E|e[sign]digits]) is a constant of ours too, with the same value,
// unless one of our characters follows it: an underscore goes on with the digits, and an exponent
// letter with no digits after it is an error. Those cases, exponents of ten digits or more (the
// steps check them against 32 bits), values beyond the double range and every other shape (a
// radix prefix, a hexadecimal constant, no digits) answer false and are left to the steps. With
// true, `next` is the position of the first character not read.
bool read_plain_decimal(const NumberText& t, std::int32_t position, double& result,
                        std::int32_t& next) {
  const std::uint8_t* p = t.data() + (t.start(position) - 1);
  const std::uint8_t* const end = t.data() + t.length();
  auto at = [end](const std::uint8_t* q) -> std::uint8_t { return q < end ? *q : 0; };
  const bool negative = at(p) == '-';
  if (at(p) == '-' || at(p) == '+') ++p;
  if (!is_decimal_character(at(p)) && at(p) != '.') return false;  // no digit, or a '#' prefix
  if (at(p + 1) == '#') return false;                              // a radix prefix

  double v;
  const std::uint8_t* stop = p;
  if (!read_short_decimal(p, end, v, stop)) {
    const std::from_chars_result r =
        std::from_chars(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), v);
    if (r.ec != std::errc()) return false;
    stop = reinterpret_cast<const std::uint8_t*>(r.ptr);
    const std::uint8_t after = at(stop);
    if (after == '_' || (after | 0x20) == 'e') return false;
    // With an exponent, the digits that end what was read are the exponent's.
    int trailing = 0;
    for (const std::uint8_t* q = stop; q > p && trailing < 10 && is_decimal_character(q[-1]); --q)
      ++trailing;
    const auto span = static_cast<std::size_t>(stop - p);
    if (trailing == 10 &&
        (std::memchr(p, 'e', span) != nullptr || std::memchr(p, 'E', span) != nullptr))
      return false;
  }
  result = negative ? -v : v;
  next = static_cast<std::int32_t>(stop - t.data()) + 1;
  return true;
}

BinaryNumber real_varno_binary_double(const NumberText& t, Cell text, std::int32_t& position,
                                      std::int32_t& sign) {
  Frame frame(k_real_varno_binary_double);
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
    if (c != '2' && c != '8')
      raise_exception(binder_message(BinderRow::radix_two_or_eight), text,
                      k_line_radix_two_or_eight);
    number.mantissa = varno::integer_varno_cell(text, i);
  } else if (c == '#') {
    number = real_varno_hexadecimal_double(t, text, i);
  } else {
    DecimalDigits digits;
    real_varno_decimal_double(t, text, i, digits);
    number = varno::real_decimal_binary(digits);
  }
  position = i;
  sign = s;
  return number;
}

}  // namespace
}  // namespace numbers

}  // namespace varno

namespace varno {

double real_varno_double(Cell text, std::int32_t position, std::int32_t& next) {
  Frame frame(numbers::k_real_varno_double);
  const numbers::NumberText t(text);
  double plain;
  if (numbers::read_plain_decimal(t, position, plain, next)) return plain;
  std::int32_t p = std::max(1, position);
  std::int32_t sign = 1;
  const BinaryNumber number = numbers::real_varno_binary_double(t, text, p, sign);
  const double v = nearest_double(number);
  next = p;
  return sign < 0 ? -v : v;
}

double real_varno_double(Cell text, std::int32_t position) {
  std::int32_t next;
  return real_varno_double(text, position, next);
}

BinaryNumber real_varno_binary_double(Cell text, std::int32_t& position, std::int32_t& sign) {
  return numbers::real_varno_binary_double(numbers::NumberText(text), text, position, sign);
}

void real_varno_decimal_double(Cell text, std::int32_t& position, DecimalDigits& number) {
  numbers::real_varno_decimal_double(numbers::NumberText(text), text, position, number);
}

BinaryNumber real_varno_hexadecimal_double(Cell text, std::int32_t& position) {
  return numbers::real_varno_hexadecimal_double(numbers::NumberText(text), text, position);
}

void decimal_mantissa(Cell text, std::int32_t& position, DecimalDigits& number) {
  numbers::decimal_mantissa(numbers::NumberText(text), position, number);
}

void decimal_fraction(Cell text, std::int32_t& position, DecimalDigits& number) {
  numbers::decimal_fraction(numbers::NumberText(text), position, number);
}

void hexadecimal_mantissa(Cell text, std::int32_t& position, BinaryNumber& number) {
  numbers::hexadecimal_mantissa(numbers::NumberText(text), position, number);
}

void hexadecimal_fraction(Cell text, std::int32_t& position, BinaryNumber& number) {
  numbers::hexadecimal_fraction(numbers::NumberText(text), position, number);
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
  if (n <= keep) return numbers::compose(m, number.exponent);
  const int drop = n - static_cast<int>(keep);
  std::uint64_t q = m >> drop;
  const std::uint64_t rest = m & ((1ull << drop) - 1);
  const std::uint64_t half = 1ull << (drop - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return numbers::compose(q, static_cast<std::int64_t>(number.exponent) + drop);
}

}  // namespace varno
