/*
 * Runs the integer readers of two namespaces through shared cases, then tests signed readers,
 * digit classes and 64-bit shifts and rotations. A reader gets a text and a 1-based position by
 * reference; it returns the value and moves the position past what it read, or raises and leaves
 * the position alone. The fixtures' check methods run each case through raise_of and compare the
 * value and position, or the details of the raise. Function pointers of one signature let the same
 * tests run on both families, with separate lists for the wide limits.
 */
#include "runtime/numbers/integers.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// One family of integer readers, as the tests see it.
struct FamilyUnderTest {
  const char* prefix;  // "VARNO$" or "VARNO_RUN$"
  const char* wide;    // the type word of the wide readers: "CELL" or "WORD"
  int wide_bits;
  // Gives a message's identity from its row in the family's table; check finds the row by text and
  // expects the raise to carry that identity.
  std::uint32_t (*message)(int);
  int rows;
  std::uint64_t (*general_byte)(Cell, std::int32_t&);
  std::uint64_t (*general_wide)(Cell, std::int32_t&);
  // Indexed by radix: 0 binary, 1 octal, 2 hexadecimal. radix_wide and k_radix_words use the same
  // order, and RadixCase selects by this number, so a new order must be made in all of them.
  std::uint64_t (*radix_byte[3])(Cell, std::int32_t&);
  std::uint64_t (*radix_wide[3])(Cell, std::int32_t&);
};

// The family by its prefix, in test names and failure messages.
void PrintTo(const FamilyUnderTest& family, std::ostream* os) {
  *os << family.prefix << " readers";
}

// Each instance has the one signature that FamilyUnderTest stores, whatever width F returns. The
// expected values rest on a zero-extended result: -128 read as a byte must arrive as 0x80, without
// the upper 56 bits set.
template <auto F>
std::uint64_t widen(Cell text, std::int32_t& position) {
  return F(text, position);
}

// Prefix, message function, row count and readers must belong together, since check builds
// procedure names from the prefix and looks expected texts up in this table.
const FamilyUnderTest k_varno{
    "VARNO$",
    "CELL",
    64,
    program_message,
    k_program_rows,
    widen<varno::integer_varno_byte>,
    widen<varno::integer_varno_cell>,
    {widen<varno::integer_binary_byte>, widen<varno::integer_octal_byte>,
     widen<varno::integer_hexadecimal_byte>},
    {widen<varno::integer_binary_cell>, widen<varno::integer_octal_cell>,
     widen<varno::integer_hexadecimal_cell>},
};
// The wide type has 32 bits here, so wide_bits selects the second list of limits, and the wide
// procedure names end in WORD.
const FamilyUnderTest k_varno_run{
    "VARNO_RUN$",
    "WORD",
    32,
    runtime_message,
    k_runtime_rows,
    widen<varno_run::integer_varno_byte>,
    widen<varno_run::integer_varno_word>,
    {widen<varno_run::integer_binary_byte>, widen<varno_run::integer_octal_byte>,
     widen<varno_run::integer_hexadecimal_byte>},
    {widen<varno_run::integer_binary_word>, widen<varno_run::integer_octal_word>,
     widen<varno_run::integer_hexadecimal_word>},
};

constexpr const char* k_radix_words[3] = {"BINARY", "OCTAL", "HEXADECIMAL"};

// What a reading should give: a value and the position handed back, or a raise.
struct Outcome {
  std::uint64_t value = 0;
  // Compared only when no raise is expected. With 0, the text "255" must leave the position at 4,
  // its length plus one.
  std::int32_t position_out = 0;  // 0: one past the end of the text
  const char* message = nullptr;  // a raise of this text
  std::int32_t line = 0;
  // A name ending in two dots is completed by check with the type word, so "INTEGER.OCTAL.."
  // becomes "VARNO$INTEGER.OCTAL..BYTE" for the first family's byte reader.
  const char* raiser = nullptr;  // the raising procedure's name after the prefix
};

struct Case {
  std::string text;
  // The 1-based start. At 0 the constant must fill the whole text, so "1 " raises; below 0 reading
  // also starts at 1 but text may follow, so "12 " from -4 gives 12.
  std::int32_t position;
  Outcome outcome;
};

