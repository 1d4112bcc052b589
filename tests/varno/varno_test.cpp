// End-to-end tests of the varno tool: the real binary, exact bytes on standard output and
// standard error, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

using Args = std::vector<std::string>;

// One run of the tool and what it must give. The tables fill the members by position, so their
// order is part of every row: a plain success gives only arguments and output, a failing row adds
// the status, and a row with a note must write out status 0 to reach the last member.
struct Case {
  Args args;
  // Holds the result or the last-chance report, since that report is expected on standard output
  // too. A text with a zero byte in it needs the string constructor that takes a length, because a
  // bare literal would end at the zero.
  std::string out;  // exact bytes on standard output
  int status = 0;
  // Compared in every row, so a row that leaves it out demands a silent standard error.
  std::string err = "";  // the notes on standard error
};

// A note line: a line feed ends it, which a Windows program's standard error (a text stream)
// writes as CR LF.
std::string note(const std::string& text) {
  // Only this line ending depends on the target; the results' line feeds and the report's CR LF
  // are expected to be the same everywhere.
  return "varno: note: " + text + (target_is_windows() ? "\r\n" : "\n");
}
// A note on the characters that a reader left: TEXT, what was read of it and as what, the rest.
std::string unread(const std::string& text, const std::string& value, const std::string& read,
                   const std::string& rest) {
  // For 4.7k the value is 4.7000000000000002, what was read is 4.7 and the rest is k: the value is
  // written as the tool prints it, the other two are pieces of the argument. The sentence names no
  // start position, so rows that start after the first character build their note by hand.
  return note("\"" + text + "\" was read as " + value + " from \"" + read +
              "\"; the characters \"" + rest + "\" after it were not read");
}

// Goes through bin_path, so the environment can point these tests at a cross-built program. With
// the default options the child finds its standard input at its end at once, and both of its
// outputs are captured.
ProcessResult varno(const Args& args, const RunOptions& options = {}) {
  return run_process(bin_path("varno"), args, options);
}

// Builds the text of the failure trace. The marks around the arguments keep an empty one, or one
// with blanks, visible: form-integer, 0 and an empty form give varno «form-integer» «0» «».
std::string joined(const Args& args) {
  std::string text = "varno";
  for (const std::string& a : args) text += " «" + a + "»";
  return text;
}

// Windows hands a program at most 32767 characters of command line (with the quotes around each
// argument): a longer case cannot be given there and is left out of a run against Windows
// programs.
bool fits_the_command_line(const Args& args) {
  std::size_t length = 5;  // "varno"
  // Adds two quotes and a blank for each argument. size() counts bytes, which for UTF-8 text is
  // never less than its characters. The row with 32766 Z places comes to 5 + 12 + 12 + 32773 =
  // 32802 and is left out on Windows.
  for (const std::string& a : args) length += a.size() + 3;
  return !target_is_windows() || length <= 32767;
}

