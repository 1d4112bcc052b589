// A property of every form: its text is the value, rounded to the form's places, or asterisks,
// and a fixed form gives every value the same width. Random integers and reals go through random
// valid forms (a fixed seed), and the texts are read back with the runtime's own number readers.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/numbers/integers.h"
#include "runtime/numbers/reals.h"
#include "tests/forms/forms_fixture.h"

namespace {

using namespace forms_test;

bool all_asterisks(const std::string& text) {
  return !text.empty() && text.find_first_not_of('*') == std::string::npos;
}

// The text without its padding, separators, currency sign and check protection: what a reader
// takes as the number.
std::string number_of(const std::string& text) {
  std::string n;
  for (char c : text)
    if (c != ' ' && c != ',' && c != '_' && c != '$' && c != '*') n += c;
  return n;
}

// A random run of `c`, written out or with a repeat count ("DDD" or "D3"); a lower-case letter
// always with a count (the field reader ends a run at a lower-case letter).
std::string run(std::mt19937_64& random, char c, int count) {
  std::string text;
  if (count >= 2 && (random() % 3 == 0 || (c >= 'a' && c <= 'z'))) {
    text.push_back(c);
    text.append(std::to_string(count));
  } else {
    text.assign(static_cast<std::size_t>(count), c);
  }
  return text;
}

struct IntegerForm {
  std::string text;
  bool is_signed = false;
  bool fixed = true;
  int rounding = 0;    // Z places after the digit letters: the value rounds to 10^rounding
  int truncation = 0;  // T places after them: the value is cut to a multiple of 10^truncation
};

// [M... | S... | $... | *...] [Z...] D... [, D...] [Z... (rounding) | T...[#] | #]
IntegerForm random_integer_form(std::mt19937_64& random) {
  IntegerForm f;
  switch (random() % 7) {
    case 0:
      f.text = run(random, 'M', 1 + static_cast<int>(random() % 4));
      f.is_signed = true;
      break;
    case 1:
      f.text = run(random, 'S', 1 + static_cast<int>(random() % 4));
      f.is_signed = true;
      break;
    case 2:
      f.text = run(random, '$', 1 + static_cast<int>(random() % 4));
      break;
    case 3:
      f.text = run(random, '*', 1 + static_cast<int>(random() % 4));
      break;
    default:
      break;
  }
  if (random() % 3 == 0) f.text += run(random, 'Z', 1 + static_cast<int>(random() % 3));
  const int digits = 1 + static_cast<int>(random() % 8);
  if (digits > 3 && random() % 3 == 0)
    f.text += std::string(static_cast<std::size_t>(digits - 3), 'D') + ",DDD";
  else
    f.text += run(random, 'D', digits);
  switch (random() % 5) {
    case 0:
      f.text += '#';
      f.fixed = false;
      break;
    case 1:
      f.rounding = 1 + static_cast<int>(random() % 3);
      f.text += std::string(static_cast<std::size_t>(f.rounding), 'Z');
      break;
    case 2:
      f.truncation = 1 + static_cast<int>(random() % 3);
      f.text += run(random, 'T', f.truncation);
      if (random() % 3 == 0) {
        f.text += '#';
        f.fixed = false;
      }
      break;
    default:
      break;
  }
  return f;
}

std::int64_t random_integer(std::mt19937_64& random, bool is_signed) {
  const int digits = 1 + static_cast<int>(random() % 19);
  std::uint64_t v = random() % 10;
  for (int i = 1; i < digits; ++i) v = v * 10 + random() % 10;
  auto value = static_cast<std::int64_t>(v % 9'000'000'000'000'000'000u);
  if (is_signed && random() % 2 == 0) value = -value;
  return value;
}

// The magnitude rounded to a multiple of 10^k, a tie toward zero (as the rounding places do), or
// cut to a multiple of 10^t (the truncation places).
std::uint64_t rounded_magnitude(std::uint64_t m, int k, int t) {
  std::uint64_t p = 1;
  for (int i = 0; i < k + t; ++i) p *= 10;
  const std::uint64_t down = m / p * p;
  return t == 0 && m - down > p / 2 ? down + p : down;
}

TEST_F(FormsTest, EveryIntegerTextIsTheValueOrAsterisks) {
  std::mt19937_64 random(20270105);
  for (int i = 0; i < 400; ++i) {
    const IntegerForm f = random_integer_form(random);
    std::size_t width = 0;
    for (int j = 0; j < 8; ++j) {
      const std::int64_t value = random_integer(random, f.is_signed);
      const std::string text = cell_text(value, f.text);
      SCOPED_TRACE(std::to_string(value) + " through \"" + f.text + "\" gives \"" + text + "\"");
      if (j == 0) width = text.size();
      if (f.fixed) {
        EXPECT_EQ(text.size(), width);
      }
      if (all_asterisks(text)) continue;
      const std::string n = number_of(text);
      ASSERT_EQ(n.find_first_not_of("0123456789", n[0] == '-' || n[0] == '+' ? 1 : 0),
                std::string::npos);
      std::int32_t position = 0;
      const std::uint64_t back = varno::integer_varno_cell(Text(n), position);
      const std::uint64_t magnitude = rounded_magnitude(
          value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value),
          f.rounding, f.truncation);
      EXPECT_EQ(back, value < 0 ? 0 - magnitude : magnitude);
    }
  }
}

