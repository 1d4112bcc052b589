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
};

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
  EXPECT_EQ(r.err, "");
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
     0},
    // Results beyond the double range are infinite, not a fault: asterisks fill the places.
    {"InfiniteResultPrintsAsterisks",
     {"-R", "1e-300", "-C", "1e-10"},
     "R = 0.0     C = 0.0     F = *******\r\n",
     0},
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
};

INSTANTIATE_TEST_SUITE_P(Cases, Zeltra, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(ZeltraOutput, ClosedPipeEndsWithStatus23) {
  RunOptions options;
  options.broken_pipe = true;
  ProcessResult r = run_process(bin_path("zeltra"), {"-R", "1000", "-C", "1"}, options);
  EXPECT_EQ(r.status, 23);
}

}  // namespace
