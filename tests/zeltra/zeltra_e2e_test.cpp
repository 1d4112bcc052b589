// zeltra end to end: the real binary, exact bytes and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

const std::string k_help =
    "zeltra:  Given two parameters determinte the third.\r\n"
    "  -R  <double>     Resistance  in ohms\r\n"
    "  -C  <double>     Capacitance in uF\r\n"
    "  -F  <double>     Frequency   in Hz\r\n";

std::string handled(const std::string& message) {
  return message + "\r\n\r\n" + k_help;
}

std::string report(const std::string& message_line, const std::string& where,
                   const std::string& ending) {
  return "\r\n" + message_line + "\r\n(" + where + ")  Terminating after " + ending + "\r\n";
}
const std::string k_fatal = "a fatal exception occured.";
const std::string k_fault = "a program fault exception occured.";

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int status;
  std::string err = "";  // the notes on standard error
};

// A note line: a line feed ends it, which a Windows program's standard error (a text stream)
// writes as CR LF.
std::string note(const std::string& text) {
  return "zeltra: note: " + text + (target_is_windows() ? "\r\n" : "\n");
}
const std::string k_magnitude =
    " is negative; the line shows its magnitude (\"d#.d5\" has no sign place)";
const std::string k_too_small = " is too small for \"d#.d5\", which shows it as 0.0";
const std::string k_not_given = " reads as 0, and a value of 0 counts as not given";
const std::string k_few_digits = ", fewer than three significant digits; with eight, ";
// What the note on an argument that looks like an option says after how it was taken.
const std::string k_no_option =
    ": zeltra's only options are the keywords -R, -C and -F, and its help comes from running it "
    "without arguments";

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Zeltra : public ::testing::TestWithParam<Case> {};

TEST_P(Zeltra, WritesExactlyThisAndEndsWithThisStatus) {
  const Case& c = GetParam();
  ProcessResult r = run_process(bin_path("zeltra"), c.args);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
}