// Leaves message null, which is how check tells an expected value from an expected raise.
Outcome value(std::uint64_t v, std::int32_t position_out = 0) {
  return {v, position_out};
}
// The two zeros are placeholders that check does not compare: after a raise it expects the
// position to equal the start.
Outcome raises(const char* message, std::int32_t line, const char* raiser) {
  return {0, 0, message, line, raiser};
}

// These texts must match the message tables to the letter, with both spaces after the colon,
// because check also uses them to look up the identity.
constexpr const char* k_trailing = "ERROR:  Trailing underscore on an integer constant.";
constexpr const char* k_no_digits = "ERROR:  No digits in an integer constant.";
constexpr const char* k_junk_radix = "ERROR:  Junk after an integer constant.";
constexpr const char* k_missing = "ERROR:  Missing integer decimal constant.";
constexpr const char* k_decimal_big = "ERROR:  An integer decimal constant is too big.";
constexpr const char* k_negative_big = "ERROR:  A negative integer constant is too big.";
constexpr const char* k_junk_decimal = "ERROR:  Junk after a constant integer.";
constexpr const char* k_binary_big = "ERROR:  A binary constant is too big.";
constexpr const char* k_octal_big = "ERROR:  An octal constant is too big.";
constexpr const char* k_hex_big = "ERROR:  A Hexadecimal constant is too big.";

class IntegerReaders : public RaiseTest, public ::testing::WithParamInterface<FamilyUnderTest> {
 protected:
  // Runs `reader` on each case and checks value, position, or the raise (message from this
  // family's table, line, raising procedure) and that the caller's position stayed as it was.
  void check(std::uint64_t (*reader)(Cell, std::int32_t&), const std::vector<Case>& cases,
             const char* byte_or_wide) {
    const FamilyUnderTest& f = GetParam();
    for (const Case& c : cases) {
      SCOPED_TRACE("text \"" + c.text + "\" from position " + std::to_string(c.position));
      OwnedCell text = OwnedCell::adopt(new_cell(c.text));
      std::int32_t position = c.position;
      std::uint64_t got = 0;
      // When the reader raises, the assignment does not happen and got keeps its 0, so the value
      // is compared only in the branch without a raise.
      std::optional<Raised> r = raise_of([&] { got = reader(text, position); });
      const Outcome& want = c.outcome;
      if (want.message == nullptr) {
        // A failed ASSERT returns from check, so the later cases of the same list do not run; a
        // failed EXPECT lets the loop go on.
        ASSERT_FALSE(r.has_value()) << r->message;
        EXPECT_EQ(got, want.value);
        const std::int32_t end = static_cast<std::int32_t>(c.text.size()) + 1;
        EXPECT_EQ(position, want.position_out == 0 ? end : want.position_out);
        continue;
      }
      ASSERT_TRUE(r.has_value()) << "gave " << got;
      EXPECT_EQ(r->message, want.message);
      // The text is looked up in the family's own table, so the raise must carry the identity
      // found there as well as the right words.
      EXPECT_EQ(r->identity, f.message(row_of(f.message, f.rows, want.message)));
      // Kind 0 goes with the ERROR messages; the FAULT messages of the signed readers carry 1.
      EXPECT_EQ(r->kind, 0u);
      EXPECT_EQ(r->line, want.line);
      EXPECT_EQ(r->subject, "");
      std::string raiser = want.raiser;
      // Only names with the open ending take the type word. The radix readers called by a general
      // reader share its width, so one word serves both.
      if (raiser.ends_with("..")) raiser += byte_or_wide;
      EXPECT_EQ(r->procedure, std::string(f.prefix) + raiser);
      EXPECT_EQ(position, c.position) << "the caller's position must stay untouched";
    }
  }
};

// G marks raises by the general reader itself; B, O and H mark those that come from the radix
// reader it hands a prefixed constant to.
constexpr const char* G = "INTEGER.VARNO..";
constexpr const char* B = "INTEGER.BINARY..";
constexpr const char* O = "INTEGER.OCTAL..";
constexpr const char* H = "INTEGER.HEXADECIMAL..";