// Runs the rows in order, each in a process of its own. The checks are EXPECT and not ASSERT, so a
// row that fails is reported and the later rows still run.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A row left out here leaves no mark in the test's result, so a run against Windows programs
    // can cover fewer rows and still pass.
    if (!fits_the_command_line(c.args)) continue;
    // The trace lasts until the end of this pass of the loop, so a failure names its own command
    // line and not that of an earlier row.
    SCOPED_TRACE(joined(c.args));
    const ProcessResult r = varno(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// The runtime's last-chance report of an exception that no handler takes: an empty line, the
// subject (when there is one) with ")" and a blank before the message, and the procedure line.
std::string report(const std::string& subject, const std::string& message,
                   const std::string& procedure, int line, bool fault = false) {
  // For the form TD the parts make an empty line, then "TD) ERROR:  T left of radix digit.", then
  // "(Varno_Run$Format.Integer @ 105)  Terminating after a fatal exception occured.", with CR LF
  // after each on every target.
  std::string text = "\r\n";
  if (!subject.empty()) text += subject + ") ";
  // The spelling and the double blanks belong to the compared bytes; changing one here fails every
  // row that expects a report. A fault differs from an ordinary error in one phrase of this line
  // only.
  text += message + "\r\n(" + procedure + " @ " + std::to_string(line) + ")  Terminating after " +
          (fault ? "a program fault" : "a fatal") + " exception occured.\r\n";
  return text;
}

// An ordinary error ends the thread with -4, a fault with -1.
constexpr int k_error_status = 252;
// Both constants are the low 8 bits of the thread's code, which is what run_process reads from the
// child's exit status: -4 & 0xFF is 252 and -1 & 0xFF is 255.
constexpr int k_fault_status = 255;

// ---- form-integer ------------------------------------------------------------------------------

TEST(VarnoFormInteger, WorkedTableThroughTheCellEntry) {
  // D places pad with blanks and Z places with zeros, and a value too wide for its form fills the
  // form with asterisks: -1234 needs five places, so SSSD gives four asterisks. Z places to the
  // right of D places round, with an exact half going down, so 12350 gives 12300 and 12351 gives
  // 12400, while T places cut 12399 to 12300. Separators with no digit before them become blanks,
  // which keeps the width: 12 in DDD,DDD,DDD still takes 11 characters. A negative value is taken
  // as a value here, without "--" before it.
  expect_cases({
      {{"form-integer", "0", "MD#"}, "0\n"},
      {{"form-integer", "0", ""}, "0\n"},
      {{"form-integer", "-1234", "MD#"}, "-1234\n"},
      {{"form-integer", "-1234", ""}, "-1234\n"},
      {{"form-integer", "1234", "MD"}, "**\n"},
      {{"form-integer", "5", "DDD"}, "  5\n"},
      {{"form-integer", "0", "DDD"}, "  0\n"},
      {{"form-integer", "12345", "DDD"}, "***\n"},
      {{"form-integer", "42", "ZZZZ"}, "0042\n"},
      {{"form-integer", "0", "ZZZ"}, "000\n"},
      {{"form-integer", "1234", "NNNNNN"}, "1234\n"},
      {{"form-integer", "5", "5"}, "    5\n"},
      {{"form-integer", "12", "D10"}, "        12\n"},
      {{"form-integer", "-5", "SSSD"}, "  -5\n"},
      {{"form-integer", "5", "SSSD"}, "  +5\n"},
      {{"form-integer", "-123", "SSSD"}, "-123\n"},
      {{"form-integer", "-1234", "SSSD"}, "****\n"},
      {{"form-integer", "-5", "MMMD"}, "  -5\n"},
      {{"form-integer", "5", "MMMD"}, "   5\n"},
      {{"form-integer", "-123", "MMMD"}, "-123\n"},
      {{"form-integer", "-1234", "MMMD"}, "****\n"},
      {{"form-integer", "7", "SD#"}, "+7\n"},
      {{"form-integer", "1234567", "DDD,DDD,DDD"}, "  1,234,567\n"},
      {{"form-integer", "12", "DDD,DDD,DDD"}, "         12\n"},
      {{"form-integer", "123456", "DDD_DDD"}, "123_456\n"},
      {{"form-integer", "123456", "DD,DDD"}, "******\n"},
      {{"form-integer", "12345", "DD,DDD"}, "12,345\n"},
      {{"form-integer", "12", "$$$$D"}, "  $12\n"},
      {{"form-integer", "12", "$***D"}, "$**12\n"},
      {{"form-integer", "1234", "******"}, "**1234\n"},
      {{"form-integer", "12345", "DDDZZ"}, "12300\n"},
      {{"form-integer", "12350", "DDDZZ"}, "12300\n"},
      {{"form-integer", "12351", "DDDZZ"}, "12400\n"},
      {{"form-integer", "12345", "DDDTT"}, "12300\n"},
      {{"form-integer", "12399", "DDDTT"}, "12300\n"},
      {{"form-integer", "255", "HH"}, "FF\n"},
      {{"form-integer", "255", "hhhh"}, "  ff\n"},
      {{"form-integer", "255", "ZZZH"}, "00FF\n"},
      {{"form-integer", "10", "B#"}, "1010\n"},
      {{"form-integer", "8", "OOO"}, " 10\n"},
      {{"form-integer", "3", "=D5D"}, "DDDDD3\n"},
      {{"form-integer", "-1", "D#"}, "18446744073709551615\n"},
      {{"form-integer", "-9223372036854775808", "MD#"}, "-9223372036854775808\n"},
  });
}

// The same 64 bits print as a signed or an unsigned number, and the form decides which: a form
// with an M place shows the sign, a bare D# shows the pattern.
TEST(VarnoFormInteger, ValueIsASixtyFourBitPattern) {
  // The first two rows give one value to both kinds of form. ~0 sets all 64 bits, so the signed
  // form shows -1 for it as well.
  expect_cases({
      // The largest unsigned value is the pattern of -1.
      {{"form-integer", "18446744073709551615", "MD#"}, "-1\n"},
      {{"form-integer", "18446744073709551615", "D#"}, "18446744073709551615\n"},
      // The value is an integer constant of the runtime: prefixes and signs are its own.
      {{"form-integer", "#FF", "D#"}, "255\n"},
      {{"form-integer", "~0", "MD#"}, "-1\n"},
  });
}

// The value is first cut to the width of --bits and only then formatted, so the unsigned form of
// -1 has as many one bits as the width: 255 for 8 bits, 65535 for 16 and 4294967295 for 32.
TEST(VarnoFormInteger, NarrowerEntriesTakeTheLowBitsSignExtended) {
  // Bits above the width are dropped without an error: 300 - 256 leaves 44 in 8 bits, and
  // 4294967296, which is 2 to the power 32, leaves 0 in 32 bits.
  expect_cases({
      {{"form-integer", "--bits", "32", "-1", "D#"}, "4294967295\n"},
      {{"form-integer", "--bits", "8", "-1", "D#"}, "255\n"},
      {{"form-integer", "--bits", "16", "-1", "MD#"}, "-1\n"},
      {{"form-integer", "--bits", "16", "-1", "D#"}, "65535\n"},
      {{"form-integer", "--bits", "64", "-1", "D#"}, "18446744073709551615\n"},
      // 255 as an 8-bit variable is -1 to a signed form.
      {{"form-integer", "--bits", "8", "255", "MD#"}, "-1\n"},
      {{"form-integer", "--bits", "8", "300", "D#"}, "44\n"},
      {{"form-integer", "--bits", "32", "4294967296", "D#"}, "0\n"},
      {{"form-integer", "--bits", "32", "-2147483648", "MD#"}, "-2147483648\n"},
  });
}

// Pins the forms in which sign places carry a count. M3D# prints -123 whole, because its # belongs
// to the D; a # that follows the M's own count is refused.
TEST(VarnoFormInteger, SignsAreNeverLostNorDoubled) {
  // M8# and M8#D raise the same report for values of one, three and eight digits, so the refusal
  // comes from the form and not from the width of the value. MMMD is a valid form that is too
  // narrow for -1234, and therefore gives asterisks and status 0.
  expect_cases({
      {{"form-integer", "--", "-123", "M3D#"}, "-123\n"},
      {{"form-integer", "--", "-12345678", "M8#"},
       report("M8#", "ERROR:  Can't mix lead character types.", "Varno_Run$Format.Cell", 283),
       k_error_status},
      {{"form-integer", "--", "-123", "M8#D"},
       report("M8#D", "ERROR:  Can't mix lead character types.", "Varno_Run$Format.Cell", 283),
       k_error_status},
      {{"form-integer", "--", "-5", "M8#D"},
       report("M8#D", "ERROR:  Can't mix lead character types.", "Varno_Run$Format.Cell", 283),
       k_error_status},
      {{"form-integer", "--", "-1234", "MMMD"}, "****\n"},
  });
}

// T places cut every value at their place: a value narrower than the places before them shows 0
// instead of being refused.
TEST(VarnoFormInteger, TruncationAcceptsEveryValue) {
  // The T places print as zeros and the D places before them pad with blanks: 5 and 99 in DDDTT
  // both give three blanks and 00, and 255 gives two blanks and 200. The last row shows the limit
  // of this: with DT# the value 255 gives two asterisks.
  expect_cases({
      {{"form-integer", "5", "DDDTT"}, "   00\n"},
      {{"form-integer", "99", "DDDTT"}, "   00\n"},
      {{"form-integer", "255", "DDDTT"}, "  200\n"},
      {{"form-integer", "0", "DTT"}, " 00\n"},
      {{"form-integer", "255", "DTT"}, "200\n"},
      {{"form-integer", "255", "DT#"}, "**\n"},
  });
}

// ---- form-real ---------------------------------------------------------------------------------

TEST(VarnoFormReal, ProgramFormAndEmptyForm) {
  // Each value goes through both forms, because they differ in sign, padding and range. d#.d5
  // drops a minus sign and fills its five fraction places with blanks, so 1000 ends in four of
  // them; the empty form keeps the sign, adds no blanks and changes to an exponent for very small
  // and large values. Its mantissa need not lie between 1 and 10: 2e-06 prints as 0.20000e-5, and
  // 99999.999995 rounds up to 10.00000e4. The blanks at the ends of the expected texts are
  // significant.
  expect_cases({
      {{"form-real", "159.15494309189535", "d#.d5"}, "159.15494\n"},
      {{"form-real", "159.15494309189535", ""}, "159.15494\n"},
      {{"form-real", "1000", "d#.d5"}, "1000.0    \n"},
      {{"form-real", "1000", ""}, "1000.0\n"},
      {{"form-real", "0", "d#.d5"}, "0.0    \n"},
      {{"form-real", "0", ""}, "0.0\n"},
      {{"form-real", "-0", "d#.d5"}, "0.0    \n"},
      {{"form-real", "-0", ""}, "0.0\n"},
      {{"form-real", "1e-06", "d#.d5"}, "0.0    \n"},
      {{"form-real", "1e-06", ""}, " 1.00000e-6\n"},
      {{"form-real", "1.5e12", "d#.d5"}, "1500000000000.0    \n"},
      {{"form-real", "1.5e12", ""}, " 1.50000e12\n"},
      {{"form-real", "1.0", "d#.d5"}, "1.0    \n"},
      {{"form-real", "0.5", ""}, "0.5\n"},
      {{"form-real", "-0.5", "d#.d5"}, "0.5    \n"},
      {{"form-real", "-0.5", ""}, "-0.5\n"},
      {{"form-real", "-159.15494309189535", "d#.d5"}, "159.15494\n"},
      {{"form-real", "-159.15494309189535", ""}, "-159.15494\n"},
      {{"form-real", "2e-06", ""}, " 0.20000e-5\n"},
      {{"form-real", "123456.789", "d#.d5"}, "123456.789  \n"},
      {{"form-real", "123456.789", ""}, " 1.23457e5\n"},
      {{"form-real", "99999.99999", "d#.d5"}, "99999.99999\n"},
      {{"form-real", "99999.99999", ""}, "99999.99999\n"},
      {{"form-real", "99999.999995", "d#.d5"}, "100000.0    \n"},
      {{"form-real", "99999.999995", ""}, "10.00000e4\n"},
      {{"form-real", "0.000123", "d#.d5"}, "0.00012\n"},
      {{"form-real", "12.5", "d#.d5"}, "12.5    \n"},
      {{"form-real", "3.14159265358979", ""}, "3.14159\n"},
      {{"form-real", "1e-300", ""}, " 1.00000e-300\n"},
      {{"form-real", "2.2250738585072014e-308", "d#.d5"}, "0.0    \n"},
      {{"form-real", "2.2250738585072014e-308", ""}, " 0.22251e-307\n"},
  });
}

// Covers scientific forms, sign places, separators in the fraction and the three kinds of fraction
// place.
TEST(VarnoFormReal, MoreForms) {
  // For 1000 the fraction places differ only in what follows the last digit needed: N5 stops after
  // 1000.0, Z5 writes all five zeros, and D5 in the table above pads with blanks. A single M stays
  // in its own place, so -0.5 in MDDD.ZZ has blanks between the minus and the 0. The value 0.125
  // lies exactly halfway and gives 0.12 in two places.
  expect_cases({
      {{"form-real", "159.15494309189535", "MZ.Z5eMD#"}, " 1.59155e2\n"},
      {{"form-real", "-159.15494309189535", "MZ.Z5eMD#"}, "-1.59155e2\n"},
      {{"form-real", "0", "MZ.Z5eMD#"}, " 0.00000e0\n"},
      {{"form-real", "0.5", "MZ.Z5eMD#"}, " 0.50000e0\n"},
      {{"form-real", "159.15494309189535", "DDD.DD"}, "159.15\n"},
      {{"form-real", "1000", "DDD.DD"}, "******\n"},
      {{"form-real", "0.125", "DDD.DD"}, "  0.12\n"},
      {{"form-real", "-0.5", "MDDD.ZZ"}, "-  0.50\n"},
      {{"form-real", "12.5", "MDDD.ZZ"}, "  12.50\n"},
      {{"form-real", "159.15494309189535", "SD#.D2"}, "+159.15\n"},
      {{"form-real", "1000", "D#.N5"}, "1000.0\n"},
      {{"form-real", "1000", "D#.Z5"}, "1000.00000\n"},
      {{"form-real", "123456.789", "D#.DD,DDD"}, "123456.78,9  \n"},
      {{"form-real", "159.15494309189535", "MD.DDDeSDD"}, " 1.592e+ 2\n"},
      {{"form-real", "12.5", "d#"}, "12\n"},
      // The value is the runtime's real constant: what follows it is ignored.
      {{"form-real", "4.7k", "d#.d5"},
       "4.7    \n",
       0,
       unread("4.7k", "4.7000000000000002", "4.7", "k")},
  });
}

// Looks at the edges where a value and its form do not match: too few places, a missing sign
// place, or more than one place before the point.
TEST(VarnoFormReal, NeverAnotherNumber) {
  // M7D has eight places before the point and -12345678.5 needs nine, so the whole form becomes
  // asterisks. Upper-case D without a sign place refuses -1.5 in the same way, while lower-case d
  // prints 1.5 without its sign. Two digit places before an exponent shift it by one: 1.5 in
  // DZ.ZZeMD# is 15.00e-1. In contrast to MDDD.ZZ above, a run of M places moves the minus next to
  // the first digit. The report for D#Z.D names only the part before the point, D#Z.
  expect_cases({
      {{"form-real", "--", "-0.5", "MMMD.ZZ"}, "  -0.50\n"},
      {{"form-real", "--", "-1.5", "MMMD.ZZ"}, "  -1.50\n"},
      {{"form-real", "--", "-12345678.5", "M7D.Z4"}, "*************\n"},
      {{"form-real", "5", "x"}, "*\n"},
      {{"form-real", "--", "-1.5", "D#.DD"}, "****\n"},
      {{"form-real", "--", "-1.5", "d#.d5"}, "1.5    \n"},
      {{"form-real", "--", "1.5", "DZ.DD"}, " 1.5 \n"},
      {{"form-real", "--", "-7.25", "MDZ.Z"}, "- 7.2\n"},
      {{"form-real", "--", "123.456", "MDZ.Z"}, "123.5\n"},
      {{"form-real", "--", "123.456", "DZ.ZZeMD#"}, "12.35e1\n"},
      {{"form-real", "--", "1.5", "DZ.ZZeMD#"}, "15.00e-1\n"},
      {{"form-real", "--", "123.7", "DDT.D"}, "123.7\n"},
      {{"form-real", "--", "-5e-324", "MD.Z5"}, "-0.00000\n"},
      {{"form-real", "5", "D#Z.D"},
       report("D#Z", "ERROR:  Z round is to the right of T truncation.", "Varno_Run$Format.Integer",
              118),
       k_error_status},
  });
}

// Giving the bits goes around the decimal reader, so two neighbouring doubles can be told apart.
// The prefix may be 0x or 0X, the digits may be of either case, and there must be exactly 16 of
// them; the table of usage errors holds the shorter and longer ones.
TEST(VarnoFormReal, ValueGivenAsTheDoublesBits) {
  // The first two rows differ in the last bit only, and the change from fixed to scientific lies
  // between them. 0x408f3ffffffffffb is five units below 1000 and gets the exponent 3, so its
  // mantissa lies just under 1 and rounds to 1.0. 0x40f869fffffffff9 is seven units below 100000
  // and gets the exponent 4, so its mantissa rounds to 10: the empty form prints that as
  // 10.00000e4, and D.D5eMD#, with one place before the point, gives asterisks.
  expect_cases({
      // The bounds of the empty form's choice: 99999.99999000001 still fixed, the next double
      // above it scientific, 9e-05 (exclusive) scientific.
      {{"form-real", "0x40F869FFFFF583A6", ""}, "99999.99999\n"},
      {{"form-real", "0x40F869FFFFF583A7", ""}, "10.00000e4\n"},
      {{"form-real", "0x3F1797CC39FFD60F", ""}, " 0.90000e-4\n"},
      {{"form-real", "9e-05", ""}, " 0.90000e-4\n"},
      {{"form-real", "0X3ff0000000000000", "d#.d5"}, "1.0    \n"},
      // The smallest denormal prints as zero in a fixed form.
      {{"form-real", "0x0000000000000001", "d#.d5"}, "0.0    \n"},
      {{"form-real", "0x8000000000000000", ""}, "0.0\n"},
      // A few units below a power of ten: the exponent comes from the standard library's log10
      // (glibc's), whichever target formats.
      {{"form-real", "0x408f3ffffffffffb", "D.D5eMD#"}, "1.0    e3\n"},
      {{"form-real", "0x408f3ffffffffffb", "MD.D18eMD#"}, " 0.999999999999999488e3\n"},
      {{"form-real", "0x40f869fffffffff9", ""}, "10.00000e4\n"},
      {{"form-real", "0x40f869fffffffff9", "D.D5eMD#"}, "*********\n"},
      {{"form-real", "0x40f869fffffffff9", "MD.D18eMD#"}, " 9.99999999999998976 e4\n"},
  });
}

// In these forms the 1 before the point is a fixed part and the exponent after p is a power of
// two; a form such as D1.D is refused, as the table of failures shows.
TEST(VarnoFormReal, HexadecimalForms) {
  // 1.5 is 1.8 in hexadecimal, hence +1.800p+0, and 0.5 is 1 times 2 to the power -1, hence
  // 1.00p-1. The case of the H places sets the case of the digits. The value -2 gives six
  // asterisks, one for each character of 1.HHpH.
  expect_cases({
      {{"form-real", "1.5", "S1.HHHpSH#"}, "+1.800p+0\n"},
      {{"form-real", "0.5", "1.HHpMH"}, "1.00p-1\n"},
      {{"form-real", "#1.ABC", "1.hhhpH"}, "1.abcp0\n"},
      // Without a sign place a negative value is all asterisks.
      {{"form-real", "-2", "1.HHpH"}, "******\n"},
  });
}

// ---- form-string -------------------------------------------------------------------------------

TEST(VarnoFormString, Examples) {
  // In CC-C# two characters are copied, the dash is written as itself, and C# copies all that
  // remain: abcdef becomes ab-cdef. In X=XC the X skips a, =X writes a literal X, and C copies b.
  // A form that is only a number repeats the whole text, so 0 gives an empty line, while an empty
  // form copies the text once. A count after a literal repeats that literal, as in -5C#.
  expect_cases({
      {{"form-string", "abc", "U#"}, "ABC\n"},
      {{"form-string", "abcdef", "CC-C#"}, "ab-cdef\n"},
      {{"form-string", "abc", "X=XC"}, "Xb\n"},
      {{"form-string", "ab", "3"}, "ababab\n"},
      {{"form-string", "*", "4"}, "****\n"},
      {{"form-string", "abc", ""}, "abc\n"},
      {{"form-string", "abc", "0"}, "\n"},
      {{"form-string", "ABC", "CL#"}, "Abc\n"},
      {{"form-string", "ab", "-5C#"}, "-----ab\n"},
      // A count of 0 after the first output character removes it again.
      {{"form-string", "abc", "C0"}, "\n"},
      // "--" ends the options, so a text may begin with "--".
      {{"form-string", "--", "--x", "C#"}, "--x\n"},
  });
}

// Takes results far longer than those of the other tables through the output, where a short write
// or a fixed buffer would show as missing bytes.
TEST(VarnoFormString, LongResultsAreWrittenWhole) {
  const std::string text(1000, 'q');
  expect_cases({
      {{"form-string", text, "U#"}, std::string(1000, 'Q') + "\n"},
      // #1000 is hexadecimal: 4096 copies.
      {{"form-string", "ab", "#1000"},
       [] {
         // The function is called on the spot to build the expected text: 4096 copies of two
         // characters make 8192 bytes before the line feed.
         std::string s;
         for (int i = 0; i < 4096; ++i) s += "ab";
         return s + "\n";
       }()},
  });
}

// ---- read-integer ------------------------------------------------------------------------------

TEST(VarnoReadInteger, EightBitTableFromPositionZero) {
  // The tool prints the value and then the position of the first character after the constant,
  // counted from 1: 2#1010_0101 has 11 characters, so 12 follows. The value is printed as an
  // unsigned 8-bit pattern, which makes -128 come out as 128 and ~8#7 as 248, the complement of 7.
  // Underscores count as characters but not as digits. The last row gives position 0 explicitly
  // and reads the same as the row without a position.
  expect_cases({
      {{"read-integer", "--bits", "8", "255"}, "255 4\n"},
      {{"read-integer", "--bits", "8", "-128"}, "128 5\n"},
      {{"read-integer", "--bits", "8", "2#1010_0101"}, "165 12\n"},
      {{"read-integer", "--bits", "8", "8#377"}, "255 6\n"},
      {{"read-integer", "--bits", "8", "#ff"}, "255 4\n"},
      {{"read-integer", "--bits", "8", "#_F_F"}, "255 6\n"},
      {{"read-integer", "--bits", "8", "~0"}, "255 3\n"},
      {{"read-integer", "--bits", "8", "~8#7"}, "248 5\n"},
      {{"read-integer", "--bits", "8", "-#80"}, "128 5\n"},
      {{"read-integer", "--bits", "8", "1__0"}, "10 5\n"},
      {{"read-integer", "--bits", "8", "2#1010_0101", "0"}, "165 12\n"},
  });
}

// With a start position the constant may stand inside a longer text; without one, the same
// trailing characters are an error, as 12 apples shows here and in the table of failures.
TEST(VarnoReadInteger, StartPositions) {
  // The second number still counts from the start of the text and not from the start position: #1F
  // from position 3 fills positions 3 to 5, so 6 is printed. A note names the position when
  // reading starts at 3 but not when it starts at 1, which is why the row with 12 apples can use
  // unread.
  expect_cases({
      {{"read-integer", "--bits", "8", "x=12", "3"}, "12 5\n"},
      // From a position, anything may follow the constant; a note names it.
      {{"read-integer", "--bits", "8", "x=#1F;", "3"},
       "31 6\n",
       0,
       note("\"x=#1F;\" from position 3 was read as 31 from \"#1F\"; the characters \";\" after "
            "it were not read")},
      {{"read-integer", "12 apples", "1"}, "12 3\n", 0, unread("12 apples", "12", "12", " apples")},
      // A position below 1 starts at the first character.
      {{"read-integer", "--bits", "8", "12", "-5"}, "12 3\n"},
      {{"read-integer", "--runtime", "--bits", "8", "x=12", "3"}, "12 5\n"},
  });
}

// Pins the default widths: without --bits, the reader chosen by --runtime takes 32 bits and the
// other one 64.
TEST(VarnoReadInteger, WidthsOfBothFamilies) {
  // The largest value of each width is read here, and the next one up, 4294967296 or
  // 18446744073709551616, is in the table of failures. Negative values print as their pattern at
  // that width, so -1 in 64 bits is 18446744073709551615.
  expect_cases({
      {{"read-integer", "--runtime", "4294967295"}, "4294967295 11\n"},
      {{"read-integer", "--runtime", "--bits", "32", "-2147483648"}, "2147483648 12\n"},
      {{"read-integer", "--runtime", "--bits", "8", "-128"}, "128 5\n"},
      {{"read-integer", "18446744073709551615"}, "18446744073709551615 21\n"},
      {{"read-integer", "--bits", "64", "-9223372036854775808"}, "9223372036854775808 21\n"},
      {{"read-integer", "#FFFFFFFFFFFFFFFF"}, "18446744073709551615 18\n"},
      {{"read-integer", "--bits", "64", "-1"}, "18446744073709551615 3\n"},
  });
}

// ---- read-real ---------------------------------------------------------------------------------

TEST(VarnoReadReal, Table) {
  // A row expects the 16 hexadecimal digits of the double and then its decimal text; the digits
  // pin the rounding to the last bit and tell -0 from 0. After a leading # the letter E is a
  // digit, so #1E2 is 482, and the exponent comes after P and is itself hexadecimal: #1P10 is 2 to
  // the power 16, or 65536. A decimal constant that is too large becomes inf instead of raising,
  // and a lone point reads as 0. A start position works as it does for read-integer.
  expect_cases({
      {{"read-real", "100"}, "4059000000000000 100\n"},
      {{"read-real", "0.1"}, "3FB999999999999A 0.10000000000000001\n"},
      {{"read-real", "1e3"}, "408F400000000000 1000\n"},
      {{"read-real", "1_000"}, "408F400000000000 1000\n"},
      {{"read-real", "1E_1_0"}, "4202A05F20000000 10000000000\n"},
      {{"read-real", "-4.7"}, "C012CCCCCCCCCCCD -4.7000000000000002\n"},
      {{"read-real", "4.7k"},
       "4012CCCCCCCCCCCD 4.7000000000000002\n",
       0,
       unread("4.7k", "4.7000000000000002", "4.7", "k")},
      // The reader rounds every decimal constant to the nearest double.
      {{"read-real", "0.3"}, "3FD3333333333333 0.29999999999999999\n"},
      {{"read-real", "3.14159"}, "400921F9F01B866E 3.1415899999999999\n"},
      {{"read-real", "8.5e-5"}, "3F164840E1719F80 8.5000000000000006e-05\n"},
      {{"read-real", ".5"}, "3FE0000000000000 0.5\n"},
      {{"read-real", "5."}, "4014000000000000 5\n"},
      {{"read-real", "."}, "0000000000000000 0\n"},
      {{"read-real", "-0"}, "8000000000000000 -0\n"},
      {{"read-real", "1234567890123456789"}, "43B12210F47DE981 1.2345678901234568e+18\n"},
      {{"read-real", "1e309"}, "7FF0000000000000 inf\n"},
      {{"read-real", "2#101"}, "4014000000000000 5\n"},
      {{"read-real", "8#17"}, "402E000000000000 15\n"},
      {{"read-real", "-2#101"}, "C014000000000000 -5\n"},
      // 16 is no radix of a real constant: the reader stops before the '#'.
      {{"read-real", "16#FF"}, "4030000000000000 16\n", 0, unread("16#FF", "16", "16", "#FF")},
      {{"read-real", "#1.8"}, "3FF8000000000000 1.5\n"},
      {{"read-real", "#1P10"}, "40F0000000000000 65536\n"},
      {{"read-real", "#1E2"}, "407E200000000000 482\n"},
      {{"read-real", "0e5000"}, "0000000000000000 0\n"},
      {{"read-real", "#FFFFFFFFFFFFFFFF"}, "43F0000000000000 1.8446744073709552e+19\n"},
      {{"read-real", "x=2.5", "3"}, "4004000000000000 2.5\n"},
  });
}

// Characters that a reader did not read: a note on standard error for each reading, the output
// and the status those of the plain reading.
TEST(VarnoReadReal, NotesTheCharactersItDidNotRead) {
  // Reading stops at the first character that cannot continue the constant, and what was read
  // decides the value: the comma in 1,5 leaves 1, and a constant with a radix has no fraction, so
  // 2#101.1 leaves 5. In 1e309x the note shows the value inf beside the characters 1e309. The row
  // with 1e leaves the note empty on purpose, since its report is the whole outcome.
  expect_cases({
      {{"read-real", "1,5"}, "3FF0000000000000 1\n", 0, unread("1,5", "1", "1", ",5")},
      {{"read-real", "1e309x"}, "7FF0000000000000 inf\n", 0, unread("1e309x", "inf", "1e309", "x")},
      {{"read-real", "x=2.5y", "3"},
       "4004000000000000 2.5\n",
       0,
       note("\"x=2.5y\" from position 3 was read as 2.5 from \"2.5\"; the characters \"y\" after "
            "it were not read")},
      {{"read-real", "2#101.1"}, "4014000000000000 5\n", 0, unread("2#101.1", "5", "2#101", ".1")},
      // A reading that raises has its report, and no note.
      {{"read-real", "1e"},
       report("1e", "FAULT:  Missing decimal number.", "Varno``Signed.Decimal", 37, true),
       k_fault_status},
  });
  // A note is no output: a full standard output still ends with the write's code.
  RunOptions full;
  // Every write to this device fails for want of space, so the result is lost while standard error
  // is still captured.
  full.stdout_path = "/dev/full";
  const ProcessResult r = varno({"read-real", "1,5"}, full);
  EXPECT_EQ(r.status, 23);
  // The comparison is exact, so the note must arrive whole and nothing else may stand beside it on
  // standard error.
  EXPECT_EQ(r.err, unread("1,5", "1", "1", ",5"));
}

// ---- unquote -----------------------------------------------------------------------------------

TEST(VarnoUnquote, TextAndRest) {
  // Two lines are expected, the unquoted text and then whatever follows the closing quote, so a
  // text with no rest ends in an empty line. A doubled quote stands for one, ^ with three decimal
  // digits gives that character code, ^^ gives a single ^, ^M gives the control character 13, and
  // ^# up to the next # takes pairs of hexadecimal digits: 41_42 is AB. Double quotes serve as
  // delimiters as well as single ones.
  expect_cases({
      {{"unquote", "'abc'"}, "abc\n\n"},
      {{"unquote", "'it''s'"}, "it's\n\n"},
      {{"unquote", "'a^065b'"}, "aAb\n\n"},
      {{"unquote", "'a^^b'"}, "a^b\n\n"},
      {{"unquote", "'^M'"}, "\r\n\n"},
      {{"unquote", "'x'y"}, "x\ny\n"},
      {{"unquote", "\"\""}, "\n\n"},
      {{"unquote", "'^#41_42#'"}, "AB\n\n"},
      // A produced byte 0 is written like any other.
      {{"unquote", "'a^000b'"}, std::string("a\0b\n\n", 5)},
  });
}

// ---- text beyond ASCII
// ---------------------------------------------------------------------------

// Arguments arrive as typed, in UTF-8, on every target (Windows' ANSI code page would turn "ö" and
// "Ω" into "o" and "O", and fullwidth digits into ASCII ones); the runtime works on their bytes.
TEST(VarnoText, Utf8ArgumentsAreTheirBytes) {
  // The same string is the argument and the expected output, so any conversion on the way in or
  // out shows as a difference.
  const std::string file_name = "Messwerte/Gr\u00F6\u00DFe-\u03A9.txt";
  // The letter ö is two bytes in UTF-8, and neither is an ASCII letter, so U# leaves them as they
  // are. The fullwidth digit 7 is not an ASCII digit for the reader either, which therefore finds
  // no constant at all.
  expect_cases({
      {{"form-string", file_name, ""}, file_name + "\n"},
      {{"unquote", "'Gr\u00F6\u00DFe \u03A9.txt'"}, "Gr\u00F6\u00DFe \u03A9.txt\n\n"},
      // Upper case changes the ASCII letters only.
      {{"form-string", "gr\u00F6\u00DFe \u03C9", "U#"}, "GR\u00F6\u00DFE \u03C9\n"},
      {{"read-integer", "\uFF17"},
       report("", "ERROR:  Missing integer decimal constant.", "Varno$Integer.Varno..Cell", 63),
       k_error_status},
  });
}

// ---- failures ----------------------------------------------------------------------------------

TEST(VarnoFailures, ErrorsEndInTheReportWithStatus252) {
  const int e = k_error_status;
  expect_cases({
      // Forms.
      {{"form-integer", "1", "TD"},
       report("TD", "ERROR:  T left of radix digit.", "Varno_Run$Format.Integer", 105),
       e},
      {{"form-integer", "1", "D256"},
       report("D256", "ERROR:  An integer decimal constant is too big.", "Varno_Run$Format.Cell",
              96),
       e},
      {{"form-integer", "1", "D="},
       report("D=", "ERROR:  Literal missing at end of the form.", "Varno_Run$Format.Cell", 336),
       e},
      {{"form-real", "1", "D1.D"},
       report("D1.D", "ERROR:  Expected a \"1.\" mantissa in a real hexadecimal form.",
              "Varno_Run$Form.Ieee.Hexadecimal", 61),
       e},
      {{"form-real", "1", "D.DTT"},
       report("D.DTT", "ERROR:  More than 1 'T' in a form.", "Varno_Run$Format.Double", 114),
       e},
      {{"form-real", "1", "D#.D#"},
       report("D#.D#", "ERROR:  Variable fractional digits not allowed.", "Varno_Run$Format.Double",
              214),
       e},
      {{"form-real", "1", "1.H13pH#x"},
       report("1.H13pH#x", "ERROR:  Junk at the end of a format string.",
              "Varno_Run$Form.Ieee.Hexadecimal", 149),
       e},
      {{"form-real", "0x0000000000000001", "MZ.Z5eMD#"},
       report("", "NYI: denormal", "Varno_Run$Format.Double", 181),
       e},
      {{"form-string", "abc", "C#C#"},
       report("C#C#", "ERROR:  Only 1 # allowed in form.", "Varno_Run$Form.String", 91),
       e},
      {{"form-string", "abc", "C-#"},
       report("C-#", "ERROR:  # in form must follow C, L or U.", "Varno_Run$Form.String", 108),
       e},
      // Values of the form subcommands.
      {{"form-integer", "12a", "D"},
       report("", "ERROR:  Junk after a constant integer.", "Varno$Integer.Varno..Cell", 103),
       e},
      {{"form-integer", "18446744073709551616", "D"},
       report("", "ERROR:  An integer decimal constant is too big.", "Varno$Integer.Varno..Cell",
              84),
       e},
      {{"form-real", "x1", "d#.d5"},
       report("", "ERROR:  Missing lead digit in a real constant.", "Varno$Decimal.Mantissa", 21),
       e},
      // Integer readers.
      {{"read-integer", "--bits", "8", "256"},
       report("", "ERROR:  An integer decimal constant is too big.", "Varno$Integer.Varno..Byte",
              84),
       e},
      {{"read-integer", "--bits", "8", "-129"},
       report("", "ERROR:  An integer decimal constant is too big.", "Varno$Integer.Varno..Byte",
              80),
       e},
      {{"read-integer", "--bits", "8", "8#400"},
       report("", "ERROR:  An octal constant is too big.", "Varno$Integer.Octal..Byte", 38),
       e},
      {{"read-integer", "--bits", "8", "-#81"},
       report("", "ERROR:  A negative integer constant is too big.", "Varno$Integer.Varno..Byte",
              93),
       e},
      {{"read-integer", "--bits", "8", "12a"},
       report("", "ERROR:  Junk after a constant integer.", "Varno$Integer.Varno..Byte", 103),
       e},
      {{"read-integer", "--bits", "8", "2#12"},
       report("", "ERROR:  Junk after an integer constant.", "Varno$Integer.Binary..Byte", 46),
       e},
      {{"read-integer", "--bits", "8", "16#FF"},
       report("", "ERROR:  Junk after a constant integer.", "Varno$Integer.Varno..Byte", 103),
       e},
      {{"read-integer", "--bits", "8", "_1"},
       report("", "ERROR:  Missing integer decimal constant.", "Varno$Integer.Varno..Byte", 63),
       e},
      {{"read-integer", "--bits", "8", ""},
       report("", "ERROR:  Missing integer decimal constant.", "Varno$Integer.Varno..Byte", 63),
       e},
      {{"read-integer", "--bits", "8", "1_"},
       report("", "ERROR:  Trailing underscore on an integer constant.",
              "Varno$Integer.Varno..Byte", 74),
       e},
      {{"read-integer", "--bits", "8", "2#"},
       report("", "ERROR:  No digits in an integer constant.", "Varno$Integer.Binary..Byte", 45),
       e},
      {{"read-integer", "12 apples"},
       report("", "ERROR:  Junk after a constant integer.", "Varno$Integer.Varno..Cell", 103),
       e},
      {{"read-integer", "--runtime", "4294967296"},
       report("", "ERROR:  An integer decimal constant is too big.",
              "Varno_Run$Integer.Varno..Word", 84),
       e},
      {{"read-integer", "--runtime", "--bits", "8", "8#400"},
       report("", "ERROR:  An octal constant is too big.", "Varno_Run$Integer.Octal..Byte", 38),
       e},
      {{"read-integer", "-9223372036854775809"},
       report("", "ERROR:  An integer decimal constant is too big.", "Varno$Integer.Varno..Cell",
              80),
       e},
      {{"read-integer", "#1_0000_0000_0000_0000"},
       report("", "ERROR:  A Hexadecimal constant is too big.", "Varno$Integer.Hexadecimal..Cell",
              52),
       e},
      // Real reader.
      {{"read-real", "2#"},
       report("", "ERROR:  No digits in an integer constant.", "Varno$Integer.Binary..Cell", 45),
       e},
      {{"read-real", "3#1"},
       report("3#1", "ERROR:  Radiax must be 2 or 8.", "Varno$Real.Varno.Binary..Double", 34),
       e},
      {{"read-real", "#"},
       report("", "ERROR:  Missing lead digit in a real constant.", "Varno$Hexadecimal.Mantissa",
              20),
       e},
      {{"read-real", "x1"},
       report("", "ERROR:  Missing lead digit in a real constant.", "Varno$Decimal.Mantissa", 21),
       e},
      {{"read-real", "1e5_"},
       report("1e5_", "ERROR:  Trailing underscore on a constant.", "Varno$Signed.Decimal", 52),
       e},
      // Unquoting.
      {{"unquote", "'"},
       report("", "ERROR:  Quote under 2 characters long.", "Varno$Unquote..String", 26),
       e},
      {{"unquote", ""},
       report("", "ERROR:  Quote under 2 characters long.", "Varno$Unquote..String", 26),
       e},
      {{"unquote", "'ab"},
       report("", "ERROR:  Missing closing delimiter.", "Varno$Unquote..String", 111),
       e},
      {{"unquote", "'ab^"},
       report("", "ERROR:  No text after escape (?\?\?).", "Varno$Unquote..String", 44),
       e},
      {{"unquote", "'ab^'"},
       report("", "ERROR:  Invalid control character.", "Varno$Unquote..String", 98),
       e},
      {{"unquote", "'^25x'"},
       report("", "ERROR:  Expected 3 decimal digits.", "Varno$Unquote..String", 55),
       e},
      {{"unquote", "'^256'"},
       report("", "ERROR:  Decimal character code is over 255.", "Varno$Unquote..String", 58),
       e},
      {{"unquote", "'^a'"},
       report("", "ERROR:  Invalid control character.", "Varno$Unquote..String", 98),
       e},
      {{"unquote", "'^#_41#'"},
       report("", "ERROR:  A leading undercore is not allowed in a hexadecimal quote sequence.",
              "Varno$Unquote..String", 67),
       e},
      {{"unquote", "'^##'"},
       report("", "ERROR:  Expected pairs of hexadecimal digits.", "Varno$Unquote..String", 68),
       e},
      {{"unquote", "'^#41"},
       report("", "ERROR:  No closing pound sign in a hexadecimal sequence.",
              "Varno$Unquote..String", 72),
       e},
      {{"unquote", "'^#4x#'"},
       report("", "ERROR:  Expected a hexadecimal digit in a quote sequence.",
              "Varno$Unquote..String", 77),
       e},
      {{"unquote", "'^#41_#'"},
       report("", "ERROR:  A trailing undercore is not allowed in a hexadecimal quote sequence.",
              "Varno$Unquote..String", 87),
       e},
  });
}

// Forms that ask for more than their counts hold end in the forms' report, never in a wrapped
// count's result or the C++-exception dump.
TEST(VarnoFailures, FormsBeyondTheirCountsEndInTheReport) {
  const int e = k_error_status;
  const std::string too_big = "ERROR:  An integer decimal constant is too big.";
  const std::string invalid = "ERROR:  Invalid floating point format.";
  // Makes 32767 places before the point, the Z places and one D, in a form of 32770 characters. On
  // Windows this row and the one with 70000 places are too long for the command line and are left
  // out.
  const std::string wide_real = std::string(32766, 'Z').append("D.D5");
  const std::string long_run = std::string(70000, 'D');
  // 65537 and 4294967297 are one more than 2 to the power 16 and 32: a count kept in that many
  // bits would wrap to 1 and the form would print a plain 5. D200 fits such a count but is still
  // refused, at another place in the formatter. The two rows at the end hold the accepted side:
  // D127 gives 126 blanks and the digit, and -255 gives 255 dashes.
  expect_cases({
      {{"form-integer", "5", "D65537"},
       report("D65537", too_big, "Varno_Run$Format.Integer", 58),
       e},
      {{"form-integer", "5", "D4294967297"},
       report("D4294967297", too_big, "Varno_Run$Format.Integer", 58),
       e},
      {{"form-integer", "5", "D200"}, report("D200", too_big, "Varno_Run$Format.Cell", 96), e},
      {{"form-real", "159.15494", wide_real},
       report(wide_real, invalid, "Varno_Run$Format.Double", 42),
       e},
      {{"form-real", "1", long_run},
       report(long_run, invalid, "Varno_Run$Parse.Form.Field", 31),
       e},
      {{"form-real", "1", "D200.D"},
       report("D200.D", too_big, "Varno_Run$Parse.Form.Field", 30),
       e},
      {{"form-string", "ab", "-300"}, report("-300", too_big, "Varno_Run$Form.String", 74), e},
      // The largest counts still print.
      {{"form-integer", "5", "D127"}, std::string(126, ' ').append("5\n")},
      {{"form-string", "ab", "-255"}, std::string(255, '-').append("\n")},
  });
}

// A fault differs from an error in three things that the rows check together: the status 255, the
// word fault in the last line, and a procedure name with two backquotes where errors have a dollar
// sign.
TEST(VarnoFailures, FaultsEndInTheReportWithStatus255) {
  const int f = k_fault_status;
  // An exponent letter with no digits after it is a fault, whereas 1e5_ in the table above, which
  // has a digit, is an ordinary error. Both subcommands that read a real give the same report for
  // 1e. For D.D2#eMD# the subject is the fraction's field alone, D2#.
  expect_cases({
      {{"read-real", "1e"},
       report("1e", "FAULT:  Missing decimal number.", "Varno``Signed.Decimal", 37, true),
       f},
      {{"form-real", "1e", "d#.d5"},
       report("1e", "FAULT:  Missing decimal number.", "Varno``Signed.Decimal", 37, true),
       f},
      {{"read-real", "#1p"},
       report("#1p", "FAULT:  Missing hexadecimal number.", "Varno``Signed.Hexadecimal", 28, true),
       f},
      {{"form-real", "1.5", "D.D2#eMD#"},
       report("D2#", "FAULT:  d+# in form.", "Varno_Run``Format.Fraction", 33, true),
       f},
  });
}

// The status follows the code of the exception and not the wording of its report: this report
// reads like that of any other error, yet the process ends with 12 and not 252. The same form C0
// succeeds on abc, where there is a character to remove.
TEST(VarnoFailures, StandardCodesEndWithTheirCode) {
  // A count of 0 with nothing to remove: standard code 12.
  expect_cases({
      {{"form-string", "", "C0"},
       report("", "ERROR:  Function index under 0.", "Varno_Run$Form.String", 78),
       12},
  });
}

TEST(VarnoFailures, AFailedWriteIsNoSuccess) {
  // The result cannot be written: the write's code (23) ends the process, whose report cannot be
  // written either.
  RunOptions full;
  full.stdout_path = "/dev/full";
  // One subcommand each for a formatted value, an unquoted text and a real number, all of which
  // succeed when their output can be written.
  for (const Args& args :
       {Args{"form-integer", "5", "MD#"}, Args{"unquote", "'abc'"}, Args{"read-real", "0.1"}}) {
    SCOPED_TRACE(joined(args));
    const ProcessResult r = varno(args, full);
    // Only the status is compared, because standard output goes to the device and r.out stays
    // empty whatever the tool tries to write.
    EXPECT_EQ(r.status, 23);
  }
}

// The help, the form reference and the version are written like the results: a standard output
// that cannot be written, full or a pipe nobody reads, ends the tool with the write's code (23),
// never by a signal.
TEST(VarnoFailures, TextsThatCannotBeWrittenEndWithStatus23) {
  RunOptions full;
  full.stdout_path = "/dev/full";
  RunOptions closed_pipe;
  closed_pipe.broken_pipe = true;
  const struct {
    Args args;
    // Points at one of the two option sets above, which must outlive the loop. The address also
    // tells the loop which kind of output a row uses.
    const RunOptions* options;
  } cases[] = {
      {{"help"}, &full},
      {{"help"}, &closed_pipe},
      {{"help", "forms"}, &closed_pipe},
      {{"--version"}, &closed_pipe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args) + (c.options == &full ? " > /dev/full" : " | (closed)"));
    const ProcessResult r = varno(c.args, *c.options);
    // A process ended by a signal would be reported as 128 plus the signal's number, 141 for a
    // broken pipe, so 23 shows that the tool ended by itself.
    EXPECT_EQ(r.status, 23);
    EXPECT_EQ(r.err, "");
  }
}

