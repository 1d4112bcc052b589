// Provisional bodies: the signatures are final, the bodies are being written. Until then the
// integer entry points handle the empty form, "MD#", "D#", "H#" and "=#H#", and form_double the
// form "d#.d5"; everything else returns the empty string.
#include "runtime/forms/forms.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace varno_run {
namespace {
// Prints all 64 bits as given, so callers must first narrow the value for unsigned forms. An
// unrecognised form gives an empty string.
std::string provisional_integer(std::int64_t value, Cell form) {
  std::string f = cell_string(form);
  char buffer[32];
  if (f.empty() || f == "MD#") {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else if (f == "D#" || f == "d#") {
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
  } else if (f == "H#") {
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
  } else if (f == "=#H#") {
    std::snprintf(buffer, sizeof buffer, "#%llX", static_cast<unsigned long long>(value));
  } else {
    return {};
  }
  return buffer;
}
}  // namespace

FormField parse_form_field(Cell, std::int32_t position) {
  return {position + 1, 'D', 1};
}
IntegerFormSummary format_integer(Cell form) {
  return {form, 10, 0, 2, 0, 1, 1};
}

// The signed forms keep the sign; the others see only the low 8 bits, so -1 prints as -1 with MD#,
// 255 with D# and FF with H#.
Cell form_byte(std::int32_t value, Cell form) {
  std::string f = cell_string(form);
  return new_cell(provisional_integer(f.empty() || f == "MD#" ? value : value & 0xFF, form));
}
Cell form_parcel(std::int32_t value, Cell form) {
  std::string f = cell_string(form);
  return new_cell(provisional_integer(f.empty() || f == "MD#" ? value : value & 0xFFFF, form));
}
Cell form_word(std::int32_t value, Cell form) {
  std::string f = cell_string(form);
  // Going through uint32_t before widening stops sign extension: -1 with H# prints eight F digits,
  // not sixteen.
  return new_cell(provisional_integer(
      f.empty() || f == "MD#" ? value
                              : static_cast<std::int64_t>(static_cast<std::uint32_t>(value)),
      form));
}
Cell form_cell(std::int64_t value, Cell form) {
  return new_cell(provisional_integer(value, form));
}
Cell format_cell(std::int64_t value, Cell form, std::uint8_t, std::int32_t, std::int32_t,
                 std::int32_t, std::int32_t, std::uint8_t) {
  return form_cell(value, form);
}
Cell format_radix(std::uint64_t, std::uint8_t) {
  return 0;
}
// Squares the base once per exponent bit and multiplies in those whose bit is set: exponent 13
// takes powers 1, 4 and 8. Overflow wraps modulo 2^64, and exponent 0 gives 1 even for base 0.
std::uint64_t to_cell(std::uint64_t base, std::uint64_t exponent) {
  std::uint64_t result = 1;
  for (; exponent != 0; exponent >>= 1, base *= base)
    if (exponent & 1) result *= base;
  return result;
}

Cell form_double(double x, Cell form) {
  if (cell_string(form) != "d#.d5") return 0;
  char buffer[400];
  // The largest finite double has 309 integer digits, so with the point and five decimals it fits
  // the buffer.
  std::snprintf(buffer, sizeof buffer, "%.5f", std::fabs(x));
  std::string text = buffer;
  std::size_t end = text.size();
  while (end > text.size() - 4 && text[end - 1] == '0') --end;
  // Trailing zeros become spaces to keep the width, and the first decimal always stays: 1.5 ends
  // in four spaces after the 5, and 2 prints as 2.0 with four spaces.
  for (std::size_t i = end; i < text.size(); ++i) text[i] = ' ';
  return new_cell(text);
}
Cell format_double(double x, Cell form) {
  return form_double(x, form);
}
Cell format_fraction(std::int64_t, std::int16_t, Cell) {
  return 0;
}
// Returns the fraction bits themselves, not just 1: the smallest subnormal gives 1, while either
// zero, normal numbers, infinities and NaNs give 0.
std::uint64_t is_denormal_ieee(const double* x) {
  std::uint64_t bits;
  std::memcpy(&bits, x, 8);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  return (bits >> 52 & 0x7FF) == 0 ? fraction : 0;
}
Cell form_ieee_hexadecimal(double, Cell) {
  return 0;
}
Cell form_string(Cell s, Cell) {
  return copy_cell(s);
}

}  // namespace varno_run