struct RealForm {
  std::string text;
  bool fixed = true;
  bool scientific = false;
  bool magnitude = false;  // lower case without a sign place: a negative value shows |x|
  int places = 0;          // fraction places
  bool cut = false;        // a scientific form with its T place: the digits are cut, not rounded
};

// Fixed: [M... | S... | *... | $...] (D...[Z...] | Z... | Z...D... | D#) [T] . (D | Z | N)...
// in either case, or with a T for the last fraction place.
// Scientific: [M] (Z | D[Z | T]) . Z...[T] or [S] D[Z | T] . Z...[T] (e | E) (MD# | SD# | MDD).
// Z and T places after a D in the integer part are digit places.
RealForm random_real_form(std::mt19937_64& random) {
  RealForm f;
  const int lead = static_cast<int>(random() % 3);
  f.places = 1 + static_cast<int>(random() % 7);
  if (random() % 3 == 0) {
    f.scientific = true;
    f.fixed = false;
    if (lead < 2) f.text.push_back(lead == 0 ? 'M' : 'S');
    // A Z place leads the mantissa only after an M (a leading Z is refused).
    f.text.push_back(lead == 0 && random() % 2 == 0 ? 'Z' : 'D');
    const int cut = static_cast<int>(random() % 4);  // T in the integer part, the fraction, none
    if (f.text.back() == 'D' && random() % 3 == 0) f.text.push_back('Z');
    if (f.text.back() == 'D' && cut == 0) f.text.push_back('T');
    f.text.push_back('.');
    if (cut == 1) {
      f.text += run(random, 'Z', f.places - 1);
      f.text.push_back('T');
    } else {
      f.text += run(random, 'Z', f.places);
    }
    f.cut = f.text.find('T') != std::string::npos;
    f.text += random() % 2 == 0 ? 'e' : 'E';
    const char* exponents[] = {"MD#", "SD#", "MDDD"};
    f.text += exponents[random() % 3];
    return f;
  }
  // A form in lower case ("d#.d5"): without a sign place it shows a negative value's magnitude.
  const int lower = random() % 4 == 0 ? 32 : 0;
  f.magnitude = lower != 0 && lead == 2;
  auto letter = [&](char c) { return static_cast<char>(c + lower); };
  if (lead == 0) f.text = run(random, letter('M'), 1 + static_cast<int>(random() % 3));
  if (lead == 1) f.text = run(random, letter('S'), 1 + static_cast<int>(random() % 3));
  if (lead == 2 && random() % 3 == 0)  // check protection or a floating currency sign
    f.text = run(random, random() % 2 == 0 ? '*' : '$', 2 + static_cast<int>(random() % 3));
  switch (random() % 3) {
    case 0:
      f.text.push_back(letter('D'));
      f.text.push_back('#');
      f.fixed = false;
      break;
    case 1:
      // Z places lead the integer part only before any sign place; after one they are inner
      // places, which no D may follow.
      if (f.text.empty()) {
        f.text += run(random, letter('Z'), 1 + static_cast<int>(random() % 4));
        f.text += run(random, letter('D'), 1 + static_cast<int>(random() % 6));
      } else {
        f.text += run(random, letter('Z'), 1 + static_cast<int>(random() % 4));
      }
      break;
    default:
      f.text += run(random, letter('D'), 1 + static_cast<int>(random() % 8));
      if (random() % 3 == 0) f.text += run(random, letter('Z'), 1 + static_cast<int>(random() % 3));
      break;
  }
  // One T place at the end of an integer part that has a D (as D: the value still rounds), or as
  // the fraction's last place.
  const int cut = static_cast<int>(random() % 5);
  // (A T after Z places after a D is refused: "T truncate right of Z rounding.")
  const std::size_t last_place = f.text.find_last_of("DdZz");
  const bool after_d = last_place != std::string::npos && (f.text[last_place] | 0x20) == 'd';
  if (cut == 0 && f.fixed && after_d) f.text.push_back(letter('T'));
  f.text += '.';
  const char letters[] = {'D', 'Z', 'N'};
  const char fraction = letters[random() % 3];
  if (cut == 1 && f.places >= 2) {
    f.text += run(random, letter(fraction), f.places - 1);
    f.text.push_back(letter('T'));
  } else {
    f.text += run(random, letter(fraction), f.places);
  }
  if (fraction == 'N') f.fixed = false;  // an N field drops its trailing zeros
  return f;
}

