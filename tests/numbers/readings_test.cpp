// The never-raising readers: the statuses and stops of a table of texts, and the values of many
// texts against std::from_chars.
#include "runtime/numbers/readings.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

using namespace varno;

namespace {

constexpr double k_inf = std::numeric_limits<double>::infinity();

struct RealCase {
  const char* text;
  double value;
  // The number of characters read, counted from 0, unlike the 1-based positions of the raising
  // readers: "4.7k" stops at 3, the index of the k.
  std::size_t stopped;
  ReadStatus status;
};

class RealReadings : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealReadings, GiveTheValueTheStopAndTheStatus) {
  const RealCase& c = GetParam();
  const RealReading r = read_real(c.text);
  EXPECT_EQ(r.status, c.status) << c.text;
  EXPECT_EQ(r.stopped, c.stopped) << c.text;
  // Comparing bits tells -0.0 from 0.0, which == treats as equal.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(c.value))
      << c.text << " read as " << r.value;
}

// An exponent counts only with digits, so "1e+" stops at 1, before the e. A doubled underscore
// ends the number too. Being out of range takes precedence over trailing text: "1e99999999999x"
// reports the range and stops at 13, before the x. Too small a value becomes a zero that keeps its
// sign, but "0e99999" is an exact zero and therefore ok.
INSTANTIATE_TEST_SUITE_P(
    Table, RealReadings,
    ::testing::Values(
        RealCase{"4.7", 4.7, 3, ReadStatus::ok}, RealCase{"-0", -0.0, 2, ReadStatus::ok},
        RealCase{"+12.5e-1", 1.25, 8, ReadStatus::ok}, RealCase{".5", 0.5, 2, ReadStatus::ok},
        RealCase{"5.", 5.0, 2, ReadStatus::ok}, RealCase{"1_000.25", 1000.25, 8, ReadStatus::ok},
        RealCase{"1E3", 1000.0, 3, ReadStatus::ok},
        // What follows the number is reported, not ignored.
        RealCase{"4.7k", 4.7, 3, ReadStatus::trailing_text},
        RealCase{"1e", 1.0, 1, ReadStatus::trailing_text},
        RealCase{"1e+", 1.0, 1, ReadStatus::trailing_text},
        RealCase{"2_", 2.0, 1, ReadStatus::trailing_text},
        RealCase{"3__0", 3.0, 1, ReadStatus::trailing_text},
        RealCase{"7 ", 7.0, 1, ReadStatus::trailing_text},
        // No number at all.
        RealCase{"", 0.0, 0, ReadStatus::invalid}, RealCase{".", 0.0, 0, ReadStatus::invalid},
        RealCase{"-", 0.0, 0, ReadStatus::invalid}, RealCase{"e5", 0.0, 0, ReadStatus::invalid},
        RealCase{" 1", 0.0, 0, ReadStatus::invalid}, RealCase{"inf", 0.0, 0, ReadStatus::invalid},
        RealCase{"nan", 0.0, 0, ReadStatus::invalid}, RealCase{"_1", 0.0, 0, ReadStatus::invalid},
        // Beyond the double range, both ways, both signs.
        RealCase{"1e309", k_inf, 5, ReadStatus::out_of_range},
        RealCase{"-1e309", -k_inf, 6, ReadStatus::out_of_range},
        RealCase{"1e-400", 0.0, 6, ReadStatus::out_of_range},
        RealCase{"-0.0001e-400", -0.0, 12, ReadStatus::out_of_range},
        RealCase{"1e99999999999x", k_inf, 13, ReadStatus::out_of_range},
        RealCase{"0e99999", 0.0, 7, ReadStatus::ok},
        RealCase{"1.7976931348623157e308", 1.7976931348623157e308, 22, ReadStatus::ok},
        RealCase{"4.9406564584124654e-324", 4.9406564584124654e-324, 23, ReadStatus::ok}));

struct IntegerCase {
  const char* text;
  // For a number out of range this is the nearest limit, k_max or k_min; for an invalid text it is
  // 0.
  std::int64_t value;
  std::size_t stopped;
  ReadStatus status;
};

class IntegerReadings : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerReadings, GiveTheValueTheStopAndTheStatus) {
  const IntegerCase& c = GetParam();
  const IntegerReading r = read_integer(c.text);
  EXPECT_EQ(r.status, c.status) << c.text;
  EXPECT_EQ(r.stopped, c.stopped) << c.text;
  EXPECT_EQ(r.value, c.value) << c.text;
}

constexpr std::int64_t k_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t k_min = std::numeric_limits<std::int64_t>::min();