// Limits depend on the sign: 255 and -128 fit a byte, 256 and -129 do not. After a radix prefix
// the magnitude is read first and then negated, so -#80 gives 0x80 while -#81 (129) raises at the
// negative check. The tilde inverts within the byte: ~8#7 is 255 - 7 = 248. Only #, 2# and 8# are
// prefixes, so 16#FF reads 16 and finds junk at the #. Underscores may be doubled between digits
// and may follow a prefix, but may not start a decimal constant or end any constant.
TEST_P(IntegerReaders, GeneralByteReaderWholeText) {
  check(GetParam().general_byte,
        {
            {"255", 0, value(255)},
            {"-128", 0, value(0x80)},
            {"256", 0, raises(k_decimal_big, 84, G)},
            {"-129", 0, raises(k_decimal_big, 80, G)},
            {"2#1010_0101", 0, value(0xA5)},
            {"8#377", 0, value(255)},
            {"8#400", 0, raises(k_octal_big, 38, O)},
            {"#ff", 0, value(255)},
            {"#_F_F", 0, value(255)},
            {"#fF", 0, value(255)},
            {"~0", 0, value(255)},
            {"~8#7", 0, value(248)},
            {"~#FF", 0, value(0)},
            {"-#80", 0, value(0x80)},
            {"-#81", 0, raises(k_negative_big, 93, G)},
            {"-2#11111111", 0, raises(k_negative_big, 93, G)},
            {"12a", 0, raises(k_junk_decimal, 103, G)},
            {"1 ", 0, raises(k_junk_decimal, 103, G)},
            {"2#12", 0, raises(k_junk_radix, 46, B)},
            {"8#78", 0, raises(k_junk_radix, 46, O)},
            {"#FG", 0, raises(k_junk_radix, 59, H)},
            {"16#FF", 0, raises(k_junk_decimal, 103, G)},
            {"_1", 0, raises(k_missing, 63, G)},
            {"", 0, raises(k_missing, 63, G)},
            {"+", 0, raises(k_missing, 63, G)},
            {"-", 0, raises(k_missing, 63, G)},
            {"--1", 0, raises(k_missing, 63, G)},
            {"+-1", 0, raises(k_missing, 63, G)},
            {"1_", 0, raises(k_trailing, 74, G)},
            {"1_x", 0, raises(k_trailing, 74, G)},
            {"1__0", 0, value(10)},
            {"0_0_7", 0, value(7)},
            {"000000000255", 0, value(255)},
            {"+7", 0, value(7)},
            {"-0", 0, value(0)},
            {"2#", 0, raises(k_no_digits, 45, B)},
            {"2#2", 0, raises(k_no_digits, 45, B)},
            {"8#", 0, raises(k_no_digits, 45, O)},
            {"#", 0, raises(k_no_digits, 58, H)},
            {"-#", 0, raises(k_no_digits, 58, H)},
            {"2#_1", 0, value(1)},
            {"8#_", 0, raises(k_trailing, 34, O)},
            {"2#1_", 0, raises(k_trailing, 34, B)},
            {"#1_", 0, raises(k_trailing, 36, H)},
            {"#1_g", 0, raises(k_trailing, 36, H)},
            {"2#11111111", 0, value(255)},
            {"2#000000000011111111", 0, value(255)},
            {"2#111111111", 0, raises(k_binary_big, 38, B)},
            {"#100", 0, raises(k_hex_big, 52, H)},
            {"#00FF", 0, value(255)},
        },
        "BYTE");
}

// From a position of 1 or more, reading stops quietly at the first character that does not belong:
// "x=12;" from 3 gives 12 and position 5, the semicolon. "-5x" gives 256 - 5 = 0xFB. A trailing
// underscore still raises in this mode. A start past the end counts as a missing constant, and the
// largest 32-bit position checks that the reader's index arithmetic does not run over.
TEST_P(IntegerReaders, GeneralByteReaderPositions) {
  check(GetParam().general_byte,
        {
            {"x=12;", 3, value(12, 5)},
            {"x=#1F;", 3, value(31, 6)},
            {"2#1010_0101", 0, value(0xA5, 12)},
            {"12abc", 1, value(12, 3)},
            {"-5x", 1, value(0xFB, 3)},
            {"2#101 rest", 1, value(5, 6)},
            {"1_2_", 1, raises(k_trailing, 74, G)},
            {"12", 5, raises(k_missing, 63, G)},
            {"12", 2147483647, raises(k_missing, 63, G)},
            {"12", -4, value(12, 3)},  // below 1 reads from 1 but lets text follow
            {"12 ", -4, value(12, 3)},
        },
        "BYTE");
}

