// The never-raising readers (readings.h). Each one first finds the extent of the number by the
// grammar alone, then takes its value: a real through std::from_chars on exactly that extent
// (underscores removed), an integer digit by digit with an overflow check.
#include "runtime/numbers/readings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace varno {
namespace {

bool is_digit(char c, unsigned radix) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0') < radix;
  const char lower = static_cast<char>(c | 0x20);
  return radix == 16 && lower >= 'a' && lower <= 'f';
}

unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// A run of digits of the radix from `i`, with single underscores between digits. Returns the
// index after the run (i itself when there is no digit there) and counts the underscores.
std::size_t digit_run(std::string_view text, std::size_t i, unsigned radix,
                      std::size_t& underscores) {
  const std::size_t start = i;
  while (i < text.size() && is_digit(text[i], radix)) {
    ++i;
    if (i + 1 < text.size() && text[i] == '_' && is_digit(text[i + 1], radix)) {
      ++underscores;
      ++i;
    }
  }
  return i > start ? i : start;
}

ReadStatus ending(std::string_view text, std::size_t stopped) {
  return stopped == text.size() ? ReadStatus::ok : ReadStatus::trailing_text;
}

}  // namespace

RealReading read_real(std::string_view text) noexcept {
  std::size_t i = 0;
  std::size_t underscores = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t number_start = i;
  std::size_t end = digit_run(text, i, 10, underscores);
  bool digits = end > i;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction = end + 1;
    const std::size_t after = digit_run(text, fraction, 10, underscores);
    if (after > fraction || digits) {
      digits = digits || after > fraction;
      end = after;
    }
  }
  if (!digits) return {};
  if (end < text.size() && (text[end] | 0x20) == 'e') {
    std::size_t e = end + 1;
    if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
    const std::size_t after = digit_run(text, e, 10, underscores);
    if (after > e) end = after;  // "1e" and "1e+" stop before the letter
  }

  // std::from_chars reads exactly our grammar once a '+' and the underscores are gone.
  std::string_view number = text.substr(number_start, end - number_start);
  std::string cleaned;
  if (underscores != 0) {
    cleaned.reserve(number.size());
    for (const char c : number)
      if (c != '_') cleaned.push_back(c);
    number = cleaned;
  }
  double magnitude = 0.0;
  const std::from_chars_result r =
      std::from_chars(number.data(), number.data() + number.size(), magnitude);
  RealReading reading{0.0, end, ending(text, end)};
  bool nonzero = false;
  for (const char c : number) {
    if ((c | 0x20) == 'e') break;
    nonzero = nonzero || (c >= '1' && c <= '9');
  }
  if (r.ec == std::errc::result_out_of_range || std::isinf(magnitude) ||
      (magnitude == 0.0 && nonzero)) {
    // Beyond the range one way or the other: the decimal order of the first significant digit
    // (the value lies in [10^(order - 1), 10^order)) and the exponent say which.
    std::int64_t integer_digits = 0;
    std::int64_t fraction_zeros = 0;
    bool in_fraction = false;
    bool found = false;
    std::size_t k = 0;
    for (; k < number.size() && (number[k] | 0x20) != 'e'; ++k) {
      const char c = number[k];
      if (c == '.') {
        in_fraction = true;
      } else if (!in_fraction) {
        found = found || c != '0';
        if (found) ++integer_digits;
      } else if (!found) {
        found = c != '0';
        if (!found) ++fraction_zeros;
      }
    }
    const std::int64_t order = integer_digits > 0 ? integer_digits : -fraction_zeros;
    std::int64_t exponent = 0;
    if (k < number.size()) {
      const std::string_view e = number.substr(k + 1);
      for (const char c : e)
        if (c >= '0' && c <= '9')
          exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
      if (!e.empty() && e[0] == '-') exponent = -exponent;
    }
    magnitude = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    reading.status = ReadStatus::out_of_range;
  }
  reading.value = negative ? -magnitude : magnitude;
  return reading;
}

IntegerReading read_integer(std::string_view text) noexcept {
  std::size_t i = 0;
  std::size_t underscores = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  unsigned radix = 10;
  if (i + 1 < text.size() && (text[i] == '2' || text[i] == '8') && text[i + 1] == '#') {
    radix = text[i] == '2' ? 2 : 8;
    i += 2;
  } else if (i < text.size() && text[i] == '#') {
    radix = 16;
    i += 1;
  }
  const std::size_t end = digit_run(text, i, radix, underscores);
  if (end == i) return {};

  // The magnitude may reach 2^63 for a negative value, 2^63 - 1 otherwise.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  bool beyond = false;
  for (std::size_t k = i; k < end; ++k) {
    if (text[k] == '_') continue;
    const unsigned d = digit_value(text[k]);
    if (magnitude > (limit - d) / radix) {
      beyond = true;
      break;
    }
    magnitude = magnitude * radix + d;
  }
  IntegerReading reading{0, end, ending(text, end)};
  if (beyond) {
    reading.status = ReadStatus::out_of_range;
    reading.value = negative ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max();
    return reading;
  }
  reading.value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return reading;
}

std::string_view read_status_text(ReadStatus status) noexcept {
  switch (status) {
    case ReadStatus::ok:
      return "a number";
    case ReadStatus::trailing_text:
      return "text after the number";
    case ReadStatus::invalid:
      return "not a number";
    case ReadStatus::out_of_range:
      return "out of range";
  }
  return "not a number";
}

}  // namespace varno