// Digits stop at the first one outside the radix: "2#102" reads 10 in binary, gives 2 and stops at
// 4. A lone # or sign is invalid with a stop of 0, not 1. Overflow still consumes all the digits,
// so "#10000000000000000" stops at 18.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerReadings,
    ::testing::Values(
        IntegerCase{"42", 42, 2, ReadStatus::ok}, IntegerCase{"-42", -42, 3, ReadStatus::ok},
        IntegerCase{"+7", 7, 2, ReadStatus::ok}, IntegerCase{"#3E8", 1000, 4, ReadStatus::ok},
        IntegerCase{"#ff", 255, 3, ReadStatus::ok}, IntegerCase{"2#101", 5, 5, ReadStatus::ok},
        IntegerCase{"8#17", 15, 4, ReadStatus::ok}, IntegerCase{"1_000", 1000, 5, ReadStatus::ok},
        IntegerCase{"9223372036854775807", k_max, 19, ReadStatus::ok},
        IntegerCase{"-9223372036854775808", k_min, 20, ReadStatus::ok},
        IntegerCase{"12ab", 12, 2, ReadStatus::trailing_text},
        IntegerCase{"2#102", 2, 4, ReadStatus::trailing_text},
        IntegerCase{"1.5", 1, 1, ReadStatus::trailing_text},
        IntegerCase{"", 0, 0, ReadStatus::invalid}, IntegerCase{"#", 0, 0, ReadStatus::invalid},
        IntegerCase{"-", 0, 0, ReadStatus::invalid}, IntegerCase{"x1", 0, 0, ReadStatus::invalid},
        IntegerCase{"9223372036854775808", k_max, 19, ReadStatus::out_of_range},
        IntegerCase{"-9223372036854775809", k_min, 20, ReadStatus::out_of_range},
        IntegerCase{"#10000000000000000", k_max, 18, ReadStatus::out_of_range}));

// The text of a double in one of the shapes people write, and std::from_chars's value for it.
TEST(RealReadingsAgainstFromChars, AgreeOnManyValues) {
  // The fixed seed makes each run produce the same sequence, so a failing text can be reproduced.
  std::mt19937_64 random(20270105);
  const std::chars_format formats[] = {std::chars_format::general, std::chars_format::scientific,
                                       std::chars_format::fixed};
  int checked = 0;
  for (int n = 0; n < 60'000; ++n) {
    double x;
    // Random bits can form an infinity or a NaN, which are drawn again.
    do {
      x = std::bit_cast<double>(random());
    } while (!std::isfinite(x));
    // These are the turns of the fixed format. A 53-bit integer divided by a power of two from 2^0
    // to 2^59 keeps the values moderate; arbitrary bit patterns would often print as hundreds of
    // digits or as plain zeros.
    if (n % 3 == 2)
      x = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60));
    char buffer[400];
    const std::chars_format format = formats[n % 3];
    const int precision = static_cast<int>(random() % 20);
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, format, precision);
    if (written.ec != std::errc()) continue;
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    double expected = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    // Rounding to few digits can leave the double range, as when 1.79e308 is written with
    // precision 0 as 2e+308. Such texts have no expected value and are skipped.
    if (r.ec != std::errc()) continue;
    const RealReading reading = read_real(text);
    ASSERT_EQ(reading.status, ReadStatus::ok) << text;
    ASSERT_EQ(reading.stopped, text.size()) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(reading.value), std::bit_cast<std::uint64_t>(expected))
        << text;
    ++checked;
  }
  // Skipped turns are not counted, so this fails if the two skips above leave too few texts
  // compared.
  EXPECT_GT(checked, 50'000);
}

TEST(RealReadings, TakeLongTextsToTheNearestDouble) {
  // A third written with 801 digits: the nearest double to the exact value is that of 1/3.
  std::string text = "0.3" + std::string(800, '3');
  EXPECT_EQ(read_real(text).value, 1.0 / 3.0);
  // This is 10^400 without an exponent, so the range must be judged from the digits alone, and all
  // 401 characters are still consumed.
  text = "1" + std::string(400, '0');
  const RealReading big = read_real(text);
  EXPECT_EQ(big.status, ReadStatus::out_of_range);
  EXPECT_EQ(big.value, k_inf);
  EXPECT_EQ(big.stopped, text.size());
}

// Fixes the exact wording for each of the four statuses used in these tests.
TEST(ReadStatusText, NamesEveryStatus) {
  EXPECT_EQ(read_status_text(ReadStatus::ok), "a number");
  EXPECT_EQ(read_status_text(ReadStatus::trailing_text), "text after the number");
  EXPECT_EQ(read_status_text(ReadStatus::invalid), "not a number");
  EXPECT_EQ(read_status_text(ReadStatus::out_of_range), "out of range");
}

}  // namespace