// The tool's console is buffered: a text goes out with one system write, the same bytes as read
// through a pipe; a result and its line feed together.
TEST(VarnoOutput, WritesWholeTexts) {
  // This must come before the runs: where another layer splits or joins the writes, their number
  // says nothing about the tool.
  if (!target_writes_can_be_counted()) GTEST_SKIP() << "the target's writes pass another layer";
  RunOptions counted;
  // Standard output becomes a socket that keeps the writes apart, so that each read in run_process
  // matches one write of the tool.
  counted.count_writes = true;
  for (const Args& args : {Args{"help", "forms"}, Args{"form-integer", "--", "-123", "MD#"},
                           Args{"unquote", "'it''s' rest"}}) {
    SCOPED_TRACE(joined(args));
    const ProcessResult r = varno(args, counted);
    // A second run through an ordinary pipe gives the reference, so the test needs no copy of the
    // long reference text.
    const ProcessResult plain = varno(args);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.status, plain.status);
    // The braces make a list with one element, the size of the whole text; parentheses would make
    // that many zeros instead. For -123 the only write must have 5 bytes, the line feed included.
    EXPECT_EQ(r.writes, std::vector<std::size_t>{plain.out.size()});
  }
}

TEST(VarnoFailures, UsageErrorsPrintOneLineOnStandardErrorAndEndWith2) {
  // The rows are refused for their shape, before any form or constant is at fault. They cover
  // missing and surplus arguments, options that are unknown, repeated or belong to another
  // subcommand, and widths that a reader does not offer: read-integer refuses 16 and 32 bits
  // without --runtime and 64 with it. The start position 2147483648 is one above the largest
  // signed 32-bit number. A value with the prefix 0x must have 16 hexadecimal digits, so too few,
  // too many and a G are all refused. Names of subcommands and topics are case-sensitive.
  const std::vector<Args> wrong = {
      {},
      {"frob"},
      {"--bits"},
      {"form-integer"},
      {"form-integer", "1"},
      {"form-integer", "1", "D", "extra"},
      {"form-integer", "--bits", "12", "1", "D"},
      {"form-integer", "--bits"},
      {"form-integer", "--bits", "8", "--bits", "8", "1", "D"},
      {"form-integer", "--runtime", "1", "D"},
      {"form-real", "1"},
      {"form-real", "0x12", "d"},
      {"form-real", "0x3FF000000000000G", "d"},
      {"form-real", "0x3FF00000000000000", "d"},
      {"form-real", "--bits", "8", "1", "d"},
      {"form-string", "a"},
      {"read-integer"},
      {"read-integer", "--bits", "16", "1"},
      {"read-integer", "--bits", "32", "1"},
      {"read-integer", "--runtime", "--bits", "64", "1"},
      {"read-integer", "--runtime", "--runtime", "1"},
      {"read-integer", "1", "x"},
      {"read-integer", "1", "2147483648"},
      {"read-integer", "1", ""},
      {"read-integer", "1", "2", "3"},
      {"read-integer", "--frob", "1"},
      {"read-real"},
      {"read-real", "1", "1.5"},
      {"unquote"},
      {"unquote", "'a'", "b"},
      {"help", "extra"},
      {"help", "forms", "extra"},
      {"help", "FORMS"},
      {"--version", "extra"},
      {"version"},
  };
  for (const Args& args : wrong) {
    SCOPED_TRACE(joined(args));
    const ProcessResult r = varno(args);
    // The status 2 keeps a wrong command line apart from a runtime report, which ends with 252,
    // 255 or a standard code.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // This has to be an ASSERT. For an empty text, find gives npos and size() - 1 wraps around to
    // the same value, so the check for a single line below would pass. It ends the whole test, so
    // later rows are not run.
    ASSERT_FALSE(r.err.empty());
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(r.err.rfind("varno: ", 0), 0u) << r.err;
    // The first line feed must also be the last character, which allows exactly one line. It holds
    // for CR LF as well, since the line feed still comes last.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// ---- help --------------------------------------------------------------------------------------

TEST(VarnoHelp, NamesEverySubcommand) {
  const ProcessResult r = varno({"help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The names are looked for with "varno " before them, so a mere mention of a word such as help
  // elsewhere in the text does not count. A new subcommand has to be added to this list by hand.
  for (const char* name :
       {"form-integer", "form-real", "form-string", "read-integer", "read-real", "unquote", "help"})
    EXPECT_NE(r.out.find(std::string("varno ") + name), std::string::npos) << name;
  // Both spellings must print the same bytes, so the checks on r.out hold for either.
  EXPECT_EQ(varno({"--help"}).out, r.out);
  EXPECT_NE(r.out.find("varno help [forms]"), std::string::npos);
  EXPECT_NE(r.out.find("varno --version"), std::string::npos);
}

// The short reference of the forms is its own text, on standard output with status 0, and the
// same through --help.
TEST(VarnoHelp, FormsReference) {
  const ProcessResult r = varno({"help", "forms"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Only the opening words are pinned, so the reference can change below them without touching
  // this test.
  EXPECT_EQ(r.out.rfind("Forms in short", 0), 0u) << r.out;
  // Guards against the topic being ignored: the general help would also end with status 0 and a
  // silent standard error.
  EXPECT_NE(r.out, varno({"help"}).out);
  EXPECT_EQ(varno({"--help", "forms"}).out, r.out);
}

}  // namespace