const Case k_cases[] = {
    {"NoArgumentsPrintsTheHelpOnly", {}, k_help, 0},
    {"ResistanceAndCapacitance",
     {"-R", "1000", "-C", "1"},
     "R = 1000.0     C = 1.0     F = 159.15494\r\n",
     0},
    {"FrequencyAndCapacitance",
     {"-F", "50", "-C", "10"},
     "R = 318.30989 C = 10.0     F = 50.0    \r\n",
     0},
    {"ZeroCountsAsNotGiven",
     {"-R", "0", "-C", "1", "-F", "50"},
     "R = 3183.09886 C = 1.0     F = 50.0    \r\n",
     0},
    // Signs are not checked; "d#.d5" has no sign place, so magnitudes print (F is -159.15494).
    {"NegativeResistanceIsNotChecked",
     {"-R", "-1000", "-C", "1"},
     "R = 1000.0     C = 1.0     F = 159.15494\r\n",
     0,
     note("R = -1000.0" + k_magnitude) + note("F = -159.15494" + k_magnitude)},
    // Results beyond the double range are infinite, not a fault: asterisks fill the places.
    {"InfiniteResultPrintsAsterisks",
     {"-R", "1e-300", "-C", "1e-10"},
     "R = 0.0     C = 0.0     F = *******\r\n",
     0,
     note("R = 1.0E-300" + k_too_small) + note("C = 1.0E-10" + k_too_small) +
         note("F is infinite, too large for \"d#.d5\", which shows asterisks")},
    {"PositionalValuesBindRThenC",
     {"1000", "1"},
     "R = 1000.0     C = 1.0     F = 159.15494\r\n",
     0},
    {"LowerCaseAndAbbreviatedKeywords",
     {"-c", "1", "-r", "1000"},
     "R = 1000.0     C = 1.0     F = 159.15494\r\n",
     0},
    {"HexadecimalAndBinaryValues",
     {"-R", "#3E8", "-C", "2#1"},
     "R = 1000.0     C = 1.0     F = 159.15494\r\n",
     0},
    {"AllThreeGiven",
     {"-R", "1", "-C", "1", "-F", "1"},
     handled("ERROR:  All three parameters were given."),
     0},
    {"OnlyResistance", {"1000"}, handled("ERROR:  Only the resistance was given."), 0},
    {"OnlyCapacitance", {"-C", "1"}, handled("ERROR:  Only the capatitance was given."), 0},
    {"NoneGiven", {"0"}, handled("ERROR:  No parameters were set."), 0},
    {"OnlyFrequency", {"-F", "50"}, handled("ERROR:  Only the frequency was given."), 0},
    {"KeywordGivenTwice",
     {"-R", "1", "-R", "2"},
     report("ERROR:  Argument set twice.", "Varno$Set.Positional @ 33", k_fatal),
     252},
    {"FourPlainValues",
     {"1", "2", "3", "4"},
     report("ERROR:  Too many arguments,", "Varno$Set.Positional @ 20", k_fatal),
     252},
    // A lone "-" after the last value announces no parameter: the value after it is one too many.
    {"DashAfterTheLastValue",
     {"1", "1", "1", "-", "1"},
     report("ERROR:  Too many arguments,", "Varno$Set.Positional @ 20", k_fatal),
     252},
    {"TrailingKeyword",
     {"-R"},
     report("ERROR:  Expected a final argument.", "Varno$Argument.Positional @ 126", k_fatal),
     252},
    {"MalformedValue",
     {"-R", "x1", "-C", "1"},
     report("ERROR:  Missing lead digit in a real constant.", "Varno$Decimal.Mantissa @ 21",
            k_fatal),
     252},
    {"BadRadix",
     {"-R", "3#1", "-C", "1"},
     report("3#1) ERROR:  Radiax must be 2 or 8.", "Varno$Real.Varno.Binary..Double @ 34", k_fatal),
     252},
    // A message raised as a fault: the method-name form of the procedure, status 255.
    {"ExponentWithoutDigitsIsAFault",
     {"-R", "1e", "-C", "1"},
     report("1e) FAULT:  Missing decimal number.", "Varno``Signed.Decimal @ 37", k_fault),
     255},
    // Arguments arrive as typed, in UTF-8, on every target: fullwidth digits and the minus sign
    // U+2212 are no digits and no sign (Windows' ANSI code page would turn them into ASCII).
    {"FullwidthDigitsAreNoDigits",
     {"\uFF11\uFF10\uFF10\uFF10", "1"},
     report("ERROR:  Missing lead digit in a real constant.", "Varno$Decimal.Mantissa @ 21",
            k_fatal),
     252},
    {"MinusSignIsNoSign",
     {"\u22124700", "0.1"},
     report("ERROR:  Missing lead digit in a real constant.", "Varno$Decimal.Mantissa @ 21",
            k_fatal),
     252},
};

