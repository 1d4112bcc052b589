// Real formatting: the worked tables, the default forms and their bounds, the errors, and the
// choices for values the forms leave open.
#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "runtime/forms/internal/form_text.h"
#include "tests/forms/forms_fixture.h"
#include "tests/support/case_names.h"

using namespace varno;

namespace {

using namespace forms_test;

// One row of a worked table: a value, the form it goes through and the exact text expected.
// Padding blanks and asterisks are part of that text, so a row fails when the digits are right but
// the width is not.
struct RealCase {
  double x;
  // An empty string here is a form in its own right: the formatter then picks a fixed or a
  // scientific form by the magnitude of the value.
  const char* form;
  const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RealCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const RealCase& c, std::ostream* os) {
  char shown[64];
  // Seventeen significant digits tell any two finite doubles apart, so neighbours such as
  // 99999.99999 and 99999.999995 stay distinct in a failure report. The longest such text has 24
  // characters, well within the buffer.
  std::snprintf(shown, sizeof shown, "%.17g", c.x);
  *os << shown << " through \"" << c.form << "\" gives \"" << c.text << "\"";
}

// TEST_P needs a fixture that also carries the parameter interface. The tables of RealCase rows
// below are separate instantiations of this one fixture, so a new table needs no new test body.
class RealForms : public FormsTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealForms, PrintTheWorkedResults) {
  const RealCase& c = GetParam();
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.17g", c.x);
  EXPECT_EQ(double_text(c.x, c.form), c.text) << shown << " through \"" << c.form << "\"";
}

