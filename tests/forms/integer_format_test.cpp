// Integer formatting: the worked results, the entry widths, the errors and a differential check
// against printf.
#include <cinttypes>
#include <cstdio>
#include <random>
#include <vector>

#include "tests/forms/forms_fixture.h"
#include "tests/support/case_names.h"

using namespace varno;

namespace {

using namespace forms_test;
using varno_run::form_byte;
using varno_run::form_parcel;
using varno_run::form_word;

// The value is signed here, but what it means depends on the form: -1 through "D#" is the same 64
// bits read as unsigned.
struct IntegerCase {
  std::int64_t value;
  const char* form;
  const char* text;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << c.value << " through \"" << c.form << "\" gives \"" << c.text << "\"";
}

class IntegerForms : public FormsTest, public ::testing::WithParamInterface<IntegerCase> {};

// A named Text is not needed, since cell_text builds the form and releases the result within the
// call.
TEST_P(IntegerForms, PrintTheWorkedResults) {
  const IntegerCase& c = GetParam();
  EXPECT_EQ(cell_text(c.value, c.form), c.text) << c.value << " through " << c.form;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedTable, IntegerForms,
    ::testing::Values(
        IntegerCase{0, "MD#", "0"}, IntegerCase{0, "", "0"}, IntegerCase{-1234, "MD#", "-1234"},
        IntegerCase{-1234, "", "-1234"}, IntegerCase{1234, "MD", "**"},
        IntegerCase{5, "DDD", "  5"}, IntegerCase{0, "DDD", "  0"},
        IntegerCase{12345, "DDD", "***"}, IntegerCase{42, "ZZZZ", "0042"},
        IntegerCase{0, "ZZZ", "000"}, IntegerCase{1234, "NNNNNN", "1234"},
        IntegerCase{5, "5", "    5"}, IntegerCase{12, "D10", "        12"},
        IntegerCase{-5, "SSSD", "  -5"}, IntegerCase{5, "SSSD", "  +5"},
        IntegerCase{-123, "SSSD", "-123"}, IntegerCase{-1234, "SSSD", "****"},
        IntegerCase{-5, "MMMD", "  -5"}, IntegerCase{5, "MMMD", "   5"},
        IntegerCase{-123, "MMMD", "-123"}, IntegerCase{-1234, "MMMD", "****"},
        IntegerCase{7, "SD#", "+7"}, IntegerCase{1234567, "DDD,DDD,DDD", "  1,234,567"},
        IntegerCase{12, "DDD,DDD,DDD", "         12"}, IntegerCase{123456, "DDD_DDD", "123_456"},
        IntegerCase{12, "$$$$D", "  $12"}, IntegerCase{12, "$***D", "$**12"},
        IntegerCase{1234, "******", "**1234"}, IntegerCase{12345, "DDDZZ", "12300"},
        IntegerCase{12350, "DDDZZ", "12300"}, IntegerCase{12351, "DDDZZ", "12400"},
        IntegerCase{12345, "DDDTT", "12300"}, IntegerCase{12399, "DDDTT", "12300"},
        // T places cut the value at their place whatever its width: a narrow value shows 0 (it
        // was refused before its first digit), a '#' after a T takes no digits.
        IntegerCase{5, "DDDTT", "   00"}, IntegerCase{99, "DDDTT", "   00"},
        IntegerCase{0, "DDDTT", "   00"}, IntegerCase{255, "DDDTT", "  200"},
        IntegerCase{5, "DTT", " 00"}, IntegerCase{99, "DTT", " 00"}, IntegerCase{255, "DTT", "200"},
        IntegerCase{1, "DT", " 0"}, IntegerCase{25, "DT#", "20"}, IntegerCase{255, "DT#", "**"},
        IntegerCase{-5, "MDDTT", "-  00"}, IntegerCase{-255, "MDDTT", "- 200"},
        // M in a variable form holds no digit: 255 does not fit the two digit places of "MDN".
        IntegerCase{99, "MDN", "99"}, IntegerCase{-99, "MDN", "-99"}, IntegerCase{255, "MDN", "**"},
        IntegerCase{255, "HH", "FF"}, IntegerCase{255, "hhhh", "  ff"},
        IntegerCase{255, "ZZZH", "00FF"}, IntegerCase{10, "B#", "1010"},
        IntegerCase{8, "OOO", " 10"}, IntegerCase{3, "=D5D", "DDDDD3"},
        IntegerCase{-1, "D#", "18446744073709551615"}, IntegerCase{123456, "DD,DDD", "******"},
        IntegerCase{12345, "DD,DDD", "12,345"},
        IntegerCase{INT64_MIN, "MD#", "-9223372036854775808"},
        IntegerCase{INT64_MIN, "", "-9223372036854775808"}, IntegerCase{0x1234, "=#H#", "#1234"},
        IntegerCase{0xABCDEF, "H#", "ABCDEF"}, IntegerCase{0xABCDEF, "h#", "abcdef"},
        IntegerCase{0xABCDEF, "Hh#", "Abcdef"}, IntegerCase{0xABCDEF, "NNh#", "ABcdef"},
        IntegerCase{7, "D0", "70"}, IntegerCase{42, "N3", "42"}, IntegerCase{42, "DD=N", "42N"},
        IntegerCase{5, "D05", "500000"}, IntegerCase{-7, "=X3MD#", "XXX-7"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// Signs that the forms must never lose or double: a negative value shows one '-', or, when no
// place can take it, asterisks; a '#' before any digit place is a lead place for every value.
INSTANTIATE_TEST_SUITE_P(
    SignsNeverLost, IntegerForms,
    ::testing::Values(IntegerCase{-123, "M3D#", "-123"}, IntegerCase{-5, "M3D#", "-5"},
                      IntegerCase{5, "M3D#", "5"}, IntegerCase{-1234, "M3D#", "-1234"},
                      IntegerCase{-123, "S3D#", "-123"}, IntegerCase{-5, "S3D#", "-5"},
                      IntegerCase{5, "S3D#", "+5"}, IntegerCase{-1234, "MMMD", "****"},
                      IntegerCase{-1234, "M3D", "****"}, IntegerCase{-5, "MZZ", "-05"},
                      IntegerCase{5, "MZZ", " 05"}, IntegerCase{-123, "MZZ", "***"},
                      IntegerCase{-12345, "MZ#", "-12345"}, IntegerCase{-5, "M", "*"},
                      IntegerCase{5, "M", "5"}, IntegerCase{-1234567, "M3D,DDD", "********"},
                      IntegerCase{-1234, "M3D,DDD", "  -1,234"}, IntegerCase{12345, "Z#", "12345"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// The floating '$' stands before the digits, also when a wide value reaches the '$' places.
INSTANTIATE_TEST_SUITE_P(
    CurrencyBeforeTheDigits, IntegerForms,
    ::testing::Values(IntegerCase{1234, "$$$D#", "$1234"}, IntegerCase{12345, "$$D#", "$12345"},
                      IntegerCase{123, "$$$D#", "$123"}, IntegerCase{5, "$$$D#", "  $5"},
                      IntegerCase{1234, "$$$D", "****"}, IntegerCase{1234, "$$$$D", "$1234"}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

// An unsigned form cuts the value to the width of its entry, so -1 gives 255, 65535 or 4294967295.
// A form with a sign place keeps the negative value and prints -1 at each of them.
TEST_F(FormsTest, EntryPointsReadTheirWidth) {
  EXPECT_EQ(text_of(form_word(-1, Text("D#"))), "4294967295");
  EXPECT_EQ(text_of(form_byte(-1, Text("D#"))), "255");
  EXPECT_EQ(text_of(form_parcel(-1, Text("MD#"))), "-1");
  EXPECT_EQ(text_of(form_parcel(-1, Text("D#"))), "65535");
  EXPECT_EQ(text_of(form_byte(-1, Text("MD#"))), "-1");
  EXPECT_EQ(text_of(form_word(INT32_MIN, Text(""))), "-2147483648");
  EXPECT_EQ(text_of(form_word(-1, Text("H#"))), "FFFFFFFF");
  EXPECT_EQ(text_of(form_word(0x1F, Text("=#H#"))), "#1F");
  EXPECT_EQ(text_of(form_word(48, Text(""))), "48");
  // The 8- and 16-bit entries take their value in 32 bits: a signed form reads it as it is.
  EXPECT_EQ(text_of(form_byte(200, Text("MD#"))), "200");
  // 0x1FF is 511; the unsigned reading keeps the low 8 bits, which are all set.
  EXPECT_EQ(text_of(form_byte(0x1FF, Text("D#"))), "255");
}

// A two-character result fits in the cell itself and needs no owner. The 20 digits of 2^64 - 1
// need a hunk, so that result is adopted to have it released at the end of the test.
TEST_F(FormsTest, ShortResultsAreImmediateCells) {
  Cell c = varno_run::form_cell(42, Text("MD#"));
  EXPECT_FALSE(is_hunk(c));
  EXPECT_EQ(cell_string(c), "42");
  OwnedCell long_one = OwnedCell::adopt(varno_run::form_cell(-1, Text("D#")));
  EXPECT_TRUE(is_hunk(long_one));
}

// format_cell takes the summary as separate arguments, in the order radix, tail, places, rounding,
// leads, sign. Reading and formatting are separate steps, and the caller must pass the numbers
// that belong to the form.
TEST_F(FormsTest, SummaryDrivesFormatCellDirectly) {
  Text form("DDD,DDD");
  const varno_run::IntegerFormSummary s = varno_run::format_integer(form);
  // The form has six places and a comma, seven characters in all, so the five digits of 98765
  // leave one leading blank.
  EXPECT_EQ(text_of(varno_run::format_cell(98765, form, s.radix, s.tail_places, s.places,
                                           s.rounding_places, s.lead_places, s.is_signed)),
            " 98,765");
  // A signed summary over a form without sign places reads the value as signed.
  EXPECT_EQ(text_of(varno_run::format_cell(-5, Text("D#"), 10, 0, 1, 0, 0, 1)), "5");
}

// Digits run from 0 to 9 and then A to Z, so 35 in radix 36 is Z, and 1295 = 35 * 36 + 35 is ZZ.
// The value is unsigned, and the longest result is 64 digits in radix 2. Zero still prints one
// digit.
TEST_F(FormsTest, RadixDigits) {
  EXPECT_EQ(text_of(varno_run::format_radix(0, 10)), "0");
  EXPECT_EQ(text_of(varno_run::format_radix(35, 36)), "Z");
  EXPECT_EQ(text_of(varno_run::format_radix(UINT64_MAX, 2)), std::string(64, '1'));
  EXPECT_EQ(text_of(varno_run::format_radix(UINT64_MAX, 16)), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(text_of(varno_run::format_radix(1295, 36)), "ZZ");
}

// The radices tried are the neighbours of the allowed range, 1 and 37, and 0. The value 5 plays no
// part; the subject of the raise is the radix in decimal.
TEST_F(FormsTest, RadixOutsideTwoToThirtySixIsAFault) {
  for (auto [radix, detail] : {std::pair{1, "1"}, std::pair{37, "37"}, std::pair{0, "0"}}) {
    auto r = raise_of(
        [radix = radix] { (void)varno_run::format_radix(5, static_cast<std::uint8_t>(radix)); });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->message, "FAULT:  Radix must be 2 through 36.");
    EXPECT_EQ(r->subject, detail);
    EXPECT_EQ(r->line, 38);
    EXPECT_EQ(r->kind, 1u);
    EXPECT_EQ(r->procedure, "VARNO_RUN$FORMAT.RADIX");
  }
  // Through format_cell the raise still comes from the radix procedure.
  auto r = raise_of([] { (void)varno_run::format_cell(5, Text("D"), 37, -1, 1, 0, 0, 0); });
  ASSERT_TRUE(r.has_value());
  // The procedure of the raise stays that of the radix step even when format_cell is the one
  // called.
  EXPECT_EQ(r->procedure, "VARNO_RUN$FORMAT.RADIX");
}

// 10^19 is the largest power of ten below 2^64, so 10^20 wraps, and 2^64 itself wraps to 0. The
// expected product wraps the same way because unsigned arithmetic is modulo 2^64. An exponent of 0
// gives 1 for each base tried, 0 included.
TEST_F(FormsTest, PowerModuloTwoToThe64) {
  EXPECT_EQ(varno_run::to_cell(10, 0), 1u);
  EXPECT_EQ(varno_run::to_cell(10, 19), 10000000000000000000u);
  EXPECT_EQ(varno_run::to_cell(10, 20), 10000000000000000000u * 10u);  // wraps
  EXPECT_EQ(varno_run::to_cell(2, 63), std::uint64_t{1} << 63);
  EXPECT_EQ(varno_run::to_cell(2, 64), 0u);
  EXPECT_EQ(varno_run::to_cell(3, 5), 243u);
  EXPECT_EQ(varno_run::to_cell(0, 0), 1u);
}

// A value and form that must raise, with the message, line and procedure of the check that stops
// them.
struct ErrorCase {
  std::int64_t value;
  const char* form;
  const char* message;
  std::int32_t line;
  const char* procedure;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.value << " through \"" << c.form << "\" raises \"" << c.message << "\" at line "
      << c.line << " of " << c.procedure;
}

class IntegerFormErrors : public FormsTest, public ::testing::WithParamInterface<ErrorCase> {};

// The checks fall in two stages: the reader goes over the whole form before any digit is produced,
// and the formatter meets only forms the reader accepted.
TEST_P(IntegerFormErrors, RaiseWithTheFormAsSubject) {
  const ErrorCase& c = GetParam();
  auto r = raise_of([&] { (void)cell_text(c.value, c.form); });
  ASSERT_TRUE(r.has_value()) << c.form;
  EXPECT_EQ(r->message, c.message) << c.form;
  EXPECT_EQ(r->line, c.line) << c.form;
  EXPECT_EQ(r->procedure, c.procedure) << c.form;
  // Raises with code 12 are excused from the subject check; for the others the subject is the
  // complete form text.
  if (r->code != 12) {
    EXPECT_EQ(r->subject, c.form);
  }
}

// These name the stage that raises. A case moving from one procedure to the other means that a
// check has moved between reading and formatting, even if the message stays the same.
constexpr const char* k_reader = "VARNO_RUN$FORMAT.INTEGER";
constexpr const char* k_formatter = "VARNO_RUN$FORMAT.CELL";

INSTANTIATE_TEST_SUITE_P(
    ErrorTable, IntegerFormErrors,
    ::testing::Values(
        // Counts beyond their counters (once wrapped: 256 and 65536 came out as 0).
        ErrorCase{1, "D256", "ERROR:  An integer decimal constant is too big.", 96, k_formatter},
        ErrorCase{5, "D200", "ERROR:  An integer decimal constant is too big.", 96, k_formatter},
        ErrorCase{1, "D65536", "ERROR:  An integer decimal constant is too big.", 58, k_reader},
        ErrorCase{5, "D32800", "ERROR:  An integer decimal constant is too big.", 58, k_reader},
        ErrorCase{1, "DH", "ERROR:  Mixed radix in a form.", 81, k_reader},
        ErrorCase{1, "HD", "ERROR:  Mixed radix in a form.", 73, k_reader},
        ErrorCase{1, "DO", "ERROR:  Mixed radix.", 89, k_reader},
        ErrorCase{1, "DB", "ERROR:  Mixed radix.", 97, k_reader},
        ErrorCase{1, "DZD", "ERROR:  Decimals can not be rounded.", 74, k_reader},
        ErrorCase{1, "D#D", "ERROR:  Decimals can not be rounded.", 74, k_reader},
        ErrorCase{1, "HZH", "ERROR:  Hex numbers can not be rounded.", 82, k_reader},
        ErrorCase{1, "OTO", "ERROR:  Octals can not be rounded.", 90, k_reader},
        ErrorCase{1, "B#B", "ERROR:  Binarie numbers can not be rounded.", 98, k_reader},
        ErrorCase{1, "TD", "ERROR:  T left of radix digit.", 105, k_reader},
        ErrorCase{1, "DZT", "ERROR:  T truncate right of Z rounding.", 106, k_reader},
        ErrorCase{1, "D#T", "ERROR:  T truncate right of Z rounding.", 106, k_reader},
        ErrorCase{1, "DZN", "ERROR:  N mixed with Z rounding.", 113, k_reader},
        ErrorCase{1, "D#N", "ERROR:  N mixed with Z rounding.", 113, k_reader},
        ErrorCase{1, "DDTZ", "ERROR:  Z round is to the right of T truncation.", 118, k_reader},
        ErrorCase{1, "D#Z", "ERROR:  Z round is to the right of T truncation.", 118, k_reader},
        ErrorCase{1, "ZT", "ERROR:  T left of radix digit.", 105, k_reader},
        ErrorCase{1, "MSD", "ERROR:  Can't mix lead character types.", 189, k_formatter},
        ErrorCase{1, "SMD", "ERROR:  Can't mix lead character types.", 214, k_formatter},
        ErrorCase{1, "*_D", "ERROR:  Can't mix lead character types.", 248, k_formatter},
        ErrorCase{1, "M*D", "ERROR:  Can't mix lead character types.", 266, k_formatter},
        ErrorCase{1, "M#D", "ERROR:  Can't mix lead character types.", 283, k_formatter},
        // Refused whatever the value: the sign places taking digits do not make the '#' a tail.
        ErrorCase{-123, "M8#D", "ERROR:  Can't mix lead character types.", 283, k_formatter},
        ErrorCase{-5, "M8#D", "ERROR:  Can't mix lead character types.", 283, k_formatter},
        ErrorCase{-12345678, "M8#", "ERROR:  Can't mix lead character types.", 283, k_formatter},
        ErrorCase{1, "M$D", "ERROR:  Can't mix lead character types.", 299, k_formatter},
        ErrorCase{1, "D=", "ERROR:  Literal missing at end of the form.", 336, k_formatter},
        ErrorCase{0xABC, "HHN#$$*", "ERROR:  Function index under 0.", 293, k_formatter},
        ErrorCase{0xABC, "HHn#$$*", "ERROR:  Function index under 0.", 290, k_formatter}),
    [](const auto& info) { return varno_test::case_name(info.index, info.param.form); });

TEST_F(FormsTest, TruncationWithoutADigitLetterInTheSummary) {
  // The reader refuses "TD"; a form handed to format_cell as it stands raises at its T.
  auto r = raise_of([] { (void)varno_run::format_cell(5, Text("TD"), 10, -1, 2, 0, 0, 0); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "ERROR:  Truncate before first digit.");
  EXPECT_EQ(r->line, 182);
}

// These calls hand format_cell summaries that format_integer would not give for the form, to reach
// checks that a normal call through form_cell does not.
TEST_F(FormsTest, SignPlacesInAnUnsignedSummary) {
  // format_cell trusts the summary: S or M in a form it is told is unsigned.
  auto r = raise_of([] { (void)varno_run::format_cell(5, Text("SD"), 10, -1, 1, 0, 1, 0); });
  // The last argument is 0, unsigned, while the form has an S; the M below goes the same way but
  // stops at its own line.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "ERROR:  No signs in a form.");
  EXPECT_EQ(r->line, 192);
  r = raise_of([] { (void)varno_run::format_cell(5, Text("MD"), 10, -1, 2, 0, 1, 0); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->line, 217);
  // A '$' with no lead places left, and a '$' that must take a place when none is left.
  r = raise_of([] { (void)varno_run::format_cell(5, Text("$D"), 10, -1, 1, 0, 0, 0); });
  // The summary claims 0 lead places, so the first '$' already finds none.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "ERROR:  No dollar signs in a form.");
  EXPECT_EQ(r->line, 300);
  r = raise_of([] { (void)varno_run::format_cell(5, Text("$$"), 10, -1, 0, 0, 2, 0); });
  // Here two lead places are claimed but 0 places in all, so the '$' is accepted as a lead and
  // then has no place to fill.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "FAULT:  Place is 0.");
  EXPECT_EQ(r->kind, 1u);
  EXPECT_EQ(r->line, 318);
  // The digits are gone and a '$' still has to fill a place.
  r = raise_of([] { (void)varno_run::format_cell(5, Text("N$$"), 10, 0, 1, 0, 2, 0); });
  // The N prints the 5 and uses up the only place, so the same fault is found at a later line.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->message, "FAULT:  Place is 0.");
  EXPECT_EQ(r->line, 323);
}

// Texts joined without operator+ (which trips a false -Wrestrict in GCC 12).
std::string join(std::initializer_list<std::string> parts) {
  // Appends the parts in order to one string; an empty list gives an empty string.
  std::string out;
  for (const std::string& p : parts) out.append(p);
  return out;
}

// The power that the rounding divides by can exceed 64 bits: 10^20 and 16^16 = 2^64 both do, and
// wrapped powers would give wrong digits. The expected texts keep one place for the D or H and
// zeros for the Z places.
TEST_F(FormsTest, RoundingBeyondSixtyFourBitsIsExact) {
  // 20 rounding places in radix 10: every 64-bit value is below half of 10^20.
  EXPECT_EQ(cell_text(-1, join({"D", std::string(20, 'Z')})), join({" ", std::string(20, '0')}));
  // 16 places in radix 16: 2^64 - 1 is above half of 16^16 and rounds up to 16^16 itself.
  EXPECT_EQ(cell_text(-1, join({"H", std::string(16, 'Z')})), join({"1", std::string(16, '0')}));
  // 2^63 - 1 is one below half of 16^16, so it rounds down to zero; the H place is blank and the Z
  // places still print zeros.
  EXPECT_EQ(cell_text(0x7FFFFFFFFFFFFFFF, join({"H", std::string(16, 'Z')})),
            join({" ", std::string(16, '0')}));
  // 19 places: 10^19 fits, half of it rounds toward zero, one more rounds up.
  EXPECT_EQ(cell_text(5000000000000000000, join({"DD", std::string(19, 'Z')})),
            join({"  ", std::string(19, '0')}));
  // One above half of 10^19 rounds up, and the carry reaches the second D. The first D has no
  // digit and stays blank.
  EXPECT_EQ(cell_text(5000000000000000001, join({"DD", std::string(19, 'Z')})),
            join({" 1", std::string(19, '0')}));
  // A carry that adds a digit.
  EXPECT_EQ(cell_text(99951, "DDDDDDZZ"), "  100000");
}

// Differential check: the forms that mean what a printf conversion means.
TEST_F(FormsTest, AgreesWithPrintfOnRandomValues) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(20240531);
  // Room to spare: the longest text printed here is 22 octal digits and the ending zero.
  char expected[64];
  for (int i = 0; i < 20000; ++i) {
    // Rounds with i % 4 equal to 0 or 3 keep the full random bits, which are nearly always long
    // numbers. The other two rounds shorten them, and round 2 also negates, to give short negative
    // values. The shift stays within 0 to 63, since shifting by 64 is undefined.
    std::uint64_t bits = random();
    if (i % 4 == 1) bits >>= random() % 64;  // short values too
    if (i % 4 == 2)
      bits = static_cast<std::uint64_t>(-static_cast<std::int64_t>(bits >> (random() % 64)));
    // The same 64 bits under a signed type. Below, printf gets v where the form has a sign place
    // and bits where it has none, because the unsigned forms read the cell as unsigned.
    const auto v = static_cast<std::int64_t>(bits);
    std::snprintf(expected, sizeof expected, "%" PRId64, v);
    ASSERT_EQ(cell_text(v, "MD#"), expected);
    std::snprintf(expected, sizeof expected, "%" PRIu64, bits);
    ASSERT_EQ(cell_text(v, "D#"), expected);
    std::snprintf(expected, sizeof expected, "%" PRIX64, bits);
    ASSERT_EQ(cell_text(v, "H#"), expected);
    std::snprintf(expected, sizeof expected, "%" PRIo64, bits);
    ASSERT_EQ(cell_text(v, "O#"), expected);
    std::snprintf(expected, sizeof expected, "%+" PRId64, v);
    ASSERT_EQ(cell_text(v, "SD#"), expected);
    // A count of 1 reads as nothing, but takes these forms off their short path: the walk must
    // give the same text.
    ASSERT_EQ(cell_text(v, "MD1#"), cell_text(v, "MD#"));
    ASSERT_EQ(cell_text(v, "SD1#"), cell_text(v, "SD#"));
    ASSERT_EQ(cell_text(v, "h1#"), cell_text(v, "h#"));
    ASSERT_EQ(cell_text(v, "mB1#"), cell_text(v, "mB#"));
    // Twelve places hold at most 999,999,999,999, so 10^12 is the first value that does not fit.
    // Below it blanks or zeros fill the left; from it on the result is twelve asterisks, which
    // also covers negative values, huge when read as unsigned.
    if (bits < 1000000000000u) {
      std::snprintf(expected, sizeof expected, "%12" PRIu64, bits);
      ASSERT_EQ(cell_text(v, "DDDDDDDDDDDD"), expected);
      ASSERT_EQ(cell_text(v, "D12"), expected);
      std::snprintf(expected, sizeof expected, "%012" PRIu64, bits);
      ASSERT_EQ(cell_text(v, "ZZZZZZZZZZZZ"), expected);
    } else {
      ASSERT_EQ(cell_text(v, "DDDDDDDDDDDD"), "************");
    }
  }
}

// A plain variable form or a short zero-filled width read once is remembered by its cell, and the
// entries print through it without the walk: at every width, around every digit-count and
// bit-length boundary, the first call (read and walked) and the later ones give the text of the
// same form taken off the short path by a count of 1.
TEST_F(FormsTest, RememberedPlainFormsGiveTheWalksTextAtEveryWidth) {
  // Start with zero, its neighbours and the ends of the 32-bit and 64-bit ranges; the loops below
  // add the places where the length of the result changes.
  std::vector<std::int64_t> values = {0, 1, -1, INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX};
  // The last pass has p = 10^18. The step after it makes 10^19, which still fits in 64 unsigned
  // bits, so the loop ends instead of wrapping.
  for (std::uint64_t p = 1; p <= 1000000000000000000u; p *= 10)
    for (std::int64_t d : {-1, 0, 1}) {
      // For p = 1000 this gives 999, 1000 and 1001, on both sides of the change from three digits
      // to four; the next line adds their negatives.
      values.push_back(static_cast<std::int64_t>(p) + d);
      values.push_back(-static_cast<std::int64_t>(p) - d);
    }
  // Each pass adds a power of two and the value just below it, where binary, octal and hexadecimal
  // results gain a digit. Bit 63 becomes INT64_MIN through the cast.
  for (int bit = 1; bit < 64; ++bit) {
    values.push_back(static_cast<std::int64_t>(std::uint64_t{1} << bit));
    values.push_back(static_cast<std::int64_t>((std::uint64_t{1} << bit) - 1));
  }
  // 10^19 and 10^19 - 1 are beyond the signed range, but the cast keeps their bits: unsigned forms
  // see 20 and 19 digits, signed forms see negative numbers.
  values.push_back(static_cast<std::int64_t>(10000000000000000000u));
  values.push_back(static_cast<std::int64_t>(9999999999999999999u));
  // A form that can take the short path, and the same form with a count of 1, which changes no
  // text but forces the walk.
  struct Plain {
    const char* form;
    const char* walked;
  };
  // The empty form is paired with "MD1#" because it reads like "MD#". In the fixed widths the 1
  // follows the last D, so "ZZD1" still has three places.
  const Plain forms[] = {{"MD#", "MD1#"},
                         {"", "MD1#"},
                         {"SD#", "SD1#"},
                         {"D#", "D1#"},
                         {"d#", "d1#"},
                         {"H#", "H1#"},
                         {"h#", "h1#"},
                         {"mh#", "mh1#"},
                         {"SH#", "SH1#"},
                         {"O#", "O1#"},
                         {"B#", "B1#"},
                         {"sB#", "sB1#"},
                         // Zero-filled widths, and asterisks where the value does not fit.
                         {"ZD", "ZD1"},
                         {"ZZD", "ZZD1"},
                         {"Z7D", "Z7D1"},
                         {"z3d", "z3d1"}};
  using Entry = Cell (*)(std::int64_t, Cell);
  // Lambdas without captures convert to plain function pointers, which lets the four entries share
  // one loop. The three narrow entries take 32 bits, so the wider values are cut before the call,
  // in the same way for both forms of a pair.
  const Entry entries[] = {
      [](std::int64_t v, Cell f) { return form_byte(static_cast<std::int32_t>(v), f); },
      [](std::int64_t v, Cell f) { return form_parcel(static_cast<std::int32_t>(v), f); },
      [](std::int64_t v, Cell f) { return form_word(static_cast<std::int32_t>(v), f); },
      [](std::int64_t v, Cell f) { return varno_run::form_cell(v, f); }};
  for (const Plain& f : forms) {
    // Both forms are built once, outside the loops. The reading is remembered by the cell, so the
    // calls must pass the same cell for the later ones to find it; a new Text for each call would
    // not test that.
    const Text form(f.form), walked(f.walked);
    for (Entry entry : entries)
      for (std::int64_t v : values) {
        // The expected text is made by the same entry from the same value, so the two differ only
        // in the path taken.
        const std::string expected = text_of(entry(v, walked));
        // For the first value of the first entry this call reads the form; the repeated call after
        // it must then print the same through the remembered reading.
        ASSERT_EQ(text_of(entry(v, form)), expected) << v << " through " << f.form;
        ASSERT_EQ(text_of(entry(v, form)), expected) << v << " through " << f.form;
      }
  }
}

// Readings are remembered per form text; a form that failed is read (and fails) again.
TEST_F(FormsTest, ReadingsAreRememberedOnlyWhenTheySucceed) {
  // The second round repeats both forms after each has been seen once: "MDDD" must give the same
  // text, with the sign in its fixed first place, and "DH" must raise again at the same line, not
  // return something kept from the failed reading.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(cell_text(-42, "MDDD"), "- 42");
    auto r = raise_of([] { (void)cell_text(1, "DH"); });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->line, 81);
  }
  // More forms than the memory holds, in turn.
  for (int round = 0; round < 3; ++round)
    for (const char* form : {"D#", "DD", "DDD", "DDDD", "DDDDD", "DDDDDD"})
      EXPECT_EQ(cell_text(7, form).back(), '7');
}

// The last-chance report names the raising procedure and prints its line through FORM.WORD.
TEST_F(FormsTest, ReportOfAFormError) {
  auto r = raise_of([] { (void)cell_text(1, "DH"); });
  ASSERT_TRUE(r.has_value());
  // The form stands before the closing bracket as the subject, and the line ends in carriage
  // return and line feed.
  EXPECT_NE(r->report.find("DH) ERROR:  Mixed radix in a form.\r\n"), std::string::npos)
      << r->report;
  // The report writes the procedure name in mixed case, whereas the exception state holds it in
  // capitals, as the other tests compare it.
  EXPECT_NE(r->report.find("Varno_Run$Format.Integer @ 81)"), std::string::npos) << r->report;
}

}  // namespace