// A value of about 10^-12 .. 10^18 (fixed) or of the whole range of normal doubles (scientific),
// either sign; now and then a zero, a tie of the last place, or a whole number.
double random_real(std::mt19937_64& random, const RealForm& f) {
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  const int exponent =
      f.scientific ? static_cast<int>(random() % 600) - 300 : static_cast<int>(random() % 30) - 12;
  double x = mantissa(random) * std::pow(10.0, exponent);
  switch (random() % 10) {
    case 0:
      x = 0.0;
      break;
    case 1:
      x = std::ldexp(static_cast<double>(random() % 4096), -static_cast<int>(random() % 8));
      break;
    case 2:
      x = std::round(x);
      break;
    default:
      break;
  }
  return random() % 2 == 0 ? -x : x;
}

TEST_F(FormsTest, EveryRealTextIsTheValueOrAsterisks) {
  std::mt19937_64 random(20270106);
  for (int i = 0; i < 400; ++i) {
    const RealForm f = random_real_form(random);
    std::size_t width = 0;
    for (int j = 0; j < 8; ++j) {
      const double x = random_real(random, f);
      const std::string text = double_text(x, f.text);
      char shown[40];
      std::snprintf(shown, sizeof shown, "%.17g", x);
      SCOPED_TRACE(std::string(shown) + " through \"" + f.text + "\" gives \"" + text + "\"");
      if (j == 0) width = text.size();
      if (f.fixed) {
        EXPECT_EQ(text.size(), width);
      }
      if (all_asterisks(text)) continue;
      const std::string n = number_of(text);
      ASSERT_EQ(n.find_first_not_of("+-0123456789.eE"), std::string::npos);
      const double back = varno::real_varno_double(Text(n), 0);
      const double expected = f.magnitude ? std::fabs(x) : x;
      // Half a unit of the last place the form shows, and a little for the scaling's rounding.
      int shown_exponent = 0;
      if (f.scientific) {
        const std::size_t e = n.find_first_of("eE");
        ASSERT_NE(e, std::string::npos);
        shown_exponent = std::stoi(n.substr(e + 1));
      }
      const double unit = std::pow(10.0, shown_exponent - f.places);
      EXPECT_LE(std::fabs(back - expected),
                (f.cut ? unit : unit / 2) * (1 + 1e-9) + std::fabs(x) * 1e-15);
      if (back != 0) {
        EXPECT_EQ(std::signbit(back), std::signbit(expected));
      }
    }
  }
}

}  // namespace