TEST_P(IntegerReaders, GeneralWideReaderLimits) {
  const FamilyUnderTest& f = GetParam();
  std::vector<Case> cases;
  if (f.wide_bits == 64) {
    // The last values that fit and the first that do not: 2^64 - 1 and 2^64 without a sign, -2^63
    // and one below it with a minus. Leading zeros and underscores do not count towards the size,
    // so a 48-character text can still fit and "1844674407370955161_6" is too big.
    cases = {
        {"18446744073709551615", 0, value(~0ull)},
        {"18446744073709551616", 0, raises(k_decimal_big, 84, G)},
        {"99999999999999999999", 0, raises(k_decimal_big, 84, G)},
        {"-9223372036854775808", 0, value(0x8000000000000000ull)},
        {"-9223372036854775809", 0, raises(k_decimal_big, 80, G)},
        {"#FFFFFFFFFFFFFFFF", 0, value(~0ull)},
        {"#1_0000_0000_0000_0000", 0, raises(k_hex_big, 52, H)},
        {"-#8000000000000000", 0, value(0x8000000000000000ull)},
        {"-#8000000000000001", 0, raises(k_negative_big, 93, G)},
        {"8#1777777777777777777777", 0, value(~0ull)},
        {"8#2000000000000000000000", 0, raises(k_octal_big, 38, O)},
        {"2#" + std::string(64, '1'), 0, value(~0ull)},
        {"2#" + std::string(65, '1'), 0, raises(k_binary_big, 38, B)},
        {"~0", 0, value(~0ull)},
        {"-1", 0, value(~0ull)},
        {"1234567890123", 0, value(1234567890123ull)},
        {"123456789012x", 1, value(123456789012ull, 13)},
        {"12345678_9012", 0, value(123456789012ull)},
        {"000000000000000000000000000018446744073709551615", 0, value(~0ull)},
        {"1844674407370955161_6", 0, raises(k_decimal_big, 84, G)},
    };
  } else {
    // The same borders for 32 bits: 2^32 - 1 fits, 2^32 raises, and -2^31 is the lowest negative
    // value. "1_000_000x" read from 1 stops at position 10, after nine characters that include the
    // underscores.
    cases = {
        {"4294967295", 0, value(0xFFFFFFFFu)},
        {"4294967296", 0, raises(k_decimal_big, 84, G)},
        {"-2147483648", 0, value(0x80000000u)},
        {"-2147483649", 0, raises(k_decimal_big, 80, G)},
        {"#FFFFFFFF", 0, value(0xFFFFFFFFu)},
        {"#1_0000_0000", 0, raises(k_hex_big, 52, H)},
        {"-#80000000", 0, value(0x80000000u)},
        {"-#80000001", 0, raises(k_negative_big, 93, G)},
        {"8#37777777777", 0, value(0xFFFFFFFFu)},
        {"8#40000000000", 0, raises(k_octal_big, 38, O)},
        {"2#" + std::string(32, '1'), 0, value(0xFFFFFFFFu)},
        {"2#" + std::string(33, '1'), 0, raises(k_binary_big, 38, B)},
        {"~0", 0, value(0xFFFFFFFFu)},
        {"-1", 0, value(0xFFFFFFFFu)},
        {"1_000_000x", 1, value(1000000, 10)},
        {"123456789", 0, value(123456789)},
        {"12345678x", 0, raises(k_junk_decimal, 103, G)},
        {"0000000000004294967295", 0, value(0xFFFFFFFFu)},
        {"429496729_6", 0, raises(k_decimal_big, 84, G)},
    };
  }
  check(f.general_wide, cases, f.wide);
}