// The program's form and the empty form, side by side.
INSTANTIATE_TEST_SUITE_P(
    ProgramAndDefaultForms, RealForms,
    ::testing::Values(
        RealCase{159.15494309189535, "d#.d5", "159.15494"},
        RealCase{159.15494309189535, "", "159.15494"}, RealCase{1000.0, "d#.d5", "1000.0    "},
        RealCase{1000.0, "", "1000.0"}, RealCase{0.0, "d#.d5", "0.0    "}, RealCase{0.0, "", "0.0"},
        RealCase{-0.0, "d#.d5", "0.0    "}, RealCase{-0.0, "", "0.0"},
        RealCase{1e-06, "d#.d5", "0.0    "}, RealCase{1e-06, "", " 1.00000e-6"},
        RealCase{1.5e12, "d#.d5", "1500000000000.0    "}, RealCase{1.5e12, "", " 1.50000e12"},
        RealCase{1.0, "d#.d5", "1.0    "}, RealCase{1.0, "", "1.0"},
        RealCase{0.5, "d#.d5", "0.5    "}, RealCase{0.5, "", "0.5"},
        RealCase{-0.5, "d#.d5", "0.5    "}, RealCase{-0.5, "", "-0.5"},
        RealCase{-159.15494309189535, "d#.d5", "159.15494"},
        RealCase{-159.15494309189535, "", "-159.15494"}, RealCase{2e-06, "d#.d5", "0.0    "},
        RealCase{2e-06, "", " 0.20000e-5"}, RealCase{123456.789, "d#.d5", "123456.789  "},
        RealCase{123456.789, "", " 1.23457e5"}, RealCase{99999.99999, "d#.d5", "99999.99999"},
        RealCase{99999.99999, "", "99999.99999"}, RealCase{99999.999995, "d#.d5", "100000.0    "},
        RealCase{99999.999995, "", "10.00000e4"}, RealCase{0.000123, "d#.d5", "0.00012"},
        RealCase{0.000123, "", "0.00012"}, RealCase{12.5, "d#.d5", "12.5    "},
        RealCase{12.5, "", "12.5"}, RealCase{3.14159265358979, "d#.d5", "3.14159"},
        RealCase{3.14159265358979, "", "3.14159"}, RealCase{1e-300, "d#.d5", "0.0    "},
        RealCase{1e-300, "", " 1.00000e-300"},
        RealCase{2.2250738585072014e-308, "d#.d5", "0.0    "},
        RealCase{2.2250738585072014e-308, "", " 0.22251e-307"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// Ties go to the even digit: 12.5 through "d#" gives 12 while 13.5 gives 14, and 0.125 gives 0.12.
// In scientific texts the exponent is the base-ten logarithm cut toward zero, so a value below 1
// can have a mantissa below 1: 0.015 has a logarithm of about -1.82, which gives exponent -1 and
// mantissa 0.15000.
INSTANTIATE_TEST_SUITE_P(
    MoreForms, RealForms,
    ::testing::Values(
        RealCase{159.15494309189535, "MZ.Z5eMD#", " 1.59155e2"},
        RealCase{-159.15494309189535, "MZ.Z5eMD#", "-1.59155e2"},
        RealCase{0.0, "MZ.Z5eMD#", " 0.00000e0"}, RealCase{0.5, "MZ.Z5eMD#", " 0.50000e0"},
        RealCase{159.15494309189535, "DDD.DD", "159.15"}, RealCase{1000.0, "DDD.DD", "******"},
        RealCase{0.125, "DDD.DD", "  0.12"}, RealCase{-0.5, "MDDD.ZZ", "-  0.50"},
        RealCase{12.5, "MDDD.ZZ", "  12.50"}, RealCase{159.15494309189535, "SD#.D2", "+159.15"},
        RealCase{1000.0, "D#.N5", "1000.0"}, RealCase{1000.0, "D#.Z5", "1000.00000"},
        RealCase{123456.789, "D#.DD,DDD", "123456.78,9  "},
        RealCase{159.15494309189535, "MD.DDDeSDD", " 1.592e+ 2"}, RealCase{12.5, "d#", "12"},
        RealCase{13.5, "d#", "14"}, RealCase{-12.5, "MD#", "-12"},
        RealCase{159.15494309189535, "MD.DDDESDD", " 1.592E+ 2"},
        RealCase{-3.75, "MDDD.ZZ", "-  3.75"}, RealCase{-1234.5, "MDDD.ZZ", "*******"},
        RealCase{159.15494309189535, "MZ.Z5eMD#", " 1.59155e2"},
        RealCase{0.015, "MZ.Z5eMD#", " 0.15000e-1"},
        RealCase{1.5e-5, "MZ.Z5eD#", "**********"},  // a negative exponent with no sign place
        RealCase{159.15494309189535, "MZ.ZTeMD#", " 1.59e2"},
        RealCase{159.15494309189535, "MZ.ZZeMD#", " 1.59e2"},
        RealCase{159.6, "MZ.ZTeMD#", " 1.59e2"},  // T cuts the digits
        RealCase{159.6, "MZ.ZZeMD#", " 1.60e2"},
        RealCase{159.15494309189535, "MZ.Z#eMD#", " 1.591549430918953472e2"},
        RealCase{0.0, "MZ.Z#eMD#", " 0.0e0"},
        RealCase{159.15494309189535, "DDDDDDDDDDDDDDDDDDDDDD.DeMD#",
                 "1591549430918953472000.0e-19"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// Texts that never state another number: one width for every value of a fixed form, a '-' that
// no place takes or digits that no place takes make asterisks, and only a form written in lower
// case (the RC program's "d#.d5") shows a negative value's magnitude.
INSTANTIATE_TEST_SUITE_P(
    NeverAnotherNumber, RealForms,
    ::testing::Values(
        RealCase{-0.5, "MMMD.ZZ", "  -0.50"}, RealCase{-1.5, "MMMD.ZZ", "  -1.50"},
        RealCase{0.5, "MMMD.ZZ", "   0.50"}, RealCase{-0.001, "MMMD.ZZ", "  -0.00"},
        RealCase{-0.5, "SDD.DD", "- 0.5 "}, RealCase{-1.5, "SDD.DD", "- 1.5 "},
        RealCase{-12345678.5, "M7D.Z4", "*************"},
        RealCase{-1234567.5, "M7D.Z4", "-1234567.5000"}, RealCase{-0.5, "M.DD", "****"},
        RealCase{0.5, "M.DD", "0.5 "}, RealCase{5.0, "x", "*"}, RealCase{0.0, "x", "*"},
        RealCase{0.5, "xy.DD", "xy.5 "}, RealCase{5.0, "xy.DD", "*****"},
        RealCase{-0.5, "D#.DD", "****"}, RealCase{-0.001, "D#.DD", "0.0 "},
        RealCase{-1.5, "DDD.DD", "******"}, RealCase{-1.5, "d#.d5", "1.5    "},
        RealCase{-1.5, "d#.z5", "1.50000"}, RealCase{-0.5, "MZ.Z5eMD#", "-0.50000e0"},
        RealCase{5.0, "***D.DD", "***5.0 "}, RealCase{12.25, "***D.DD", "**12.25"},
        RealCase{5.0, "*D.DeMD#", "*5.0e0"}, RealCase{1234.5, "***D.DD", "1234.5 "},
        // Z and T places after a D in the integer part are digit places: the value
        // is rounded (or, in a scientific form with T, cut) at its last place only.
        RealCase{1.5, "DZ.DD", " 1.5 "}, RealCase{0.5, "DZ.DD", " 0.5 "},
        RealCase{-7.25, "MDZ.Z", "- 7.2"}, RealCase{123.456, "MDZ.Z", "123.5"},
        RealCase{5.0, "DZZ.D", " 05.0"}, RealCase{123.0, "DZ#.D", "123.0"},
        RealCase{123.456, "DZ.ZZeMD#", "12.35e1"}, RealCase{1.5, "DZ.ZZeMD#", "15.00e-1"},
        RealCase{123.7, "DDT.D", "123.7"}, RealCase{5.0, "DT.D", " 5.0"},
        RealCase{1.239, "DT.DDeMD#", "12.39e-1"}, RealCase{1.2399, "DT.DDeMD#", "12.39e-1"},
        // A negative denormal shows its '-' as -0.001 does; d#.d5 shows magnitudes.
        RealCase{-5e-324, "MD.Z5", "-0.00000"}, RealCase{-5e-324, "SD#.Z5", "-0.00000"},
        RealCase{5e-324, "SD#.Z5", "+0.00000"}, RealCase{-5e-324, "D#.Z5", "0.00000"},
        RealCase{-5e-324, "d#.d5", "0.0    "}, RealCase{-1e-10, "MD.Z5", "-0.00000"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// The empty form uses fixed notation for magnitudes above low and up to high, and scientific
// notation for other nonzero magnitudes. Each bound is checked on the bound itself and on the very
// next double, so a comparison changed from strict to non-strict fails here.
TEST_F(FormsTest, DefaultFormBounds) {
  const double low = std::bit_cast<double>(std::uint64_t{0x3F1797CC39FFD60F});
  const double high = std::bit_cast<double>(std::uint64_t{0x40F869FFFFF583A6});
  // Ties the bit pattern to the literal 9e-05, so the rows that print 9e-05 elsewhere and this
  // bound speak of the same double.
  EXPECT_EQ(low, 9e-05);
  EXPECT_EQ(double_text(low, ""), " 0.90000e-4");  // exclusive
  // One representable step above the bound is enough to switch to fixed notation, although both
  // values round to the same five decimals.
  EXPECT_EQ(double_text(std::nextafter(low, 1.0), ""), "0.00009");
  EXPECT_EQ(double_text(high, ""), "99999.99999");  // inclusive
  // The exponent is settled before the mantissa is rounded. The logarithm is just under 5, so the
  // exponent is 4; the mantissa 9.9999999999 then rounds up to 10.00000 and is not renormalised to
  // 1.00000e5.
  EXPECT_EQ(double_text(std::nextafter(high, 1e6), ""), "10.00000e4");
  // The bounds apply to the magnitude, so the negative of an inclusive bound stays in fixed
  // notation too.
  EXPECT_EQ(double_text(-high, ""), "-99999.99999");
}

// Fixed forms accept the smallest denormal and round it to zero. The scientific forms in
// ErrorTable raise for the same value, so the two families must not be made to share one denormal
// check.
TEST_F(FormsTest, DenormalsPrintAsZeroInFixedForms) {
  const double smallest = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(double_text(smallest, "d#.d5"), "0.0    ");
  // A sign place shows the '-' of a negative one, as of any negative value that rounds to 0.
  EXPECT_EQ(double_text(-smallest, "MD#.ZN4"), "-0.0");
  // The M run puts the '-' in its leftmost place and blanks fill the unused D places, which is why
  // the sign stands apart from the digits.
  EXPECT_EQ(double_text(-smallest, "MDDD.ZZ"), "-  0.00");
  // With no sign place, a negative value that rounds to zero prints as plain zero. One that keeps
  // a nonzero digit gives asterisks instead, as -0.5 through "D#.DD" does.
  EXPECT_EQ(double_text(-smallest, "D#.ZN4"), "0.0");
}

// One row of the error table: a call that must raise, and everything the raise must report. The
// line and procedure are compared exactly, so they belong to the expected behaviour just as the
// message does.
struct RealError {
  double x;
  const char* form;
  std::int32_t code;  // standard code, or 0 for a message slot
  const char* message;
  std::int32_t line;
  // An empty string is not the same as nullptr: it demands that the raise carry an empty subject.
  const char* subject;  // nullptr: the form itself
  const char* procedure;
};

void PrintTo(const RealError& c, std::ostream* os) {
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.17g", c.x);
  *os << shown << " through \"" << c.form << "\" raises \"" << c.message << "\" at line " << c.line
      << " of " << c.procedure;
}

// A separate fixture is needed because a parameterised fixture has one parameter type, and these
// rows are RealError instead of RealCase.
class RealFormErrors : public FormsTest, public ::testing::WithParamInterface<RealError> {};

TEST_P(RealFormErrors, RaiseTheirMessageAtTheirLine) {
  const RealError& c = GetParam();
  // The formatted text is thrown away, since what matters is how the call ends. The result is
  // empty when nothing was raised.
  auto r = raise_of([&] { (void)double_text(c.x, c.form); });
  // This must be an ASSERT: the checks below dereference r, which holds nothing if the form was
  // accepted.
  ASSERT_TRUE(r.has_value()) << c.form;
  EXPECT_EQ(r->message, c.message) << c.form;
  EXPECT_EQ(r->line, c.line) << c.form;
  EXPECT_EQ(r->subject, c.subject == nullptr ? c.form : c.subject) << c.form;
  EXPECT_EQ(r->procedure, c.procedure) << c.form;
  // A message slot has no standard code to compare with, so for those rows the message text alone
  // identifies the error.
  if (c.code != 0) {
    EXPECT_EQ(r->code, c.code);
  }
}

constexpr const char* k_double = "VARNO_RUN$FORMAT.DOUBLE";
// The smallest positive denormal. It reaches the raises that depend on the value and not on the
// form alone.
const double k_denormal = std::bit_cast<double>(std::uint64_t{1});
// A denormal with a single fraction bit set, bit 16, which makes it 2^-1058. Its low 16 bits are
// all zero, and it ends in a different error from k_denormal through the same form.
const double k_round_denormal = std::bit_cast<double>(std::uint64_t{0x10000});

// Most rows use 1.0 because the form alone causes the raise. The denormal rows show that the
// reported line depends on the shape of the form: 181, 159 and 193 for three scientific ones.
// ".D20eMD#" raises the same error for 1.0 and for a denormal, so the refusal of many fractional
// digits comes before the denormal one. Errors found while reading a part of the form name the
// inner procedure instead of k_double.
INSTANTIATE_TEST_SUITE_P(
    ErrorTable, RealFormErrors,
    ::testing::Values(
        RealError{1.0, "D.$D", 0, "ERROR:  Misplaced $ or *.", 44, "", k_double},
        RealError{1.0, "SD*", 0, "ERROR:  Misplaced $ or *.", 44, "", k_double},
        RealError{1.0, "SMD", 0, "ERROR:  Misplaced M.", 51, "", k_double},
        RealError{1.0, "ZMD", 0, "ERROR:  Misplaced M.", 51, "", k_double},
        RealError{1.0, "MSD", 0, "ERROR:  Misplaced S.", 58, "", k_double},
        RealError{1.0, "D.S", 0, "ERROR:  Misplaced S.", 58, "", k_double},
        RealError{1.0, "ZDN", 0, "ERROR:  Misplaced N in a form.", 71, nullptr, k_double},
        RealError{1.0, "NZ", 0, "ERROR:  Misplaced Z in a form.", 88, nullptr, k_double},
        RealError{1.0, "DZD", 0, "ERROR:  Misplaced D in a form.", 107, nullptr, k_double},
        RealError{1.0, "D.DTT", 0, "ERROR:  More than 1 'T' in a form.", 114, nullptr, k_double},
        RealError{1.0, "DT.DT", 0, "ERROR:  More than 1 'T' in a form.", 114, nullptr, k_double},
        RealError{1.0, "D.D#TeD", 0, "ERROR:  T can not be used after #.", 118, nullptr, k_double},
        RealError{1.0, "D#T", 0, "ERROR:  T can not be used after #.", 122, nullptr, k_double},
        RealError{1.0, "D.D.D", 0, "ERROR:  Multiple decimal points in a form.", 129, nullptr,
                  k_double},
        RealError{1.0, "MMD.DeD", 0, "ERROR:  Over 1 'M' in a scientific form.", 137, nullptr,
                  k_double},
        RealError{1.0, "SSD.DeD", 0, "ERROR:  Over 1 'S' in a scientific form.", 138, nullptr,
                  k_double},
        RealError{1.0, "ZD.DeD", 0, "ERROR:  Leading 'Z' not allowed in scientific forms.", 141,
                  nullptr, k_double},
        RealError{1.0, "D#.D#", 0, "ERROR:  Variable fractional digits not allowed.", 214, nullptr,
                  k_double},
        RealError{1.0, ".DD", 0, "ERROR:  Invalid floating point format.", 266, nullptr, k_double},
        RealError{1.0, "$.DD", 0, "ERROR:  Invalid floating point format.", 266, nullptr, k_double},
        RealError{1.0, "D.D5#eMD#", 0, "FAULT:  d+# in form.", 33, "D5#",
                  "VARNO_RUN$FORMAT.FRACTION"},
        RealError{1.0, "D.D256", 0, "ERROR:  An integer decimal constant is too big.", 84, "",
                  "VARNO_RUN$INTEGER.VARNO..BYTE"},
        RealError{1.0, ".D20eMD#", 0, "NYI: many fractional digits", 201, nullptr, k_double},
        RealError{k_denormal, "MZ.Z5eMD#", 0, "NYI: denormal", 181, "", k_double},
        RealError{k_denormal, "", 0, "NYI: denormal", 181, "", k_double},
        RealError{k_denormal, "MZ.Z#eMD#", 0, "NYI: denormal", 159, "", k_double},
        RealError{k_denormal, "DD.D18eMD#", 0, "NYI: denormal", 193, "", k_double},
        RealError{k_denormal, ".D20eMD#", 0, "NYI: many fractional digits", 201, nullptr, k_double},
        RealError{k_round_denormal, "MZ.Z5eMD#", 11, "ERROR:  Log2 of zero.", 145, "", k_double},
        RealError{k_denormal, "=X.DD", 0, "NYI:  denormal sign check???", 276, "", k_double},
        // A refusal of the lead characters names them as written (not "D#ZD").
        RealError{5.0, "D#Z.D", 0, "ERROR:  Z round is to the right of T truncation.", 118, "D#Z",
                  "VARNO_RUN$FORMAT.INTEGER"},
        RealError{5.0, "D#N.D", 0, "ERROR:  N mixed with Z rounding.", 113, "D#N",
                  "VARNO_RUN$FORMAT.INTEGER"},
        RealError{1.0, "D1.D", 0, "ERROR:  Expected a \"1.\" mantissa in a real hexadecimal form.",
                  61, nullptr, "VARNO_RUN$FORM.IEEE.HEXADECIMAL"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// Infinities and NaNs: asterisks as wide as the text the form gives for 1.0 (or -1.0).
TEST_F(FormsTest, NonFiniteValuesPrintAsterisks) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both signs give one width in these forms: "d#.d5" drops the '-', and the M and S forms already
  // hold a place for it. For "d#.d5" the model text is "1.0    ", seven characters and so seven
  // asterisks.
  for (double x : {inf, -inf, nan, -nan}) {
    EXPECT_EQ(double_text(x, "d#.d5"), "*******");
    EXPECT_EQ(double_text(x, "MZ.Z5eMD#"), "**********");
    EXPECT_EQ(double_text(x, "MDDD.ZZ"), "*******");
    EXPECT_EQ(double_text(x, "SD#"), "**");
  }
  EXPECT_EQ(double_text(inf, ""), "**********");  // scientific by magnitude
  EXPECT_EQ(double_text(nan, ""), "***");         // "MD#.ZN4", as 1.0 gives "1.0"
  // The sign of a NaN counts although a NaN compares neither less nor greater than zero, so a test
  // such as x < 0 could not produce this width.
  EXPECT_EQ(double_text(-nan, ""), "****");       // and -1.0 gives "-1.0"
  // A malformed form still raises first.
  auto r = raise_of([&] { (void)double_text(inf, "D.D.D"); });
  ASSERT_TRUE(r.has_value());
  // The same line as the "D.D.D" row of ErrorTable: the form is checked before the value is found
  // to be infinite.
  EXPECT_EQ(r->line, 129);
}

// Fixed forms past 63 bits of scaled value: the exact decimal expansion of the value.
TEST_F(FormsTest, HugeFixedValuesKeepAllTheirDigits) {
  // 1e20 is exactly representable as a double, so every zero here is a true digit and not the
  // result of rounding.
  EXPECT_EQ(double_text(1e20, "d#.d5"), "100000000000000000000.0    ");
  EXPECT_EQ(double_text(-1e20, "MD#.D2"), "-100000000000000000000.0 ");
  EXPECT_EQ(double_text(1.5e19, "SD#"), "+15000000000000000000");
  // The value itself fits easily in 64 bits, but five decimals scale it to about 9.3e18, just over
  // 2^63 (about 9.22e18). It is the scaled value that decides when the exact expansion is needed.
  EXPECT_EQ(double_text(93000000000000.125, "d#.d5"), "93000000000000.125  ");
  EXPECT_EQ(double_text(1e20, "DDDDD.DD"), "********");  // no room in a fixed integer part
  // The 22 integer places hold 21 digits, which leaves one leading blank.
  EXPECT_EQ(double_text(1e20, "DDDDDDDDDDDDDDDDDDDDDD.DD"), " 100000000000000000000.0 ");
  EXPECT_EQ(double_text(1e20, "DDD,DDD,DDD,DDD,DDD,DDD,DDD"), "100,000,000,000,000,000,000");
  // A small value can pass the limit as well: 25 decimals scale 0.1 to 1e24. The digits after the
  // first 1 are those of the double nearest to 0.1.
  EXPECT_EQ(double_text(0.1, "D.D25"), "0.1000000000000000055511151");
  // Exactly where 64-bit arithmetic would have failed: compare with printf's exact digits.
  char expected[512];
  // The first and third values lie at 2^63 and 2^64 once scaled by 100000, where signed and
  // unsigned 64-bit arithmetic give out. The last is the largest finite double, whose 309 integer
  // digits, point and five decimals fit in the buffer.
  for (double x : {9.2233720368547758e13, 9.3e13 + 0.123456, 1.8446744073709552e14, 1e15 / 3,
                   123456789012345678.0, 1e300, 1.7976931348623157e308}) {
    std::snprintf(expected, sizeof expected, "%.5f", x);
    EXPECT_EQ(double_text(x, "D#.Z5"), expected);
    std::string negative = "-";
    negative.append(expected);
    EXPECT_EQ(double_text(-x, "MD#.Z5"), negative);
  }
}

TEST_F(FormsTest, LongFractionFieldsPrintAllTheirDigits) {
  // A run of 400 D places is one field; its piece is not limited by the 8-bit counts.
  std::string form = "D.";
  // The places are written out one by one because a count cannot go this far: "D.D256" already
  // raises in ErrorTable.
  form.append(400, 'D');
  std::string text = double_text(1.5, form);
  // One integer digit, the point and 400 fraction places.
  EXPECT_EQ(text.size(), 402u);
  EXPECT_EQ(text.substr(0, 3), "1.5");
  // D places turn trailing zeros into blanks but keep the field width, so nothing except blanks
  // may follow the 5.
  EXPECT_EQ(text.find_first_not_of(' ', 3), std::string::npos);
  form = "D.";
  form.append(300, 'Z');
  text = double_text(0.25, form);
  EXPECT_EQ(text.substr(0, 4), "0.25");
  // Z places keep their trailing zeros, so the rest of this field is zeros where the D field above
  // had blanks.
  EXPECT_EQ(text.find_first_not_of('0', 4), std::string::npos);
  EXPECT_EQ(text.size(), 302u);
}

// Scientific forms whose power of ten would overflow: the power is split.
TEST_F(FormsTest, TinyValuesInWideScientificForms) {
  EXPECT_EQ(double_text(1e-295, "DD.D18eMD#"), "10.0                e-296");
  EXPECT_EQ(double_text(1e-300, "MZ.Z#eMD#"), " 1.0e-300");
  // Bringing this value to an integer with 18 decimals takes a factor of 10^(300+18) = 10^318,
  // while the largest power of ten a double holds is 10^308. Multiplying by the whole power at
  // once would give infinity.
  EXPECT_EQ(double_text(1e-300, "D.D18eMD#"), "1.0                 e-300");
  // The logarithm is about -298.6, so cutting it toward zero gives exponent -298 and a mantissa
  // below 1.
  EXPECT_EQ(double_text(2.5e-299, "MZ.Z5eMD#"), " 0.25000e-298");
}

// The first argument holds the fraction digits as an integer and the second says how many decimals
// it stands for, so 12 with 5 places means .00012. The leading zeros come from that count and not
// from the integer.
TEST_F(FormsTest, FractionDigitsThroughTheirForm) {
  using varno_run::format_fraction;
  EXPECT_EQ(text_of(format_fraction(15494, 5, Text("d5"))), "15494");
  EXPECT_EQ(text_of(format_fraction(50000, 5, Text("d5"))), "5    ");
  // The first fraction digit stays even when it is zero; the trailing zeros after it become
  // blanks.
  EXPECT_EQ(text_of(format_fraction(0, 5, Text("d5"))), "0    ");
  EXPECT_EQ(text_of(format_fraction(50000, 5, Text("Z5"))), "50000");
  // N places drop trailing zeros altogether, where D places leave blanks, so the text gets shorter
  // than the field.
  EXPECT_EQ(text_of(format_fraction(50000, 5, Text("ZN4"))), "5");
  EXPECT_EQ(text_of(format_fraction(0, 5, Text("ZN4"))), "0");
  EXPECT_EQ(text_of(format_fraction(15494, 5, Text("ZN4"))), "15494");
  EXPECT_EQ(text_of(format_fraction(78900, 5, Text("DD,DDD"))), "78,9  ");
  // The comma is blanked together with the zeros after it. In the row above, a 9 follows it and it
  // stays.
  EXPECT_EQ(text_of(format_fraction(78000, 5, Text("DD,DDD"))), "78    ");
  EXPECT_EQ(text_of(format_fraction(12, 5, Text("D#"))), "00012");
  EXPECT_EQ(text_of(format_fraction(120, 5, Text("DD_DDD"))), "00_12 ");
  EXPECT_EQ(text_of(format_fraction(5, 1, Text("D%"))), "5%");     // a literal
  EXPECT_EQ(text_of(format_fraction(5, 1, Text("Dx3"))), "5XXX");  // literals come upper-cased
  EXPECT_EQ(text_of(format_fraction(123, 2, Text("DD"))), "**");   // above 10^places
  EXPECT_EQ(text_of(format_fraction(-5, 2, Text("DD"))), "**");    // a negative value
  EXPECT_EQ(text_of(format_fraction(-5, 2, Text("DZ"))), "0*");
}

// Differential check of the program's form: round-half-even of abs(x) * 100000.0.
TEST_F(FormsTest, ProgramFormAgreesWithRoundHalfEven) {
  // The fixed seed gives the same engine sequence on every run. The standard leaves the algorithm
  // of the distributions to each library, so the values of x may differ between platforms.
  std::mt19937_64 random(77);
  // After floor the exponents run from -7 to 13, so values reach just under 1e14. That is enough
  // to pass 2^63 once scaled by 100000, and so to reach both branches of expected_texts.
  std::uniform_real_distribution<double> exponent(-7.0, 14.0);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  char digits[64];
  auto expected_texts = [&](double x, std::string& d5, std::string& z5) {
    // The product is itself rounded to a double before the rounding to an integer. Ties are
    // therefore judged on this product and not on the exact decimal value of x, and the expected
    // texts depend on that order.
    const double v = std::fabs(x) * 100000.0;
    // The bound is 2^63. Below it the cast to an unsigned 64-bit integer is well defined and
    // exact.
    if (v < 9223372036854775808.0) {
      // In the default rounding mode nearbyint takes halves to the even neighbour: 0.5 gives 0 and
      // 1.5 gives 2. std::round would take them away from zero and disagree on ties.
      const auto u = static_cast<std::uint64_t>(std::nearbyint(v));  // an exact integer
      // The padding to five digits keeps the zeros after the point: u = 12 gives "0.00012", and u
      // = 1250000 gives "12.50000".
      std::snprintf(digits, sizeof digits, "%" PRIu64 ".%05" PRIu64, u / 100000, u % 100000);
    } else {
      std::snprintf(digits, sizeof digits, "%.5f", std::fabs(x));
    }
    const std::string all = digits;
    z5 = all;
    d5 = all;
    // Blanks trailing zeros among the last four characters and stops before the first fraction
    // digit, so "12.50000" becomes "12.5    " and "0.00000" becomes "0.0    ".
    for (std::size_t i = d5.size() - 1; i > d5.size() - 5 && d5[i] == '0'; --i) d5[i] = ' ';
  };
  std::string d5, z5;
  for (int i = 0; i < 50000; ++i) {
    double x = mantissa(random) * std::pow(10.0, std::floor(exponent(random)));
    // Rounds to five decimals and then adds half a unit of the last one, which puts the scaled
    // value at or very near a tie.
    if (i % 3 == 0) x = std::round(x * 100000.0) / 100000.0 + 0.000005;           // near ties
    // Replaces the value above when i is a multiple of 15. Sixteenths are exact in binary, and the
    // draw can also be zero, which the sign change below turns into -0.0 for odd i.
    if (i % 5 == 0) x = std::ldexp(static_cast<double>(random() % 2000000), -4);  // exact halves
    if (i % 2 == 1) x = -x;
    expected_texts(x, d5, z5);
    // The expected text is built from the absolute value because this lower-case form shows the
    // magnitude of a negative value.
    ASSERT_EQ(double_text(x, "d#.d5"), d5) << x;
    // A form in upper case has no place for a negative value's '-'.
    ASSERT_EQ(double_text(x, "D#.Z5"), x < 0 && z5.find_first_not_of("0.") != std::string::npos
                                           ? std::string(z5.size(), '*')
                                           : z5)
        << x;
  }
}

}  // namespace