INSTANTIATE_TEST_SUITE_P(Cases, Zeltra, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inputs that give an answer the user may not have asked for: standard output and the status stay
// as they are, and a note on standard error says what happened.
const Case k_note_cases[] = {
    {"UnitLetterInsideTheValue",
     {"4k7", "0.1"},
     "R = 4.0     C = 0.1     F = 397887.35773\r\n",
     0,
     note("R \"4k7\" was read as 4.0 from \"4\"; the characters \"k7\" after it were not read")},
    {"UnitPrefixAfterTheValue",
     {"4700", "100n"},
     "R = 4700.0     C = 100.0     F = 0.33863\r\n",
     0,
     note(
         "C \"100n\" was read as 100.0 from \"100\"; the characters \"n\" after it were not read")},
    {"CStyleHexadecimalReadsAsZero",
     {"-R", "0x3E8", "-C", "1"},
     handled("ERROR:  Only the capatitance was given."),
     0,
     note("R \"0x3E8\" was read as 0.0 from \"0\"; the characters \"x3E8\" after it were not "
          "read") +
         note("R \"0x3E8\"" + k_not_given +
              "; hexadecimal values are written with '#', as '#3E8'")},
    {"NegativeCStyleHexadecimal",
     {"-R", "-0x10", "-C", "1"},
     handled("ERROR:  Only the capatitance was given."),
     0,
     note("R \"-0x10\" was read as 0.0 from \"-0\"; the characters \"x10\" after it were not "
          "read") +
         note("R \"-0x10\"" + k_not_given +
              "; hexadecimal values are written with '#', as '-#10'")},
    {"UnderflowReadsAsZero",
     {"1e-400", "1"},
     handled("ERROR:  Only the capatitance was given."),
     0,
     note("R \"1e-400\" is below the smallest double and" + k_not_given)},
    {"HexadecimalUnderflowReadsAsZero",
     {"-R", "#AP-1000", "-C", "1"},
     handled("ERROR:  Only the capatitance was given."),
     0,
     note("R \"#AP-1000\" is below the smallest double and" + k_not_given)},
    // A zero written as zero is no surprise, whatever its exponent; text after it still is.
    {"ZeroWithAnExponentHasNoNote",
     {"0e5", "1"},
     handled("ERROR:  Only the capatitance was given."),
     0},
    {"ZeroWithTextAfterIt",
     {"0.0k", "1"},
     handled("ERROR:  Only the capatitance was given."),
     0,
     note("R \"0.0k\" was read as 0.0 from \"0.0\"; the characters \"k\" after it were not read")},
    {"OverflowReadsAsInfinity",
     {"1e309", "1"},
     "R = ******* C = 1.0     F = 0.0    \r\n",
     0,
     note("R \"1e309\" is beyond the largest double and reads as infinity") +
         note("R is infinite, too large for \"d#.d5\", which shows asterisks")},
    {"NegativeOverflowWithTextAfterIt",
     {"-1e309x", "1"},
     "R = ******* C = 1.0     F = 0.0    \r\n",
     0,
     note("R \"-1e309x\" was read as minus infinity from \"-1e309\"; the characters \"x\" after it "
          "were not read") +
         note("R \"-1e309x\" is beyond the largest double and reads as minus infinity") +
         note("R is minus infinite, too large for \"d#.d5\", which shows asterisks")},
    {"NegativeValuesPrintAsMagnitudes",
     {"-4700", "0.1"},
     "R = 4700.0     C = 0.1     F = 338.62754\r\n",
     0,
     note("R = -4700.0" + k_magnitude) + note("F = -338.62754" + k_magnitude)},
    {"ResultTooSmallForTheForm",
     {"1e20", "1"},
     "R = 100000000000000000000.0     C = 1.0     F = 0.0    \r\n",
     0,
     note("F = 1.5915494E-15" + k_too_small)},
    {"NegativeAndTooSmall",
     {"-1e20", "1"},
     "R = 100000000000000000000.0     C = 1.0     F = 0.0    \r\n",
     0,
     note("R = -1.0E20" + k_magnitude) + note("F = -1.5915494E-15" + k_magnitude) +
         note("F = -1.5915494E-15" + k_too_small)},
    // Scientific forms do not take subnormal doubles: the note gives the bound instead.
    {"SubnormalValue",
     {"1", "1e-320"},
     "R = 1.0     C = 0.0     F = *******\r\n",
     0,
     note("C = (a subnormal double, below 2.2250739E-308)" + k_too_small) +
         note("F is infinite, too large for \"d#.d5\", which shows asterisks")},
    // A radix integer with text after it, and notes before a report of a later value's error.
    {"TextAfterABinaryValue",
     {"2#1x", "1"},
     "R = 1.0     C = 1.0     F = 159154.94309\r\n",
     0,
     note("R \"2#1x\" was read as 1.0 from \"2#1\"; the characters \"x\" after it were not read")},
    {"NoteThenAFault",
     {"-R", "4k7", "-C", "1e"},
     report("1e) FAULT:  Missing decimal number.", "Varno``Signed.Decimal @ 37", k_fault),
     255,
     note("R \"4k7\" was read as 4.0 from \"4\"; the characters \"k7\" after it were not read")},
    // The note quotes the characters as they were typed.
    {"UnitWithAGreekLetter",
     {"4.7k\u03A9", "1"},
     "R = 4.7     C = 1.0     F = 33862.75385\r\n",
     0,
     note("R \"4.7k\u03A9\" was read as 4.7 from \"4.7\"; the characters \"k\u03A9\" after it were "
          "not read")},
    // Fewer than three significant digits on the line: the value with eight, in prefixed units.
    {"FewSignificantDigitsOfAResult",
     {"-R", "10000", "-F", "1000000"},
     "R = 10000.0     C = 0.00002 F = 1000000.0    \r\n",
     0,
     note("C is shown as 0.00002" + k_few_digits + "C = 15.915494 pF")},
    {"FewSignificantDigitsOfAGivenValue",
     {"-R", "0.00012345", "-C", "1"},
     "R = 0.00012 C = 1.0     F = 1289225946.47141\r\n",
     0,
     note("R is shown as 0.00012" + k_few_digits + "R = 123.45 uohm")},
    {"FewSignificantDigitsOfANegativeFrequency",
     {"-R", "-1e9", "-C", "1"},
     "R = 1000000000.0     C = 1.0     F = 0.00016\r\n",
     0,
     note("R = -1.0E9" + k_magnitude) + note("F = -0.00016" + k_magnitude) +
         note("F is shown as 0.00016" + k_few_digits + "F = -159.15494 uHz")},
    // Values that are what they seem have no note, however few their digits.
    {"AllTheirDigitsShownHasNoNote",
     {"0.0002", "1"},
     "R = 0.0002  C = 1.0     F = 795774715.45948\r\n",
     0},
    {"SmallButShownHasNoNote",
     {"1e-5", "1e-5"},
     "R = 0.00001 C = 0.00001 F = 1591549430918953.0    \r\n",
     0},
};

// The reports that end these runs: a value that is no number, and a value bound a second time.
const std::string k_no_number = report("ERROR:  Missing lead digit in a real constant.",
                                       "Varno$Decimal.Mantissa @ 21", k_fatal);
const std::string k_set_twice =
    report("ERROR:  Argument set twice.", "Varno$Set.Positional @ 33", k_fatal);

// The note on an argument that looks like an option: how the binder took it.
std::string taken(const std::string& argument, const std::string& how) {
  return note("\"" + argument + "\" was taken as " + how + k_no_option);
}

// Arguments that look like options: the binder takes them as values (they name no key), and a
// note says which value each became, before the report of what followed.
const Case k_option_cases[] = {
    {"HelpOption", {"--help"}, k_no_number, 252, taken("--help", "the value of R, by position")},
    {"ShortHelpOption", {"-h"}, k_no_number, 252, taken("-h", "the value of R, by position")},
    {"VersionOption",
     {"--version"},
     k_no_number,
     252,
     taken("--version", "the value of R, by position")},
    // "-X" fills R, so 1 fills C, which -C then sets a second time.
    {"UnknownKeyword",
     {"-X", "1", "-C", "1"},
     k_set_twice,
     252,
     taken("-X", "the value of R, by position")},
    // Longer than the key "R": no keyword.
    {"KeywordWrittenOut",
     {"-Resistance", "1000", "-C", "1"},
     k_set_twice,
     252,
     taken("-Resistance", "the value of R, by position")},
    {"OptionAfterAKeyword",
     {"-R", "-h"},
     k_no_number,
     252,
     taken("-h", "the value of R, the argument after \"-R\"")},
    {"OptionAfterALoneDash",
     {"-C", "1", "-", "-x"},
     k_no_number,
     252,
     taken("-x", "the value of R, the argument after \"-\"")},
    {"OptionBeyondTheThreeValues",
     {"1", "2", "3", "-x"},
     report("ERROR:  Too many arguments,", "Varno$Set.Positional @ 20", k_fatal),
     252,
     taken("-x", "a value by position, one more than zeltra takes")},
    // A lone "-" after the third value announces a value that no parameter takes.
    {"OptionAfterALoneDashBeyondTheThreeValues",
     {"1", "2", "3", "-", "-x"},
     report("ERROR:  Too many arguments,", "Varno$Set.Positional @ 20", k_fatal),
     252,
     taken("-x", "the value after \"-\", one more than zeltra takes")},
    // The notes stop where the binding does: nothing on the "-h" that was never taken.
    {"NoNoteAfterTheBindingFailed", {"-R", "1", "-R", "2", "-h"}, k_set_twice, 252},
    // Numbers and keywords are no options.
    {"NegativeValuesAndKeywordsHaveNoNote",
     {"-r", "-1000", "-C", "-.5e0"},
     "R = 1000.0     C = 0.5     F = 318.30989\r\n",
     0,
     note("R = -1000.0" + k_magnitude) + note("C = -0.5" + k_magnitude)},
};

INSTANTIATE_TEST_SUITE_P(Options, Zeltra, ::testing::ValuesIn(k_option_cases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Notes, Zeltra, ::testing::ValuesIn(k_note_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A note about a value comes before the line; when the line cannot be written the status is the
// write's, and the notes about the line's values are not given.
TEST(ZeltraOutput, NotesNeverChangeTheStatus) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"4k7", "0.1"},
       note("R \"4k7\" was read as 4.0 from \"4\"; the characters \"k7\" after it were not read")},
      {{"-4700", "0.1"}, ""},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.stdout_path = "/dev/full";
    ProcessResult r = run_process(bin_path("zeltra"), c.args, options);
    EXPECT_EQ(r.status, 23);
    EXPECT_EQ(r.err, c.err);
  }
}