// Called directly, these readers accept no sign and no prefix: "2#1" fails in the binary reader
// because 2 is not a binary digit, and "#ff" fails in the hexadecimal one. The rules for position
// and underscores stay those of the general reader, so "1x" raises from 0 but gives 1 and position
// 2 from 1.
TEST_P(IntegerReaders, RadixReadersTakeDigitsOnly) {
  const FamilyUnderTest& f = GetParam();
  struct RadixCase {
    int radix;
    Case c;
  };
  const std::vector<RadixCase> cases = {
      {0, {"1010", 0, value(10)}},
      {0, {"_1", 0, value(1)}},
      {0, {"__1_1", 0, value(3)}},
      {0, {"2#1", 0, raises(k_no_digits, 45, B)}},
      {0, {"1x", 0, raises(k_junk_radix, 46, B)}},
      {0, {"1x", 1, value(1, 2)}},
      {0, {"", 0, raises(k_no_digits, 45, B)}},
      {0, {"_", 0, raises(k_trailing, 34, B)}},
      {0, {"11111111", 0, value(255)}},
      {0, {"111111111", 0, raises(k_binary_big, 38, B)}},
      {1, {"377", 0, value(255)}},
      {1, {"400", 0, raises(k_octal_big, 38, O)}},
      {1, {"8", 0, raises(k_no_digits, 45, O)}},
      {1, {"7_", 0, raises(k_trailing, 34, O)}},
      {1, {"-1", 0, raises(k_no_digits, 45, O)}},
      {2, {"ff", 0, value(255)}},
      {2, {"aB", 0, value(0xAB)}},
      {2, {"#ff", 0, raises(k_no_digits, 58, H)}},
      {2, {"f_", 0, raises(k_trailing, 36, H)}},
      {2, {"100", 0, raises(k_hex_big, 52, H)}},
      {2, {"fg", 0, raises(k_junk_radix, 59, H)}},
      {2, {"x=fg", 3, value(15, 4)}},
  };
  for (const RadixCase& rc : cases) {
    SCOPED_TRACE(k_radix_words[rc.radix]);
    // One call per case keeps the radix in the trace, and a failed ASSERT in one case does not
    // stop the others.
    check(f.radix_byte[rc.radix], {rc.c}, "BYTE");
  }
  // The wide radix readers use their whole width.
  const std::string ones(static_cast<std::size_t>(f.wide_bits), '1');
  // Two literals, because a mask built as (1ull << wide_bits) - 1 would shift by 64 for the first
  // family, which is undefined in C++.
  const std::uint64_t all = f.wide_bits == 64 ? ~0ull : 0xFFFFFFFFull;
  check(f.radix_wide[0], {{ones, 0, value(all)}, {ones + "1", 0, raises(k_binary_big, 38, B)}},
        f.wide);
  // Four bits per digit give 16 or 8 digits of F; one more leading digit 1 exceeds the width.
  const std::string f_digits(static_cast<std::size_t>(f.wide_bits / 4), 'F');
  check(f.radix_wide[2], {{f_digits, 0, value(all)}, {"1" + f_digits, 0, raises(k_hex_big, 52, H)}},
        f.wide);
  // Neither width is a multiple of three, so the top octal digit is partial: 1 + 21 * 3 = 64 bits,
  // or 2 + 10 * 3 = 32. Four leading zeros must not turn the full value into an overflow.
  const std::string top_octal = f.wide_bits == 64 ? "1777777777777777777777" : "37777777777";
  check(f.radix_wide[1], {{top_octal, 0, value(all)}, {"0000" + top_octal, 0, value(all)}}, f.wide);
}

// The general reader takes the minus and the # and calls the hexadecimal reader, which reads 1 and
// raises at G because position 0 demands the whole text. The general reader's frame must still be
// on the stack then, listed after the raising one.
TEST_P(IntegerReaders, RadixReaderOfAPrefixedConstantRaisesInItsOwnFrame) {
  const FamilyUnderTest& f = GetParam();
  OwnedCell text = OwnedCell::adopt(new_cell("-#1G"));
  std::int32_t position = 0;
  std::optional<Raised> r = raise_of([&] { f.general_byte(text, position); });
  // Must be fatal, since the next lines dereference r.
  ASSERT_TRUE(r.has_value());
  const std::string prefix = f.prefix;
  EXPECT_EQ(r->frames, (std::vector<std::string>{prefix + "INTEGER.HEXADECIMAL..BYTE",
                                                 prefix + "INTEGER.VARNO..BYTE"}));
}

