/*
 * Checks the reader that turns the text of a real constant into a double, mostly by comparing the
 * result's bits with a known or independently computed value. The fixture wraps a text in a cell
 * and calls the reader. One group of tests runs tables of constants, one checks the positions
 * handed back and the digits collected on the way, and one checks the raised errors with their
 * frames. The last group makes random texts from fixed seeds and compares the reader with strtod
 * or from_chars, so a failure there can be repeated. Positions count characters from 1, and a
 * start of 0 also reads from the first character.
 */
#include "runtime/numbers/reals.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/exception_fixture.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace numbers_test {
namespace {

using varno_test::raise_of;
using varno_test::Raised;
using varno_test::row_of;
using RaiseTest = varno_test::ExceptionTest;

std::uint64_t bits(double v) {
  // Comparing bits separates -0.0 from 0.0, which == treats as equal, so rows such as "-0" really
  // check the sign.
  return std::bit_cast<std::uint64_t>(v);
}

std::string hex_bits(double v) {
  // The longest output is 16 hex digits, a space, two parentheses, 24 characters of %.17g such as
  // -1.7976931348623157e+308 and the terminator: 44 bytes in all. Seventeen significant digits are
  // enough to tell any two doubles apart.
  char b[64];
  std::snprintf(b, sizeof b, "%016llx (%.17g)", static_cast<unsigned long long>(bits(v)), v);
  return b;
}

class RealReader : public RaiseTest {
 protected:
  // Goes through the whole public path: sign, base, digits and rounding. A bad text raises out of
  // this call, so callers that expect an error, or want a readable failure, wrap it in raise_of.
  static double read(const std::string& text, std::int32_t position = 0) {
    OwnedCell cell = OwnedCell::adopt(new_cell(text));
    return varno::real_varno_double(cell, position);
  }
  // The double the reader gives, compared bit for bit.
  void expect_reads(const std::string& text, double want) {
    // The tables hold many similar texts, so the trace names the one that failed.
    SCOPED_TRACE("text \"" + text + "\"");
    std::optional<Raised> r;
    double got = 0;
    // raise_of hands back the raised error, if there was one, so a raise is reported with its
    // message and `got` is not compared. The ASSERT returns from this helper only; the caller's
    // loop goes on with its next row.
    r = raise_of([&] { got = read(text); });
    ASSERT_FALSE(r.has_value()) << r->message;
    EXPECT_EQ(bits(got), bits(want)) << hex_bits(got) << " instead of " << hex_bits(want);
  }
};

// Lets a table state a double in C's hexadecimal notation, where no decimal rounding can blur the
// value: 0x1p-1022 is the smallest normal double.
double hex_double(const char* c_text) {
  return std::strtod(c_text, nullptr);
}

// The rows fix the grammar as well as the rounding. Reading stops at the first character that
// cannot continue the constant, so "4.7k" is 4.7 and "0x10" is 0. A base is a single character
// before '#': "2#101" is 5, but "16#FF" is the decimal 16 that ends at '#'. A leading '#' means
// hexadecimal, where E is a digit and P starts the exponent: "#1E2" is 0x1E2 = 482.
TEST_F(RealReader, ConstantsTable) {
  // Values too large for a double give infinity with the text's sign, and values too small give
  // zero; neither raises. That holds up to the limits of a 32-bit exponent, as in "1e2147483647";
  // an exponent one larger is an error.
  const double inf = std::numeric_limits<double>::infinity();
  // The exponent after P is itself hexadecimal and counts powers of two: "#1P10" is 2^16 = 65536.
  // So "#1p-432" is 2^-1074, the smallest subnormal, as 0x432 is 1074. "#1p-433" is exactly half
  // of that, a tie that goes to the even neighbour, zero, while "#3p-434" is three quarters of it
  // and rounds up.
  const struct {
    const char* text;
    // Expected values are bit patterns, short literals or limits. Around 2^64 doubles lie 4096
    // apart, so "#10000000000000801" is 2049 above 2^64, just past the middle, and must become
    // 2^64 + 4096 = 18446744073709555712.
    double value;
  } cases[] = {
      {"100", 100.0},
      {"0.1", std::bit_cast<double>(0x3FB999999999999Aull)},
      {"1e3", 1000.0},
      {"1_000", 1000.0},
      {"1E_1_0", 1.0e10},
      {"-4.7", -4.7},
      {"+4.7", 4.7},
      {"4.7k", 4.7},
      {"0.3", std::bit_cast<double>(0x3FD3333333333333ull)},
      {"3.14159", 3.14159},
      {"8.5e-5", 8.5e-5},
      {".5", 0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"-0", -0.0},
      {"-0.0e7", -0.0},
      {"1234567890123456789", 1.2345678901234568e18},
      {"1e309", inf},
      {"-1e309", -inf},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", inf},
      {"1e-320", 1e-320},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
      {"2.4703282292062327e-324", 0.0},
      {"1e-400", 0.0},
      {"0e5000", 0.0},
      {"0.000e-7", 0.0},
      {"1e2147483647", inf},
      {"1e-2147483648", 0.0},
      {"123456789012345678901234567890e2147483647", inf},  // the exponent sum saturates
      {"0.000000000000000000000000000001e-2147483648", 0.0},
      {"1e+22", 1e22},
      {"9007199254740993", 9007199254740992.0},  // a tie between two doubles, to even
      {"9007199254740993.0000000000000000000000001", 9007199254740994.0},
      {"2#101", 5.0},
      {"8#17", 15.0},
      {"-2#101", -5.0},
      {"2#0", 0.0},
      {"2#101xyz", 5.0},
      {"16#FF", 16.0},
      {"#1.8", 1.5},
      {"#1P10", 65536.0},
      {"#1p-1", 0.5},
      {"#1P_1_0", 65536.0},
      {"#1E2", 482.0},
      {"#.8", 0.5},
      {"#.", 0.0},
      {"-#1.8", -1.5},
      {"#1.0P4", 16.0},
      {"#0.0_01", std::ldexp(1.0, -12)},
      {"#FFFFFFFFFFFFFFFF", 1.8446744073709552e19},
      {"8#1777777777777777777777", 1.8446744073709552e19},
      // A tie at 53 bits that the 17th digit breaks upwards.
      {"#10000000000000801", 18446744073709555712.0},
      {"#1000000000000080", 1152921504606846976.0},
      {"#1P432", inf},
      {"#1p-432", std::numeric_limits<double>::denorm_min()},
      {"#1p-433", 0.0},
      {"#3p-434", std::numeric_limits<double>::denorm_min()},
      {"#1p7FFFFFFF", inf},
      {"#FFp7FFFFFFF", inf},
      {"#1p-80000000", 0.0},
      {"#1.fffffffffffff8p3ff", inf},
      {"#1.fffffffffffff7p3ff", std::numeric_limits<double>::max()},
      {"#0.8p-3fd", hex_double("0x1p-1022")},
      {"5.e3", 5000.0},
      {"1e00001", 10.0},
      {"1.5.3", 1.5},
      {"1..5", 1.0},
      {"0x10", 0.0},
      {"+.", 0.0},
      {"-.5e1", -5.0},
      {"1e+5x", 1e5},
      {"1E-0", 1.0},
      {"1e9999", inf},
      {"1e-9999", 0.0},
      {"-000.000e5", -0.0},
      {"0.0000000000000000000000000000001234", 1.234e-31},
      {"1e0000000001", 10.0},
      {"1.2345678901234567e0000000001", 12.345678901234567},
      {"1.2345678901234567e-0000000001", 0.12345678901234567},
      {"12345678901234567890", 12345678901234567890.0},
      {"1234567890.1234567890 ohm", 1234567890.1234567890},
      {"1.5e300x", 1.5e300},
      {"1.000000000000000000001_5", 1.0},
  };
  for (const auto& c : cases) expect_reads(c.text, c.value);
}

TEST_F(RealReader, ManyDigits) {
  // 30 and 400 significant digits, and a value whose decision lies 700 digits down.
  expect_reads("3.14159265358979323846264338327", 3.14159265358979323846264338327);
  // Every digit after the point is zero, so the length of the text alone must not disturb the
  // value.
  std::string long_one = "1." + std::string(399, '0');
  expect_reads(long_one, 1.0);
  // The midpoint between 1 and the next double decides by a digit far beyond the kept ones,
  // in the fraction and in the integer part.
  const std::string midpoint_digits = "100000000000000011102230246251565404236316680908203125";
  // Neighbouring doubles just above 1 are 2^-52 apart, and the digits above spell 1 + 2^-53, the
  // exact middle. Alone they are a tie and go to 1, whose last bit is even; a nonzero digit
  // anywhere behind them must tip the result to this neighbour.
  const double above_one = std::nextafter(1.0, 2.0);
  const std::string zeros(900, '0');
  expect_reads("1." + midpoint_digits.substr(1), 1.0);
  // The deciding 1 stands 900 zeros behind the midpoint. A reader that cut off the tail without
  // noting that it was nonzero would see a tie and answer 1.0.
  expect_reads("1." + midpoint_digits.substr(1) + zeros + "1", above_one);
  expect_reads("1." + midpoint_digits.substr(1) + zeros + "0", 1.0);
  // The same number written as an integer: 54 midpoint digits, 900 zeros and a 1 make 955 digits,
  // and e-954 puts the point back after the first one.
  expect_reads(midpoint_digits + zeros + "1e-954", above_one);
  // Two more zeros in place of the 1 make 956 digits, so the exponent is -955. The underscore
  // between them must not count as a digit, or the value would be off by a factor of ten.
  expect_reads(midpoint_digits + zeros + "0_0e-955", 1.0);
  // 2^-1074 + 2^-1075 (1.5 subnormal units) exactly is a tie that goes to even (2 units);
  // just below it goes to 1 unit.
  char midpoint[1200];
  // The product needs a long double with a wider exponent range than double, because 2^-1075 lies
  // below the smallest subnormal. Written out, the value has 752 significant digits, so 780
  // decimals print it exactly and the text is a true tie.
  std::snprintf(midpoint, sizeof midpoint, "%.780Le", 3.0L * std::ldexp(1.0L, -1075));
  std::string below = midpoint;
  expect_reads(below, 2 * std::numeric_limits<double>::denorm_min());
#if !defined(_WIN32)  // MinGW-w64's strtod misreads this text as the smallest normal double
  EXPECT_EQ(std::strtod(below.c_str(), nullptr), 2 * std::numeric_limits<double>::denorm_min());
#endif
  // To get just below the tie, the exponent is set aside, the trailing zeros are dropped, the last
  // digit is lowered by one and sixty nines follow. The zeros must go first: lowering a '0' would
  // give a character that is no digit.
  const std::size_t e = below.find('e');
  std::string just_below = below.substr(0, e);
  while (just_below.back() == '0') just_below.pop_back();
  just_below.back() -= 1;
  // The nines bring the value back to within a tiny fraction of the tie without reaching it, so
  // only a reader that takes account of digits this far down rounds to one unit instead of two.
  just_below += std::string(60, '9') + below.substr(e);
  expect_reads(just_below, std::numeric_limits<double>::denorm_min());
}

// In "R=-2.5 ohm" the minus is character 3 and the constant fills characters 3 to 6, so the
// position handed back is 7, the space.
TEST_F(RealReader, StartPositionAndTrailingText) {
  OwnedCell text = OwnedCell::adopt(new_cell("R=-2.5 ohm"));
  EXPECT_EQ(varno::real_varno_double(text, 3), -2.5);
  std::int32_t position = 3;
  std::int32_t sign = 0;
  // The binary form hands the sign back apart from the number, which holds the magnitude only. The
  // caller has to apply the sign itself after rounding, as nearest_double gives 2.5 here and not
  // -2.5.
  varno::BinaryNumber n = varno::real_varno_binary_double(text, position, sign);
  EXPECT_EQ(position, 7);
  EXPECT_EQ(sign, -1);
  EXPECT_EQ(varno::nearest_double(n), 2.5);
}

// The entry's second form hands back where the constant ended, on the one-pass path for plain
// decimals and on the steps' path alike; a caller can tell which characters were not read.
TEST_F(RealReader, HandsBackThePositionAfterTheConstant) {
  // `next` is the position of the first character not read, or one past the end when the whole
  // text was read: "4700" gives 5 and "4.7k" gives 4, the k. It is right for results of zero and
  // infinity too, so "1e-400" gives 7.
  const struct {
    const char* text;
    double value;
    std::int32_t next;
  } cases[] = {
      {"4700", 4700.0, 5},
      {"4k7", 4.0, 2},
      {"4.7k", 4.7, 4},
      {"100n", 100.0, 4},
      {"-4700", -4700.0, 6},
      {"+1.5e3x", 1500.0, 7},
      {"0x3E8", 0.0, 2},
      {"1e-400", 0.0, 7},
      {"1e309", std::numeric_limits<double>::infinity(), 6},
      {"1_000 ohm", 1000.0, 6},
      {"12345678901234567890.5Q", 12345678901234567890.5, 23},
      {"#3E8", 1000.0, 5},
      {"#1P10;", 65536.0, 6},
      {"#3E8.8x", 1000.5, 7},
      {"2#1", 1.0, 4},
      {"8#17+", 15.0, 5},
      {"16#FF", 16.0, 3},
      {".", 0.0, 2},
      {"5.", 5.0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OwnedCell text = OwnedCell::adopt(new_cell(c.text));
    // No text can end at -7, so a reader that leaves `next` unset is caught.
    std::int32_t next = -7;
    EXPECT_EQ(bits(varno::real_varno_double(text, 0, next)), bits(c.value));
    EXPECT_EQ(next, c.next);
  }
  // From a start position the count is still from the text's first character.
  OwnedCell text = OwnedCell::adopt(new_cell("R=2.5 ohm"));
  // The constant in "R=2.5 ohm" fills characters 3 to 5, so 6 is expected and not 4, which would
  // be the count from the start position.
  std::int32_t next = 0;
  EXPECT_EQ(varno::real_varno_double(text, 3, next), 2.5);
  EXPECT_EQ(next, 6);
}

// The value of the collected parts is the digits, read as an integer, times ten to the exponent.
// "0.000123" becomes 123 with -6. Leading zeros are left out and trailing ones kept, so
// "000_120.5_0x" becomes 12050 with -2, which is 120.50, and stops at character 12, the x.
TEST_F(RealReader, DecimalStepsCollectTheDigits) {
  const struct {
    const char* text;
    std::int32_t count;
    const char* digits;
    std::int32_t exponent;
    std::int32_t position_out;
  } cases[] = {
      {"0.000123", 3, "123", -6, 9},
      {"0.000", 0, "", 0, 6},
      {"000_120.5_0x", 5, "12050", -2, 12},
      {"12e-3", 2, "12", -3, 6},
      {"1E_1_0", 1, "1", 10, 7},
      {"._5", 1, "5", -1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OwnedCell text = OwnedCell::adopt(new_cell(c.text));
    varno::DecimalDigits d;
    // This step takes its start by reference and moves it past what it has read, so it needs a
    // fresh 1 for every row.
    std::int32_t position = 1;
    varno::real_varno_decimal_double(text, position, d);
    EXPECT_EQ(d.count, c.count);
    // The string is built from the count, so the test does not depend on a terminator behind the
    // digits.
    EXPECT_EQ(std::string(d.digits, static_cast<std::size_t>(d.count)), c.digits);
    EXPECT_EQ(d.exponent, c.exponent);
    EXPECT_EQ(position, c.position_out);
    EXPECT_FALSE(d.dropped_nonzero);
  }
  // Beyond the kept digits, the integer part only shifts the exponent, the fraction is noted.
  std::string long_text(1, '1');
  // The integer part is a 1 and 900 zeros, and the fraction ends in the only other nonzero digit,
  // so nothing but the note of a nonzero tail can tell this text from a plain power of ten.
  long_text.append(900, '0').append(".0001");
  OwnedCell text = OwnedCell::adopt(new_cell(long_text));
  varno::DecimalDigits d;
  std::int32_t position = 1;
  varno::real_varno_decimal_double(text, position, d);
  EXPECT_EQ(d.count, 905);
  EXPECT_EQ(d.exponent, 101);
  EXPECT_TRUE(d.dropped_nonzero);
  // The text has 901 + 1 + 4 = 906 characters. All of them are passed over, whether their digits
  // are kept or not, so the position is 907.
  EXPECT_EQ(position, 907);
}

// Each row fixes the message, the raising procedure with its line, the kind and the subject. An
// exponent letter with no number behind it is an error, unlike other trailing text: "4.7k" reads
// as 4.7, but "4.7e_x" raises. The exponent has to fit a signed 32-bit integer, so "1e2147483648"
// overflows while one less gives infinity. Only one sign is taken, so "+-1" has no lead digit.
TEST_F(RealReader, Errors) {
  const struct {
    const char* text;
    const char* message;
    std::int32_t line;
    const char* procedure;
    bool fault;
    bool subject;
  } cases[] = {
      {"2#", "ERROR:  No digits in an integer constant.", 45, "VARNO$INTEGER.BINARY..CELL", false,
       false},
      {"2#"
       "11111111111111111111111111111111111111111111111111111111111111111",
       "ERROR:  A binary constant is too big.", 38, "VARNO$INTEGER.BINARY..CELL", false, false},
      {"8#_", "ERROR:  Trailing underscore on an integer constant.", 34,
       "VARNO$INTEGER.OCTAL..CELL", false, false},
      {"3#1", "ERROR:  Radiax must be 2 or 8.", 34, "VARNO$REAL.VARNO.BINARY..DOUBLE", false, true},
      {"-##", "ERROR:  Radiax must be 2 or 8.", 34, "VARNO$REAL.VARNO.BINARY..DOUBLE", false, true},
      {".#", "ERROR:  Radiax must be 2 or 8.", 34, "VARNO$REAL.VARNO.BINARY..DOUBLE", false, true},
      {"1e+", "FAULT:  Missing decimal number.", 37, "VARNO$SIGNED.DECIMAL", true, true},
      {"#", "ERROR:  Missing lead digit in a real constant.", 20, "VARNO$HEXADECIMAL.MANTISSA",
       false, false},
      {"#x", "ERROR:  Missing lead digit in a real constant.", 20, "VARNO$HEXADECIMAL.MANTISSA",
       false, false},
      {"x1", "ERROR:  Missing lead digit in a real constant.", 21, "VARNO$DECIMAL.MANTISSA", false,
       false},
      {"", "ERROR:  Missing lead digit in a real constant.", 21, "VARNO$DECIMAL.MANTISSA", false,
       false},
      {"-", "ERROR:  Missing lead digit in a real constant.", 21, "VARNO$DECIMAL.MANTISSA", false,
       false},
      {"+-1", "ERROR:  Missing lead digit in a real constant.", 21, "VARNO$DECIMAL.MANTISSA", false,
       false},
      {"_1", "ERROR:  Missing lead digit in a real constant.", 21, "VARNO$DECIMAL.MANTISSA", false,
       false},
      {"1e", "FAULT:  Missing decimal number.", 37, "VARNO$SIGNED.DECIMAL", true, true},
      {"4.7e_x", "FAULT:  Missing decimal number.", 37, "VARNO$SIGNED.DECIMAL", true, true},
      {"1e5_", "ERROR:  Trailing underscore on a constant.", 52, "VARNO$SIGNED.DECIMAL", false,
       true},
      {"1e2147483648", "ERROR:  Signed integer overflow.", 40, "VARNO$SIGNED.DECIMAL", false, true},
      {"1e99999999999999", "ERROR:  Signed integer overflow.", 40, "VARNO$SIGNED.DECIMAL", false,
       true},
      {"1.000000000000000000001e", "FAULT:  Missing decimal number.", 37, "VARNO$SIGNED.DECIMAL",
       true, true},
      {"#1p", "FAULT:  Missing hexadecimal number.", 28, "VARNO$SIGNED.HEXADECIMAL", true, true},
      {"#1p100000000", "ERROR:  Signed integer overflow.", 31, "VARNO$SIGNED.HEXADECIMAL", false,
       false},
      {"#1p1_", "ERROR:  Trailing underscore on a constant.", 43, "VARNO$SIGNED.HEXADECIMAL", false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Raised> r = raise_of([&] { read(c.text); });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->message, c.message);
    // The identity is looked up from the expected message, so the raise must use that very row of
    // the message table and not merely the same words.
    EXPECT_EQ(r->identity, program_message(row_of(program_message, k_program_rows, c.message)));
    EXPECT_EQ(r->line, c.line);
    EXPECT_EQ(r->procedure, c.procedure);
    EXPECT_EQ(r->kind, c.fault ? 1u : 0u);
    // The subject is the full text of the constant in some raises and empty in others; the empty
    // case is checked as well.
    EXPECT_EQ(r->subject, c.subject ? c.text : "");
  }
  // The steps and readers in between stand on the stack at the raise, each in its own frame.
  const struct {
    const char* text;
    std::vector<std::string> frames;
  } stacks[] = {
      {"1e",
       {"VARNO$SIGNED.DECIMAL", "VARNO$REAL.VARNO.DECIMAL..DOUBLE",
        "VARNO$REAL.VARNO.BINARY..DOUBLE", "VARNO$REAL.VARNO..DOUBLE"}},
      {"x",
       {"VARNO$DECIMAL.MANTISSA", "VARNO$REAL.VARNO.DECIMAL..DOUBLE",
        "VARNO$REAL.VARNO.BINARY..DOUBLE", "VARNO$REAL.VARNO..DOUBLE"}},
      {"#1.8p",
       {"VARNO$SIGNED.HEXADECIMAL", "VARNO$REAL.VARNO.HEXADECIMAL..DOUBLE",
        "VARNO$REAL.VARNO.BINARY..DOUBLE", "VARNO$REAL.VARNO..DOUBLE"}},
      {"-8#9",
       {"VARNO$INTEGER.OCTAL..CELL", "VARNO$INTEGER.VARNO..CELL", "VARNO$REAL.VARNO.BINARY..DOUBLE",
        "VARNO$REAL.VARNO..DOUBLE"}},
  };
  for (const auto& c : stacks) {
    SCOPED_TRACE(c.text);
    std::optional<Raised> r = raise_of([&] { read(c.text); });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->frames, c.frames);
  }

  // A raising step hands back nothing: the caller's position stays.
  OwnedCell text = OwnedCell::adopt(new_cell("1e"));
  // The digit 1 has been read by the time the missing exponent raises, so a position updated along
  // the way would show here as a value above 1.
  std::int32_t position = 1;
  // 7 is no sign, so any write to it before the raise is noticed.
  std::int32_t sign = 7;
  ASSERT_TRUE(raise_of([&] { varno::real_varno_binary_double(text, position, sign); }));
  EXPECT_EQ(position, 1);
  EXPECT_EQ(sign, 7);
}

// Differential tests against the C library ------------------------------------------------------

// Inserts underscores after some digits of `digits` (never before the first).
std::string with_underscores(const std::string& digits, std::mt19937_64& rng) {
  std::string out;
  for (char ch : digits) {
    out += ch;
    // About one digit in five gets one or two underscores, the last digit included. The reader
    // must therefore accept runs of them and a trailing one in the digits before and after the
    // point, although it refuses a trailing one in an exponent.
    if (rng() % 5 == 0) out.append(1 + rng() % 2, '_');
  }
  return out;
}

// Leading zeros can occur, and a count of 0 gives an empty string, which callers must handle.
std::string random_digits(std::size_t n, std::mt19937_64& rng) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

TEST_F(RealReader, AgreesWithStrtodOnRandomDecimalTexts) {
  // A fixed seed and plain remainders instead of library distributions give the same texts with
  // every standard library.
  std::mt19937_64 rng(20240501);
  int checked = 0;
  for (int k = 0; k < 200000; ++k) {
    // Digit counts weighted to the short, with some long and some very long ones.
    const std::uint64_t pick = rng() % 100;
    // Of 100 picks, 70 give up to 19 integer digits, 27 up to 59 and 3 up to 1199. The same pick
    // then bounds the fraction, so the very long fractions come with the upper ten picks.
    const std::size_t int_digits = pick < 70 ? rng() % 20 : pick < 97 ? rng() % 60 : rng() % 1200;
    const std::size_t frac_digits = rng() % 3 == 0 ? 0 : rng() % (pick < 90 ? 20 : 900);
    std::string integer = random_digits(int_digits, rng);
    std::string fraction = random_digits(frac_digits, rng);
    // With no digits on either side strtod would find no number, so there would be nothing to
    // compare with.
    if (integer.empty() && fraction.empty()) integer.push_back('0');
    if (rng() % 8 == 0) integer = std::string(rng() % 30, '0') + integer;
    if (rng() % 8 == 0) fraction = std::string(rng() % 30, '0') + fraction;
    const bool point = !fraction.empty() || rng() % 4 == 0;
    std::string exponent;
    if (rng() % 3 != 0) {
      const int range = rng() % 4 == 0 ? 700 : 40;
      // The remainder is turned into an int before the subtraction; in unsigned arithmetic the
      // negative exponents would wrap. A range of 40 gives -40 to 40, and one of 700 goes well
      // past both ends of what a double holds.
      exponent = std::to_string(static_cast<int>(rng() % (2 * range + 1)) - range);
    }
    const bool negative = rng() % 4 == 0;

    // `plain` and `text` stand for the same number. `plain` is what strtod understands, without
    // underscores and with a 0 before a bare point; `text` keeps the freer spelling. With no
    // integer digits and the fraction 25 they could be "0.25" and ".2_5".
    std::string plain;
    if (negative) plain += '-';
    plain.append(integer.empty() ? std::string("0") : integer);
    if (point) plain.append(".").append(fraction);
    if (!exponent.empty()) plain.append("e").append(exponent);

    std::string text;
    if (negative) text += '-';
    if (!integer.empty()) text.append(with_underscores(integer, rng));
    if (point) text.append(".").append(fraction.empty() ? "" : with_underscores(fraction, rng));
    // The exponent goes in without underscores because one at its end would raise.
    if (!exponent.empty()) text.append(rng() % 2 ? "E" : "e").append(exponent);

    const double want = std::strtod(plain.c_str(), nullptr);
    const double got = read(text);
    ASSERT_EQ(bits(got), bits(want))
        << text << " vs " << plain << ": " << hex_bits(got) << " instead of " << hex_bits(want);
    // The steps on their own give the same for every text, plain ones included.
    OwnedCell cell = OwnedCell::adopt(new_cell(plain));
    std::int32_t position = 1;
    std::int32_t sign = 1;
    const double by_steps =
        varno::nearest_double(varno::real_varno_binary_double(cell, position, sign));
    // The sign is put back by negating, which also turns 0.0 into -0.0, as the bit comparison
    // needs for texts such as "-0".
    ASSERT_EQ(bits(sign < 0 ? -by_steps : by_steps), bits(want)) << plain;
    ++checked;
  }
  EXPECT_EQ(checked, 200000);
}

TEST_F(RealReader, AgreesWithStrtodNearMidpoints) {
  // Exact midpoints between neighbouring doubles, and texts just above and below them.
  std::mt19937_64 rng(77);
  char buffer[1200];
  for (int k = 0; k < 4000; ++k) {
    double d;
    // The mask clears the sign and the lowest exponent bit. The exponent field can then be at most
    // 0x7FE, so infinities and NaNs, which need 0x7FF, do not come up, while subnormals can.
    do d = std::bit_cast<double>(rng() & 0x7FEFFFFFFFFFFFFFull);
    while (!std::isfinite(d));
    // The midpoint of two neighbouring doubles needs one bit more than a double has, so it is
    // computed in long double; in double it would round to one of the two.
    const long double mid = (static_cast<long double>(d) + std::nextafter(d, HUGE_VAL)) / 2;
    // The longest midpoints, near the smallest normal double, have 768 significant digits, so 800
    // decimals print each of them without rounding.
    std::snprintf(buffer, sizeof buffer, "%.800Le", mid);
    std::string exact = buffer;
    const std::size_t e = exact.find('e');
    std::string mantissa = exact.substr(0, e);
    const std::string tail = exact.substr(e);
    while (mantissa.back() == '0') mantissa.pop_back();
    const std::string above = mantissa + "0000000000000000000001" + tail;
    // With the trailing zeros gone the last digit is not zero, so it can be lowered without a
    // borrow.
    std::string below = mantissa;
    below.back() -= 1;  // the last digit of an exact midpoint is 5
    below += "999999999999" + tail;
    // The first and last texts are the same number with and without its trailing zeros and must
    // round alike.
    for (const std::string& text : {exact, above, below, mantissa + tail}) {
      const double want = std::strtod(text.c_str(), nullptr);
      const double got = read(text);
      ASSERT_EQ(bits(got), bits(want))
          << text << ": " << hex_bits(got) << " instead of " << hex_bits(want);
    }
  }
}

// The reference here is std::from_chars: this machine's strtod misrounds some hexadecimal
// subnormals (0x3d1f5dec75dfc3p-1076 gives 0x0.f47d77b1d77fp-1022 instead of ...77f1p-1022).
TEST_F(RealReader, AgreesWithFromCharsOnRandomHexadecimalTexts) {
  std::mt19937_64 rng(4242);
  const char* hex = "0123456789abcdef";
  for (int k = 0; k < 50000; ++k) {
    std::string integer, fraction;
    // `n` is drawn once, in the loop's initialiser. Up to 23 digits on each side are far more bits
    // than a double keeps, so rounding is exercised often.
    for (std::size_t i = 0, n = rng() % 24; i < n; ++i) integer += hex[rng() % 16];
    for (std::size_t i = 0, n = rng() % 24; i < n; ++i) fraction += hex[rng() % 16];
    if (integer.empty()) integer.push_back('0');
    // Exponents run from -1200 to 1199, beyond both ends of the double range.
    const int exponent = static_cast<int>(rng() % 2400) - 1200;
    char exp_text[16];
    // The reader takes the exponent in hexadecimal with its sign in front, so -26 is written as
    // "-1a"; the magnitude is printed because %x has no sign.
    std::snprintf(exp_text, sizeof exp_text, "%s%x", exponent < 0 ? "-" : "",
                  static_cast<unsigned>(std::abs(exponent)));
    const std::string text = "#" + integer + "." + fraction + "p" + exp_text;
    // from_chars wants the digits without a 0x prefix and the exponent in decimal, so the same -26
    // is "-26" here.
    const std::string c_text = integer + "." + fraction + "p" + std::to_string(exponent);
    double want = 0;
    // When the value is out of range from_chars leaves `want` unchanged and does not say which end
    // was passed, so strtod supplies the infinity or the zero.
    if (std::from_chars(c_text.data(), c_text.data() + c_text.size(), want, std::chars_format::hex)
            .ec == std::errc::result_out_of_range)
      want = std::strtod(("0x" + c_text).c_str(), nullptr);  // infinity or zero
    const double got = read(text);
    ASSERT_EQ(bits(got), bits(want))
        << text << ": " << hex_bits(got) << " instead of " << hex_bits(want);
  }
}

}  // namespace
}  // namespace numbers_test
