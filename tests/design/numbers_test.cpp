// Numbers through the runtime's forms: the exact expansion, its rounding, the SI and JSON texts.
#include "designer/core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/support/class_tables.h"

using namespace varno;

namespace {

using design_numbers::Decimal;

// The next of a fixed sequence of 64-bit patterns (xorshift): the same doubles on every run.
std::uint64_t next_pattern(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

TEST(ExactDecimal, IsTheDoublesWholeExpansion) {
  const Decimal tenth = design_numbers::exact_decimal(0.1);
  EXPECT_EQ(tenth.digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(tenth.exponent, 0);
  const Decimal big = design_numbers::exact_decimal(4700);
  EXPECT_EQ(big.digits, "47");
  EXPECT_EQ(big.exponent, 4);
  const Decimal small = design_numbers::exact_decimal(-std::ldexp(1.0, -30));
  EXPECT_EQ(small.digits, "931322574615478515625");
  EXPECT_EQ(small.exponent, -9);
  EXPECT_TRUE(small.negative);
  EXPECT_EQ(design_numbers::exact_decimal(0.0).digits, "");
  // The least normal double: 1022 + 52 fraction digits, 715 of them significant.
  const Decimal least = design_numbers::exact_decimal(std::numeric_limits<double>::min());
  EXPECT_EQ(least.digits.size(), 715u);
  EXPECT_EQ(least.exponent, -307);
  EXPECT_EQ(least.digits.substr(0, 10), "2225073858");
  // Subnormals, which the forms print as 0 in a fixed form (and no design has), are 0.
  EXPECT_EQ(design_numbers::exact_decimal(std::numeric_limits<double>::denorm_min()).digits, "");
}

TEST(Rounded, GoesToTheNearestAndTiesToEven) {
  const struct {
    const char* digits;
    int exponent;
    int places;
    const char* rounded;
    int rounded_exponent;
  } cases[] = {
      {"125", 0, 2, "12", 0},                             // a tie: to even
      {"135", 0, 2, "14", 0},                             // a tie: to even, upward
      {"1251", 0, 2, "13", 0},                            // past the tie
      {"1249", 0, 2, "12", 0}, {"9995", 3, 3, "100", 4},  // the carry raises the exponent
      {"47", 4, 4, "4700", 4},                            // zeros added
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    const Decimal r = design_numbers::rounded(Decimal{c.digits, c.exponent, false}, c.places);
    EXPECT_EQ(r.digits, c.rounded);
    EXPECT_EQ(r.exponent, c.rounded_exponent);
  }
}

TEST(SiText, PicksThePrefixAfterRounding) {
  const struct {
    double x;
    int places;
    const char* unit;
    bool utf8;
    const char* text;
  } cases[] = {
      {4700, 4, "\u03a9", true, "4.700 k\u03a9"},
      {4700, 4, "ohm", false, "4.700 kohm"},
      {1.5915494309189535e-8, 4, "F", true, "15.92 nF"},
      {4.7e-4, 4, "s", false, "470.0 us"},
      {4.7e-4, 4, "s", true, "470.0 \u00b5s"},
      {999.96, 4, "Hz", false, "1.000 kHz"},  // rounding carries into the next prefix
      {999.94, 4, "Hz", false, "999.9 Hz"},
      {470, 1, "Hz", false, "500 Hz"},  // fewer digits than the integer part
      {1e-18, 4, "Hz", false, "1.000 aHz"},
      {1.5916e-21, 4, "Hz", false, "1.592e-21 Hz"},  // beyond the prefixes
      {1e21, 2, "Hz", false, "1.0e21 Hz"},
      {0.1, 17, "F", false, "100.00000000000001 mF"},
      {-2.5e3, 3, "Hz", false, "-2.50 kHz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(design_numbers::si_text(c.x, c.places, c.unit, c.utf8), c.text);
  }
}

// The digits printf's correctly rounded "%.*e" gives, for many doubles and every count.
TEST(SiText, HasTheDigitsOfTheCorrectlyRoundedExpansion) {
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  for (int i = 0; i < 2000; ++i) {
    next_pattern(state);
    const double x = std::ldexp(1.0 + static_cast<double>(state >> 12) / 4503599627370496.0,
                                static_cast<int>(state % 119) - 59);
    const int places = 1 + static_cast<int>((state >> 8) % 17);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*e", places - 1, x);
    std::string want;
    for (const char* p = buffer; *p != 'e'; ++p)
      if (*p != '.') want += *p;
    std::string got;
    const std::string text = design_numbers::si_text(x, places, "Hz", false);
    for (char c : text.substr(0, text.find(' ')))
      if (c >= '0' && c <= '9') got += c;
    // A mantissa of 100 with one place shows its zeros: "100 Hz" for 1e2 to one digit.
    got.erase(places < static_cast<int>(got.size()) &&
                      got.find_first_not_of('0', places) == std::string::npos
                  ? places
                  : got.size());
    EXPECT_EQ(got, want) << x << " to " << places << ": " << text;
  }
}

TEST(SignificantText, FixedInItsRangeScientificOutside) {
  EXPECT_EQ(design_numbers::significant_text(-3.0102999566398120, 4), "-3.010");
  EXPECT_EQ(design_numbers::significant_text(-0.0936664, 4), "-0.09367");
  EXPECT_EQ(design_numbers::significant_text(-1.1e-5, 4), "-1.100e-5");
  EXPECT_EQ(design_numbers::significant_text(0.000123456, 3), "0.000123");
  EXPECT_EQ(design_numbers::significant_text(1234567, 4), "1.235e6");
  EXPECT_EQ(design_numbers::significant_text(123456, 4), "123500");
  EXPECT_EQ(design_numbers::significant_text(0, 4), "0.000");
  EXPECT_EQ(design_numbers::significant_text(45, 1), "40");  // a tie: to the even 4
  EXPECT_EQ(design_numbers::significant_text(0.25, 1), "0.2");
}

TEST(FixedText, RoundsToThePlacesAndDropsTrailingZeros) {
  EXPECT_EQ(design_numbers::fixed_text(120.0, 2), "120");
  EXPECT_EQ(design_numbers::fixed_text(35.5, 2), "35.5");
  EXPECT_EQ(design_numbers::fixed_text(35.456, 2), "35.46");
  EXPECT_EQ(design_numbers::fixed_text(-0.25, 2), "-0.25");
  EXPECT_EQ(design_numbers::fixed_text(0.004, 2), "0");
  EXPECT_EQ(design_numbers::fixed_text(0.006, 2), "0.01");
  EXPECT_EQ(design_numbers::fixed_text(-0.004, 2), "0");
  EXPECT_EQ(design_numbers::fixed_text(9.999, 2), "10");
  EXPECT_EQ(design_numbers::fixed_text(0.0, 2), "0");
}

// Against printf's exact rounding, where the rounding is nearest a tie and where it is not: the
// plot's coordinates (0 to 720 pixels with 2 places), ties and their neighbours, all places.
TEST(FixedText, IsPrintfsRoundingWithoutTrailingZeros) {
  std::mt19937_64 random(2718);
  std::uniform_real_distribution<double> pixels(-20.0, 740.0);
  auto expected = [](double x, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, x);
    std::string t = text;
    if (t.find('.') != std::string::npos) {
      t.erase(t.find_last_not_of('0') + 1);
      if (t.back() == '.') t.pop_back();
    }
    return t == "-0" ? "0" : t;
  };
  for (int i = 0; i < 200000; ++i) {
    const int places = i % 9;
    double x = pixels(random);
    if (i % 3 == 0) x = (std::floor(x * 100.0) + 0.5) / 100.0;  // at or next to a tie
    if (i % 5 == 0) x = std::nextafter(x, i % 2 == 0 ? 0.0 : 1e9);
    if (i % 7 == 0) x = std::ldexp(static_cast<double>(random() % 4096), -(i % 11));  // exact ties
    if (i % 13 == 0) x *= 1e6;
    ASSERT_EQ(design_numbers::fixed_text(x, places), expected(x, places)) << x << " " << places;
  }
}

TEST(JsonNumber, IsTheShortestTextThatReadsBack) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {4700, "4700"},
      {1e-7, "1e-7"},
      {0.1, "0.1"},
      {338.6275384933919, "338.6275384933919"},
      {1.5e21, "1.5e+21"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {0.000001, "0.000001"},
      {-0.0000001, "-1e-7"},
      {0.0, "0"},
      {-0.0, "0"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(design_numbers::json_number(c.x), c.text) << c.text;
  EXPECT_EQ(design_numbers::json_number(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(design_numbers::json_number(std::nan("")), "null");
}

// Over many doubles: the text reads back (strtod too) and no shorter one would.
TEST(JsonNumber, RoundTripsAndIsShortest) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 3000; ++i) {
    next_pattern(state);
    double x;
    std::uint64_t bits = (state & 0x800FFFFFFFFFFFFFu) | ((0x300u + (state >> 53) % 0x200u) << 52);
    std::memcpy(&x, &bits, sizeof x);
    const std::string text = design_numbers::json_number(x);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
    // The shortest correctly rounded "%.*e" that reads back has as many digits.
    int shortest = 17;
    for (int p = 1; p <= 17; ++p) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.*e", p - 1, x);
      if (std::strtod(buffer, nullptr) == x) {
        shortest = p;
        break;
      }
    }
    std::string digits;
    for (char c : text.substr(0, text.find('e')))
      if (c >= '0' && c <= '9') digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    EXPECT_EQ(static_cast<int>(digits.size()), shortest) << text;
  }
}

TEST(IntegerText, ComesFromTheForm) {
  EXPECT_EQ(design_numbers::integer_text(0), "0");
  EXPECT_EQ(design_numbers::integer_text(-70), "-70");
  EXPECT_EQ(design_numbers::integer_text(1234567), "1234567");
}

}  // namespace
