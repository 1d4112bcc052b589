// VARNO$REAL.VARNO..DOUBLE on any text, at position 0, 1 or further in.
//
// Input: one byte choosing the position, then the text. Differential: a text that is a plain
// decimal constant once its underscores are dropped ([sign] digits [. digits] [e [sign] digits],
// at least one digit in the mantissa) must read, from position 0 or 1, as strtod reads the text
// without underscores, bit for bit; and it must not raise when it has no underscores at all.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "runtime/numbers/reals.h"

using namespace varno;

namespace {

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?, nothing else.
bool plain_decimal(const std::string& t) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  auto digits = [&] {
    std::size_t start = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    return i - start;
  };
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < n && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t start = i;
    if (digits() == 0) return false;
    // The exponent is a signed 32-bit number: a longer one is an overflow, as the reader says.
    const std::size_t first = t.find_first_not_of('0', start);
    if (first != std::string::npos && first < i &&
        (i - first > 10 || (i - first == 10 && t.compare(first, 10, "2147483647") > 0)))
      return false;
  }
  return i == n;
}

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, 8);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const std::string text(in.rest());
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  // 0 and 1 mostly; otherwise anywhere from before the text to past its end.
  const std::int32_t position = choice < 96 ? 0
                                : choice < 192
                                    ? 1
                                    : static_cast<std::int32_t>(choice % (length + 4)) - 1;
  double value = 0;
  fuzz::Result r = fuzz::call([&] {
    OwnedCell cell = fuzz::text_cell(text);
    value = varno::real_varno_double(cell, position);
  });
  if (r.ended && r.message.empty()) fuzz::fail("a failed read without a message");
  if (!r.ended && std::isnan(value)) fuzz::fail("the reader gave NaN");
  if (position > 1) return 0;

  std::string stripped;
  for (char c : text)
    if (c != '_') stripped += c;
  if (!plain_decimal(stripped)) return 0;
  if (r.ended) {
    if (stripped.size() == text.size())
      fuzz::fail("a plain decimal constant raised \"" + r.message + "\"");
    return 0;  // the underscores stood where the reader does not take them
  }
  const double expected = std::strtod(stripped.c_str(), nullptr);
  if (bits(value) != bits(expected)) {
    char seen[64];
    std::snprintf(seen, sizeof seen, "%a, strtod %a", value, expected);
    fuzz::fail(std::string("real reader gave ") + seen);
  }
  return 0;
}
