// Stand-ins for the number readers and case conversion (see dependencies.h). They keep the
// recorded names, messages and lines of the procedures they stand for, for the paths the forms
// library uses (position 0; decimal, '#', "2#" and "8#" constants; ASCII case mapping).
#include "runtime/forms/dependencies.h"

#include <string>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace varno_run::forms {
namespace {

// The runtime table's rows of the integer readers' messages.
constexpr int k_trailing_underscore = 20;  // "ERROR:  Trailing underscore on an integer constant."
constexpr int k_binary_too_big = 21;
constexpr int k_no_digits = 22;
constexpr int k_junk_after_radix = 17;  // "ERROR:  Junk after an integer constant."
constexpr int k_hexadecimal_too_big = 46;
constexpr int k_octal_too_big = 47;
constexpr int k_missing_decimal = 55;
constexpr int k_decimal_too_big = 56;
constexpr int k_negative_too_big = 57;
constexpr int k_junk_after_decimal = 59;  // "ERROR:  Junk after a constant integer."

// Past the end this yields 0, which is no digit, sign or underscore, so the scanning loops stop
// there without length tests of their own.
std::uint8_t char_at(const std::string& s, std::size_t i) {
  return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

// The 99 lies above every radix used here, so a foreign character and a digit too large for the
// radix both give -1: '8' in radix 8 fails just as 'x' does.
int digit_value(std::uint8_t c, int radix) {
  int d = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'A' && c <= 'F' ? c - 'A' + 10
          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                 : 99;
  return d < radix ? d : -1;
}

// A radix reader of `bits` width at position 0 over s[i..].
std::uint64_t read_radix(const std::string& s, std::size_t i, int radix, int bits) {
  const int k = radix == 2 ? 1 : radix == 8 ? 3 : 4;
  const bool hex = radix == 16;
  // Shifting a 64-bit value by 64 is undefined, so the full-width mask is formed separately.
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  std::uint64_t value = 0;
  bool seen = false;
  for (;;) {
    std::uint8_t c = char_at(s, i);
    while (c == '_') {
      c = char_at(s, ++i);
      // A run of underscores may stand before any digit, even the first, but a digit of this radix
      // must follow it: 1__0 passes, 1_ raises.
      if (c != '_' && digit_value(c, radix) < 0)
        raise_exception(runtime_message(k_trailing_underscore), 0, hex ? 36 : 34);
    }
    int d = digit_value(c, radix);
    if (d < 0) break;
    // Nonzero top k bits would be lost by the next shift. With 8 bits in radix 8, 377 passes
    // because 31 >> 5 is 0, while 400 raises at its third digit because 32 >> 5 is 1.
    if ((value >> (bits - k)) != 0) {
      int row = radix == 2   ? k_binary_too_big
                : radix == 8 ? k_octal_too_big
                             : k_hexadecimal_too_big;
      raise_exception(runtime_message(row), 0, hex ? 52 : 38);
    }
    value = ((value << k) | static_cast<std::uint64_t>(d)) & mask;
    seen = true;
    ++i;
  }
  // Tested before the junk check, so a prefix followed directly by a non-digit reports missing
  // digits, not junk.
  if (!seen) raise_exception(runtime_message(k_no_digits), 0, hex ? 58 : 45);
  if (i < s.size()) raise_exception(runtime_message(k_junk_after_radix), 0, hex ? 59 : 46);
  return value;
}

// The general reader at position 0, `bits` wide.
std::uint64_t read_general(Cell text, int bits) {
  const std::string s = cell_string(text);
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  std::size_t i = 0;
  char sign = '+';
  if (char_at(s, i) == '-' || char_at(s, i) == '~' || char_at(s, i) == '+') sign = s[i++];
  std::uint64_t value;
  bool prefixed = true;
  if (char_at(s, i) == '2' && char_at(s, i + 1) == '#') {
    value = read_radix(s, i + 2, 2, bits);
  } else if (char_at(s, i) == '8' && char_at(s, i + 1) == '#') {
    value = read_radix(s, i + 2, 8, bits);
  } else if (char_at(s, i) == '#') {
    value = read_radix(s, i + 1, 16, bits);
  } else {
    prefixed = false;
    std::uint8_t c = char_at(s, i);
    if (c < '0' || c > '9') raise_exception(runtime_message(k_missing_decimal), 0, 63);
    // After '-' a decimal may reach one past the signed maximum: at 8 bits the limit is 128,
    // otherwise 255.
    const std::uint64_t limit = sign == '-' ? (mask >> 1) + 1 : mask;
    value = c - '0';
    for (;;) {
      c = char_at(s, ++i);
      while (c == '_') {
        c = char_at(s, ++i);
        if (c != '_' && (c < '0' || c > '9'))
          raise_exception(runtime_message(k_trailing_underscore), 0, 74);
      }
      if (c < '0' || c > '9') break;
      const std::uint64_t d = c - '0';
      // Dividing the limit keeps value * 10 + d from overflowing. With limit 255 and value 25,
      // digit 5 gives 250 / 10 = 25 and passes; digit 6 gives 24 and raises.
      if (value > (limit - d) / 10)
        raise_exception(runtime_message(k_decimal_too_big), 0, sign == '-' ? 80 : 84);
      value = value * 10 + d;
    }
  }
  if (sign == '-') {
    // Only prefixed constants can fail here, since decimals have met the limit already. At 8 bits
    // -#80 becomes 0x80 and -#81 raises.
    if (value > (mask >> 1) + 1) raise_exception(runtime_message(k_negative_too_big), 0, 93);
    value = (0 - value) & mask;
  } else if (sign == '~') {
    value = ~value & mask;
  }
  // In the prefixed branches i still stands at the prefix, and read_radix has checked the rest
  // itself.
  if (!prefixed && i < s.size()) raise_exception(runtime_message(k_junk_after_decimal), 0, 103);
  return value;
}

Cell map_case(Cell s, char from, char to) {
  std::string text = cell_string(s);
  for (char& c : text)
    if (c >= from && c <= static_cast<char>(from + 25)) c = static_cast<char>(c - from + to);
  return new_cell(text);
}

}  // namespace

// Accepts -128 to 255 in decimal; negatives come back in two's complement, so -1 gives 255.
std::uint8_t read_byte_constant(Cell text) {
  static const Procedure k_proc{"VARNO_RUN$INTEGER.VARNO..BYTE", 2};
  Frame frame(k_proc);
  return static_cast<std::uint8_t>(read_general(text, 8));
}

std::uint32_t read_word_constant(Cell text) {
  static const Procedure k_proc{"VARNO_RUN$INTEGER.VARNO..WORD", 2};
  Frame frame(k_proc);
  return static_cast<std::uint32_t>(read_general(text, 32));
}

Cell upper_case(Cell s) {
  static const Procedure k_proc{"VARNO_RUN$UP.S", 1};
  Frame frame(k_proc);
  return map_case(s, 'a', 'A');
}

Cell lower_case(Cell s) {
  static const Procedure k_proc{"VARNO_RUN$LO.S", 1};
  Frame frame(k_proc);
  return map_case(s, 'A', 'a');
}

}  // namespace varno_run::forms
