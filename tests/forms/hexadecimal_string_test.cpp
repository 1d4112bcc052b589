// The denormal test, hexadecimal real forms and string forms.
#include <bit>
#include <limits>

#include "tests/forms/forms_fixture.h"
#include "tests/support/case_names.h"

using namespace varno;

namespace {

using namespace forms_test;

double from_bits(std::uint64_t bits) {
  return std::bit_cast<double>(bits);
}

// The result is not a plain 0 or 1 but the fraction bits of a denormal with its sign dropped:
// 0x8000000000001234 gives 0x1234. Code that compares it with 1 would miss most denormals.
TEST_F(FormsTest, DenormalTest) {
  using varno_run::is_denormal_ieee;
  // Both zeros have an empty fraction and give 0. min() is the smallest normal number, one step
  // above the largest denormal tested below, so it marks the boundary.
  for (double x : {0.0, -0.0, 1.0, -2.5, std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(is_denormal_ieee(&x), 0u) << x;
  }
  const double smallest = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(is_denormal_ieee(&smallest), 1u);
  // All 52 fraction bits set under a zero exponent make the largest denormal.
  const double largest = from_bits(0x000FFFFFFFFFFFFF);
  EXPECT_EQ(is_denormal_ieee(&largest), 0x000FFFFFFFFFFFFFu);
  const double negative = from_bits(0x8000000000001234);
  EXPECT_EQ(is_denormal_ieee(&negative), 0x1234u);
}

struct HexCase {
  double x;
  const char* form;
  const char* text;
};

void PrintTo(const HexCase& c, std::ostream* os) {
  *os << c.x << " through \"" << c.form << "\" gives \"" << c.text << "\"";
}

class HexadecimalForms : public FormsTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(HexadecimalForms, Print) {
  const HexCase& c = GetParam();
  EXPECT_EQ(text_of(varno_run::form_ieee_hexadecimal(c.x, Text(c.form))), c.text) << c.form;
  // The empty form is left out because form_double does not take it as hexadecimal; it prints
  // decimal text for it.
  if (*c.form != '\0') {  // form_double sends every form with "1." here
    EXPECT_EQ(double_text(c.x, c.form), c.text) << c.form;
  }
}

// The mantissa is scaled to start with 1 and the exponent is a power of two written in
// hexadecimal: 255 is 1.FE times 2^7, and 2^300 shows 12C. When a sign or the exponent has no
// room, asterisks fill the whole width, literals included: "=$1.HpSH" prints seven characters, so
// it gives seven asterisks. The smallest denormal is 2^-1074, shown as -432. Zero has a biased
// exponent of 0, and 0 - 1023 gives -3FF, the same exponent as 2^-1023.
INSTANTIATE_TEST_SUITE_P(
    Forms, HexadecimalForms,
    ::testing::Values(
        HexCase{1.0, "", "#1.0000000000000p            0"},
        HexCase{-1.5, "", "-#1.8000000000000p            0"},
        HexCase{0.25, "", "#1.0000000000000p-            2"},
        HexCase{1.5, "1.H13p#", "1.8000000000000p0"}, HexCase{1.5, "1.H13pH#", "1.8000000000000p0"},
        HexCase{-2.0, "M1.HHHHpMH#", "-1.0000p1"}, HexCase{2.0, "M1.HHHHpMH#", "1.0000p1"},
        HexCase{0.5, "S1.hhhhpSHH", "+1.0000p- 1"}, HexCase{3.0, "=x1.H_HpH", "x1.8_0p1"},
        HexCase{255.0, "1.HHpH", "1.FEp7"}, HexCase{255.0, "1.hhPh", "1.feP7"},
        HexCase{1.5, "1.H16pH#", "1.8000000000000000p0"},  // more places than 13: zeros
        HexCase{1.0000000000000002, "1.HHpH#", "1.00p0"},  // fewer: cut, not rounded
        HexCase{1.5, "1.HH_H3pH#", "1.80_000p0"},          // the count repeats the last H
        HexCase{0.5, "1.HpH", "*****"},                    // negative exponent, no sign place
        HexCase{-1.0, "1.HpH", "*****"},                   // negative value, no sign place
        HexCase{-1.0, "=$1.HpSH", "*******"},
        HexCase{0x1p300, "1.HpHH", "******"},  // 0x12C does not fit two places
        HexCase{0x1p300, "1.HpHH#", "1.0p12C"}, HexCase{1.5, "1.H13p", "****************"},
        // Denormals are shown normalised, as their true value.
        HexCase{4.9406564584124654e-324, "1.H13pMH#", "1.0000000000000p-432"},
        HexCase{0x1p-1023, "1.H13pMH#", "1.0000000000000p-3FF"},
        HexCase{0x1.8p-1070, "1.HHpMH#", "1.80p-42E"},
        // Zero keeps the biased-exponent reading.
        HexCase{0.0, "1.HHpMH#", "1.00p-3FF"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// line is the number the raise leaves in the exception state. It is part of the expected result,
// so a raise with the right message but another line fails.
struct HexError {
  const char* form;
  const char* message;
  std::int32_t line;
};

void PrintTo(const HexError& c, std::ostream* os) {
  *os << "\"" << c.form << "\" raises \"" << c.message << "\" at line " << c.line;
}

class HexadecimalFormErrors : public FormsTest, public ::testing::WithParamInterface<HexError> {};

TEST_P(HexadecimalFormErrors, Raise) {
  const HexError& c = GetParam();
  auto r = raise_of([&] { (void)varno_run::form_ieee_hexadecimal(1.0, Text(c.form)); });
  ASSERT_TRUE(r.has_value()) << c.form;
  EXPECT_EQ(r->message, c.message) << c.form;
  EXPECT_EQ(r->line, c.line) << c.form;
  EXPECT_EQ(r->subject, c.form);
  EXPECT_EQ(r->procedure, "VARNO_RUN$FORM.IEEE.HEXADECIMAL");
}

// A '#' is accepted after the exponent's H but refused in the fraction, as "1.H#p" shows. A
// missing H raises the same message at the same line in either part: "1.p" lacks it in the
// fraction and "1.HpX" in the exponent.
INSTANTIATE_TEST_SUITE_P(
    Errors, HexadecimalFormErrors,
    ::testing::Values(
        HexError{"1.H13", "ERROR: 'P' or 'p' expected after the fractional part.", 104},
        HexError{"1.H13pH#x", "ERROR:  Junk at the end of a format string.", 149},
        HexError{"D1.D", "ERROR:  Expected a \"1.\" mantissa in a real hexadecimal form.", 61},
        HexError{"M2.Hp", "ERROR:  Expected a \"1.\" mantissa in a real hexadecimal form.", 61},
        HexError{"1.p", "ERROR: Expected an \"H\" or \"h\" in a real hexadecimal form.", 192},
        HexError{"1._p", "ERROR: Expected an \"H\" or \"h\" in a real hexadecimal form.", 192},
        HexError{"1.HpX", "ERROR: Expected an \"H\" or \"h\" in a real hexadecimal form.", 192},
        HexError{"1.H#p", "ERROR:  Variable fractional digits not allowed.", 68}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

struct StringCase {
  const char* s;
  const char* form;
  const char* result;
};

void PrintTo(const StringCase& c, std::ostream* os) {
  *os << "\"" << c.s << "\" through \"" << c.form << "\" gives \"" << c.result << "\"";
}

class StringForms : public FormsTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(StringForms, Rearrange) {
  const StringCase& c = GetParam();
  // Both Text temporaries live until the end of the full expression, so their cells outlast the
  // call, and text_of takes ownership of the result.
  EXPECT_EQ(text_of(varno_run::form_string(Text(c.s), Text(c.form))), c.result)
      << c.s << " through " << c.form;
}

// C copies a character, X skips one, U and L change its case, and '=' makes the next character a
// literal. So "X=XC" skips a, prints X and copies b. With '#' a letter takes the rest of the
// string, and places beyond its end print nothing. A count after C repeats the letter, not the
// text: "C3" gives a and then CC, while "C0" uses up a character and prints nothing, so "CCC0C"
// drops the c of "abcd". A number alone repeats the whole string.
INSTANTIATE_TEST_SUITE_P(
    Forms, StringForms,
    ::testing::Values(StringCase{"abc", "U#", "ABC"}, StringCase{"abcdef", "CC-C#", "ab-cdef"},
                      StringCase{"abc", "X=XC", "Xb"}, StringCase{"ab", "3", "ababab"},
                      StringCase{"*", "4", "****"}, StringCase{"abc", "", "abc"},
                      StringCase{"abc", "0", ""}, StringCase{"ab", "-5", "-----"},
                      StringCase{"AbC", "L#", "abc"}, StringCase{"abc", "UC#", "Abc"},
                      StringCase{"abc", "X#", ""}, StringCase{"abc", "C##", "abc"},
                      StringCase{"abc", "CCCCC", "abc"}, StringCase{"abc", "C=#C", "a#b"},
                      StringCase{"abc", "#2", "abcabc"}, StringCase{"abc", "C3", "aCC"},
                      StringCase{"abc", "c0", ""}, StringCase{"abcd", "CCC0C", "abd"},
                      StringCase{"abc", "+-1", "+-"}, StringCase{"x", "-12", "------------"},
                      StringCase{"abc", "-2", "--"}, StringCase{"abc", "u#", "ABC"},
                      StringCase{"hello world", "UC4X#", "HeCCC"}, StringCase{"", "C#", ""},
                      StringCase{"ab", "-5", "-----"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// The second '#' is refused here because another C stands between the two; "C##" in the table
// above is accepted. In "C-#" the '#' follows a literal '-', which has no rest of the string to
// take.
TEST_F(FormsTest, StringFormErrors) {
  auto r = raise_of([] { (void)varno_run::form_string(Text("abc"), Text("C#C#")); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "ERROR:  Only 1 # allowed in form.");
  EXPECT_EQ(r->line, 91);
  EXPECT_EQ(r->subject, "C#C#");
  r = raise_of([] { (void)varno_run::form_string(Text("abc"), Text("C-#")); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "ERROR:  # in form must follow C, L or U.");
  EXPECT_EQ(r->line, 108);
  EXPECT_EQ(r->subject, "C-#");
  // Unlike the two raises before it, this one carries an empty subject, not the form, and is told
  // apart by its code.
  r = raise_of([] { (void)varno_run::form_string(Text("abc"), Text("X0")); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->code, 12);
  EXPECT_EQ(r->line, 78);
  EXPECT_EQ(r->subject, "");
  EXPECT_EQ(r->procedure, "VARNO_RUN$FORM.STRING");
  // The leading digits make the form a number, so the raise comes from the integer conversion and
  // names that procedure, not FORM.STRING.
  r = raise_of([] { (void)varno_run::form_string(Text("ab"), Text("12a")); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "ERROR:  Junk after a constant integer.");
  EXPECT_EQ(r->procedure, "VARNO_RUN$INTEGER.VARNO..WORD");
  // A count whose result would pass the string limit fails instead of growing without end.
  r = raise_of([] { (void)varno_run::form_string(Text("ab"), Text("#7FFFFFFF")); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, 1u);
}

}  // namespace