// Whatever zeltra has to say (a result, the help, its own message, a report of an error or of a
// fault), a standard output that cannot be written ends it with the write's code.
TEST(ZeltraOutput, FullStandardOutputEndsWithStatus23) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-R", "1000", "-C", "1"}, std::vector<std::string>{},
        std::vector<std::string>{"1000"}, std::vector<std::string>{"-R", "1", "-R", "2"},
        std::vector<std::string>{"-R", "1e", "-C", "1"}}) {
    RunOptions options;
    options.stdout_path = "/dev/full";
    ProcessResult r = run_process(bin_path("zeltra"), args, options);
    EXPECT_EQ(r.status, 23);
  }
}

// A standard output that the process was started without is the null device, on every target:
// the writes succeed and the status is the plain run's.
TEST(ZeltraOutput, ClosedStandardOutputIsTheNullDevice) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{"-R", "1000", "-C", "1"}, 0}, {{"-R", "1", "-R", "2"}, 252}, {{"-R", "1e"}, 255}};
  for (const auto& c : cases) {
    RunOptions options;
    options.closed_stdout = true;
    ProcessResult r = run_process(bin_path("zeltra"), c.args, options);
    EXPECT_EQ(r.status, c.status) << c.args[1];
  }
}

// zeltra's console is unbuffered: every byte of its line is a system write of its own.
TEST(ZeltraOutput, WritesOneByteWithEachSystemWrite) {
  if (!target_writes_can_be_counted()) GTEST_SKIP() << "the target's writes pass another layer";
  RunOptions options;
  options.count_writes = true;
  ProcessResult r = run_process(bin_path("zeltra"), {"-R", "1000", "-C", "1"}, options);
  EXPECT_EQ(r.out, "R = 1000.0     C = 1.0     F = 159.15494\r\n");
  EXPECT_EQ(r.writes, std::vector<std::size_t>(r.out.size(), 1));
  EXPECT_EQ(r.status, 0);
}

TEST(ZeltraOutput, ClosedPipeEndsWithStatus23) {
  RunOptions options;
  options.broken_pipe = true;
  ProcessResult r = run_process(bin_path("zeltra"), {"-R", "1000", "-C", "1"}, options);
  EXPECT_EQ(r.status, 23);
}

}  // namespace