INSTANTIATE_TEST_SUITE_P(Families, IntegerReaders, ::testing::Values(k_varno, k_varno_run),
                         [](const auto& info) {
                           // Test names may hold only letters and digits, so the prefix with its
                           // dollar sign cannot serve. The std::string on one side makes this a
                           // comparison of text rather than of pointers.
                           return std::string(
                               info.param.prefix == std::string("VARNO$") ? "Varno" : "VarnoRun");
                         });

// Signed readers --------------------------------------------------------------------------------

struct SignedCase {
  std::string text;
  std::int32_t position;
  std::int32_t value;
  // Always written out for a reading, with no shorthand for the end as in Outcome; on raising rows
  // it is 0 and not compared.
  std::int32_t position_out;
  const char* message;  // nullptr: no raise
  std::int32_t line;
  bool fault;
  bool subject;  // the text is the exception's subject
};

class SignedReaders : public RaiseTest {
 protected:
  void check(std::int32_t (*reader)(Cell, std::int32_t&), const char* name,
             const std::vector<SignedCase>& cases) {
    for (const SignedCase& c : cases) {
      SCOPED_TRACE("text \"" + c.text + "\" from position " + std::to_string(c.position));
      OwnedCell text = OwnedCell::adopt(new_cell(c.text));
      std::int32_t position = c.position;
      std::int32_t got = 0;
      std::optional<Raised> r = raise_of([&] { got = reader(text, position); });
      if (c.message == nullptr) {
        ASSERT_FALSE(r.has_value()) << r->message;
        EXPECT_EQ(got, c.value);
        EXPECT_EQ(position, c.position_out);
        continue;
      }
      ASSERT_TRUE(r.has_value()) << "gave " << got;
      EXPECT_EQ(r->message, c.message);
      // Identities from 65536 up are matched against the program table; a lower one is checked by
      // its text alone.
      if (r->identity >= 65536) {
        EXPECT_EQ(r->identity, program_message(row_of(program_message, k_program_rows, c.message)));
      }
      EXPECT_EQ(r->kind, c.fault ? 1u : 0u);
      EXPECT_EQ(r->line, c.line);
      EXPECT_EQ(r->subject, c.subject ? c.text : "");
      EXPECT_EQ(r->procedure, name);
      EXPECT_EQ(position, c.position);
    }
  }
};

constexpr const char* k_overflow = "ERROR:  Signed integer overflow.";
// Worded differently from k_trailing, so the two constants are not interchangeable.
constexpr const char* k_trailing_constant = "ERROR:  Trailing underscore on a constant.";

// Text after the number is left alone in every mode: "+12x" gives 12 and position 4. Position 0 is
// an index error here, not a request for the whole text, and it is the one raise without a
// subject. The sign decides the limit, so -2147483648 is read while 2147483648 overflows.
TEST_F(SignedReaders, Decimal) {
  const char* missing = "FAULT:  Missing decimal number.";
  check(varno::signed_decimal, "VARNO$SIGNED.DECIMAL",
        {
            {"e-12", 2, -12, 5, nullptr, 0, false, false},
            {"12", 1, 12, 3, nullptr, 0, false, false},
            {"+12x", 1, 12, 4, nullptr, 0, false, false},
            {"1_2__3;", 1, 123, 7, nullptr, 0, false, false},
            {"2147483647", 1, 2147483647, 11, nullptr, 0, false, false},
            {"-2147483648", 1, INT32_MIN, 12, nullptr, 0, false, false},
            {"0000000000002147483647", 1, 2147483647, 23, nullptr, 0, false, false},
            {"2147483648", 1, 0, 0, k_overflow, 40, false, true},
            {"-2147483649", 1, 0, 0, k_overflow, 40, false, true},
            {"99999999999", 1, 0, 0, k_overflow, 40, false, true},
            {"12_", 1, 0, 0, k_trailing_constant, 52, false, true},
            {"1__x", 1, 0, 0, k_trailing_constant, 52, false, true},
            {"x", 1, 0, 0, missing, 37, true, true},
            {"+", 1, 0, 0, missing, 37, true, true},
            {"_1", 1, 0, 0, missing, 37, true, true},
            {"1e", 3, 0, 0, missing, 37, true, true},
            {"12", 0, 0, 0, "ERROR:  Function index <= 0.", 37, false, false},
        });
}

// Eight digits are taken as a 32-bit pattern, so FFFFFFFF reads as -1 instead of overflowing; a
// ninth significant digit, as in 100000000, raises. Unlike the decimal reader, overflow and a
// trailing underscore carry no subject here.
TEST_F(SignedReaders, Hexadecimal) {
  const char* missing = "FAULT:  Missing hexadecimal number.";
  check(varno::signed_hexadecimal, "VARNO$SIGNED.HEXADECIMAL",
        {
            {"FFFFFFFF", 1, -1, 9, nullptr, 0, false, false},
            {"7fffffff", 1, INT32_MAX, 9, nullptr, 0, false, false},
            {"-80000000", 1, INT32_MIN, 10, nullptr, 0, false, false},
            {"-1", 1, -1, 3, nullptr, 0, false, false},
            {"+a_B", 1, 0xAB, 5, nullptr, 0, false, false},
            {"P10x", 2, 16, 4, nullptr, 0, false, false},
            {"100000000", 1, 0, 0, k_overflow, 31, false, false},
            {"1_", 1, 0, 0, k_trailing_constant, 43, false, false},
            {"g", 1, 0, 0, missing, 28, true, true},
            {"-", 1, 0, 0, missing, 28, true, true},
        });
}

// Class tests and bit operations ---------------------------------------------------------------

TEST(ClassTests, AnswerTheDigitClassesOfEveryByte) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto c = static_cast<std::uint8_t>(b);
    const bool decimal = b >= '0' && b <= '9';
    const bool hex = decimal || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
    // The tests answer with a class bit, not with 1: '7' gives 0x20 as a decimal digit and 0x40 as
    // a hexadecimal one, while 'a' gives 0 and 0x40.
    EXPECT_EQ(varno::is_decimal_byte(c), decimal ? 0x20u : 0u);
    EXPECT_EQ(varno::is_hexadecimal_byte(c), hex ? 0x40u : 0u);
    EXPECT_EQ(varno_run::is_hexadecimal_byte(c), hex ? 0x40u : 0u);
  }
}

TEST(BitOperations, ShiftsAndRotations) {
  // The highest and lowest bits are both set, so a rotation by 1 differs from the shift by 1 in
  // either direction.
  constexpr std::uint64_t v = 0x8123456789ABCDEFull;
  struct Row {
    std::uint32_t count;
    std::uint64_t left, right, rotl, rotr;
  };
  // Shifts by 64 or more must give 0, where the plain C++ operators are undefined. Rotations use
  // the count modulo 64: 65 acts as 1, and 0xFFFFFFFF as 63, which to the left equals a rotation
  // by 1 to the right.
  const Row rows[] = {
      {0, v, v, v, v},
      {1, 0x02468ACF13579BDEull, 0x4091A2B3C4D5E6F7ull, 0x02468ACF13579BDFull,
       0xC091A2B3C4D5E6F7ull},
      {4, 0x123456789ABCDEF0ull, 0x08123456789ABCDEull, 0x123456789ABCDEF8ull,
       0xF8123456789ABCDEull},
      {32, 0x89ABCDEF00000000ull, 0x0000000081234567ull, 0x89ABCDEF81234567ull,
       0x89ABCDEF81234567ull},
      {36, 0x9ABCDEF000000000ull, 0x0000000008123456ull, 0x9ABCDEF812345678ull,
       0x789ABCDEF8123456ull},
      {63, 0x8000000000000000ull, 1, 0xC091A2B3C4D5E6F7ull, 0x02468ACF13579BDFull},
      {64, 0, 0, v, v},
      {65, 0, 0, 0x02468ACF13579BDFull, 0xC091A2B3C4D5E6F7ull},
      {0xFFFFFFFFu, 0, 0, 0xC091A2B3C4D5E6F7ull, 0x02468ACF13579BDFull},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.count);
    EXPECT_EQ(shift_left_64(v, r.count), r.left);
    EXPECT_EQ(shift_right_64(v, r.count), r.right);
    EXPECT_EQ(rotate_left_64(v, r.count), r.rotl);
    EXPECT_EQ(rotate_right_64(v, r.count), r.rotr);
  }
}

}  // namespace
}  // namespace numbers_test
