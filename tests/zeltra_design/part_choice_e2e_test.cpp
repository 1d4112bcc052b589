// zeltra-design's part choice end to end: --round for a computed part and for the pairs, --pick and
// the design it builds, --impedance and the lines of distinct pairs with their alternatives, as
// text and JSON, with their exact bytes, and each refused command line with its one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// Every run in this file gets this environment, since the expected texts hold τ, Ω, µ and ° as
// UTF-8 bytes and are compared byte for byte. LC_ALL outranks LC_CTYPE and LANG, so its setting
// decides the character set.
const std::vector<std::string> k_utf8 = {"LC_ALL=C.UTF-8", "LC_CTYPE", "LANG"};

// One accepted command line and everything it prints. Standard error and the exit status have no
// field, as they are the same for the whole table: empty and 0.
struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores; GoogleTest refuses other names when it registers the tests.
  const char* name;
  // The arguments after the program's name, one element each, with no shell in between: no quoting
  // or expansion applies.
  std::vector<std::string> args;
  // The whole standard output, column padding included. A wider cell in one row moves the text of
  // its neighbours too: the "picked" mark on one pair's line adds blanks to the lines that lack
  // it.
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would show the parameter as a dump of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The one way this file starts the program: the accepted, refused and help tests differ in what
// they expect, not in how they run it.
ProcessResult run(const std::vector<std::string>& args) {
  RunOptions options;
  options.env = k_utf8;
  return run_process(bin_path("zeltra-design"), args, options);
}

class PartChoice : public ::testing::TestWithParam<Case> {};

// The three checks are EXPECT, not ASSERT, so a wrong output still lets the message on standard
// error and the status be reported, which usually tell why.
TEST_P(PartChoice, WritesExactlyThisAndEndsWithZero) {
  const Case& c = GetParam();
  const ProcessResult r = run(c.args);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

const Case k_cases[] = {
    {"LinesOfDistinctPairs",
     {"-F", "1k", "--pairs", "3"},
     "RC low-pass filter\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "best pairs for fc = 1.000 kHz, R from E24 (100.0 Ω to 1.000 MΩ), C from E6 (100.0 pF to "
     "10.00 µF):\n"
     "  1  R = 160.0 Ω  C = 1.000 µF  fc = 994.7 Hz   -0.5282 %  or 1.600 kΩ with 100.0 nF, 16.00 "
     "kΩ with 10.00 nF, 160.0 kΩ with 1.000 nF\n"
     "  2  R = 240.0 Ω  C = 680.0 nF  fc = 975.2 Hz   -2.479 %   or 2.400 kΩ with 68.00 nF, 24.00 "
     "kΩ with 6.800 nF, 240.0 kΩ with 680.0 pF\n"
     "  3  R = 330.0 Ω  C = 470.0 nF  fc = 1.026 kHz  +2.614 %   or 3.300 kΩ with 47.00 nF, 33.00 "
     "kΩ with 4.700 nF, 330.0 kΩ with 470.0 pF\n"},
    {"RoundUpKeepsFcAtLeastTheTarget",
     {"-F", "1k", "--pairs", "3", "--round", "up"},
     "RC low-pass filter\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "best pairs for fc = 1.000 kHz, R from E24 (100.0 Ω to 1.000 MΩ), C from E6 (100.0 pF to "
     "10.00 µF), fc at least the target's:\n"
     "  1  R = 330.0 Ω  C = 470.0 nF  fc = 1.026 kHz  +2.614 %  or 3.300 kΩ with 47.00 nF, 33.00 "
     "kΩ with 4.700 nF, 330.0 kΩ with 470.0 pF\n"
     "  2  R = 470.0 Ω  C = 330.0 nF  fc = 1.026 kHz  +2.614 %  or 4.700 kΩ with 33.00 nF, 47.00 "
     "kΩ with 3.300 nF, 470.0 kΩ with 330.0 pF\n"
     "  3  R = 100.0 Ω  C = 1.500 µF  fc = 1.061 kHz  +6.103 %  or 1.000 kΩ with 150.0 nF, 10.00 "
     "kΩ with 15.00 nF, 100.0 kΩ with 1.500 nF, 1.000 MΩ with 150.0 pF\n"},
    {"RoundDownForAComputedCapacitor",
     {"-R", "10k", "-F", "1k", "--series", "E12", "--round", "down"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 15.92 nF      1/(2π R fc)\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "E12 capacitors nearest to C = 15.92 nF:\n"
     "  below  15.00 nF  fc = 1.061 kHz  +6.103 %\n"
     "  above  18.00 nF  fc = 884.2 Hz   -11.58 %  chosen\n"},
    {"RoundUpForAComputedResistor",
     {"-C", "100n", "-F", "1k", "--series", "E24", "--round=up"},
     "RC low-pass filter\n"
     "  R   = 1.592 kΩ      1/(2π C fc)\n"
     "  C   = 100.0 nF      given\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "E24 resistors nearest to R = 1.592 kΩ:\n"
     "  below  1.500 kΩ  fc = 1.061 kHz  +6.103 %   chosen\n"
     "  above  1.600 kΩ  fc = 994.7 Hz   -0.5282 %\n"},
    {"PickBuildsTheDesignOfALine",
     {"-F", "1k", "--pairs", "3", "--pick", "2", "--at", "1k", "--step"},
     "RC low-pass filter\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "best pairs for fc = 1.000 kHz, R from E24 (100.0 Ω to 1.000 MΩ), C from E6 (100.0 pF to "
     "10.00 µF):\n"
     "  1  R = 160.0 Ω  C = 1.000 µF  fc = 994.7 Hz   -0.5282 %          or 1.600 kΩ with 100.0 "
     "nF, 16.00 kΩ with 10.00 nF, 160.0 kΩ with 1.000 nF\n"
     "  2  R = 240.0 Ω  C = 680.0 nF  fc = 975.2 Hz   -2.479 %   picked  or 2.400 kΩ with 68.00 "
     "nF, 24.00 kΩ with 6.800 nF, 240.0 kΩ with 680.0 pF\n"
     "  3  R = 330.0 Ω  C = 470.0 nF  fc = 1.026 kHz  +2.614 %           or 3.300 kΩ with 47.00 "
     "nF, 33.00 kΩ with 4.700 nF, 330.0 kΩ with 470.0 pF\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain       ratio   phase    delay\n"
     "  1.000 kHz  -3.010 dB  0.7071  -45.00°  79.58 µs\n"
     "\n"
     "response of the standard parts (fc = 975.2 Hz):\n"
     "  f          gain       ratio   phase    delay\n"
     "  1.000 kHz  -3.121 dB  0.6982  -45.72°  79.55 µs\n"
     "\n"
     "step response (low-pass, 0 to 100 % of the step):\n"
     "  10 % to 90 % rise  t = 349.7 µs  τ ln 9\n"
     "  50 %               t = 110.3 µs  τ ln 2\n"
     "  63.2 %             t = 159.2 µs  τ\n"
     "  90 %               t = 366.5 µs  τ ln 10\n"
     "  99 %               t = 732.9 µs  τ ln 100\n"
     "  99.9 %             t = 1.099 ms  τ ln 1000\n"
     "\n"
     "step response of the standard parts, τ = 163.2 µs (low-pass, 0 to 100 % of the step):\n"
     "  10 % to 90 % rise  t = 358.6 µs  τ ln 9\n"
     "  50 %               t = 113.1 µs  τ ln 2\n"
     "  63.2 %             t = 163.2 µs  τ\n"
     "  90 %               t = 375.8 µs  τ ln 10\n"
     "  99 %               t = 751.6 µs  τ ln 100\n"
     "  99.9 %             t = 1.127 ms  τ ln 1000\n"},
    {"ImpedanceShowsThePairWithRThere",
     {"-F", "50", "--pairs", "3", "--impedance", "10k..100k"},
     "RC low-pass filter\n"
     "  fc  = 50.00 Hz     given, the -3 dB frequency\n"
     "  τ   = 3.183 ms     1/(2π fc)\n"
     "  ω   = 314.2 rad/s  2π fc\n"
     "\n"
     "best pairs for fc = 50.00 Hz, R from E24 (100.0 Ω to 1.000 MΩ), C from E6 (100.0 pF to 10.00 "
     "µF):\n"
     "  1  R = 47.00 kΩ  C = 68.00 nF  fc = 49.80 Hz  -0.4037 %  or 470.0 Ω with 6.800 µF, 4.700 "
     "kΩ with 680.0 nF, 470.0 kΩ with 6.800 nF\n"
     "  2  R = 68.00 kΩ  C = 47.00 nF  fc = 49.80 Hz  -0.4037 %  or 680.0 Ω with 4.700 µF, 6.800 "
     "kΩ with 470.0 nF, 680.0 kΩ with 4.700 nF\n"
     "  3  R = 33.00 kΩ  C = 100.0 nF  fc = 48.23 Hz  -3.542 %   or 330.0 Ω with 10.00 µF, 3.300 "
     "kΩ with 1.000 µF, 330.0 kΩ with 10.00 nF\n"},
    {"PickBeyondThePairsFound",
     {"-F", "1k", "--r-range", "100..120", "--c-range", "1u..1u", "--pick", "3"},
     "RC low-pass filter\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "best pairs for fc = 1.000 kHz, R from E24 (100.0 Ω to 120.0 Ω), C from E6 (1.000 µF to 1.000 "
     "µF):\n"
     "  1  R = 120.0 Ω  C = 1.000 µF  fc = 1.326 kHz  +32.63 %\n"
     "  2  R = 110.0 Ω  C = 1.000 µF  fc = 1.447 kHz  +44.69 %\n"
     "  3  R = 100.0 Ω  C = 1.000 µF  fc = 1.592 kHz  +59.15 %  picked\n"},
    {"JsonOfThePartChoice",
     {"-F", "1k", "--pairs", "2", "--round", "down", "--pick", "2", "--impedance", "1k..10k",
      "--json"},
     "{\n"
     "  \"filter\": \"low-pass\",\n"
     "  \"given\": [\"fc\"],\n"
     "  \"R_ohm\": null,\n"
     "  \"C_F\": null,\n"
     "  \"fc_Hz\": 1000,\n"
     "  \"tau_s\": 0.00015915494309189535,\n"
     "  \"omega_rad_per_s\": 6283.185307179586,\n"
     "  \"part\": null,\n"
     "  \"pairs\": {\n"
     "    \"R_series\": \"E24\",\n"
     "    \"C_series\": \"E6\",\n"
     "    \"R_range_ohm\": [100, 1000000],\n"
     "    \"C_range_F\": [1e-10, 0.00001],\n"
     "    \"round\": \"down\",\n"
     "    \"pick\": 2,\n"
     "    \"best\": [\n"
     "      {\"R_ohm\": 1600, \"C_F\": 1e-7, \"fc_Hz\": 994.7183943243458, \"error\": "
     "-0.005281605675654166, \"alternatives\": [{\"R_ohm\": 160, \"C_F\": 0.000001}, {\"R_ohm\": "
     "16000, \"C_F\": 1e-8}, {\"R_ohm\": 160000, \"C_F\": 1e-9}]},\n"
     "      {\"R_ohm\": 2400, \"C_F\": 6.8e-8, \"fc_Hz\": 975.2141120826919, \"error\": "
     "-0.02478588791730807, \"alternatives\": [{\"R_ohm\": 240, \"C_F\": 6.8e-7}, {\"R_ohm\": "
     "24000, \"C_F\": 6.8e-9}, {\"R_ohm\": 240000, \"C_F\": 6.8e-10}]}\n"
     "    ]\n"
     "  },\n"
     "  \"build\": {\"standard\": true, \"R_ohm\": 2400, \"C_F\": 6.8e-8, \"fc_Hz\": "
     "975.2141120826919},\n"
     "  \"tolerance\": null,\n"
     "  \"at\": [],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": []\n"
     "}\n"},
};

// A row runs as Features/PartChoice.WritesExactlyThisAndEndsWithZero/LinesOfDistinctPairs, so a
// filter can choose it by name; without the lambda the rows would be numbered and their names
// would shift when one is inserted.
INSTANTIATE_TEST_SUITE_P(Features, PartChoice, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A type apart from Case, because what differs between its rows is the text on standard error,
// while standard output must stay empty.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // the line on standard error, without its line ending
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

// Must stand above the table that uses it: both are built at run time, and within one source file
// that happens in order of definition.
const std::string k_p = "zeltra-design: ";

// The rank is held to two limits. 0 fails the fixed range 1 to 100, while 6 passes it and fails
// against the 5 pairs listed when --pairs is absent; changing that default changes this message.
// In a range, a value that cannot be read is quoted alone ("10nF"), after the whole argument.
const Refusal k_refusals[] = {
    {"BadRounding",
     {"-F", "1k", "--round", "sideways"},
     k_p + "--round \"sideways\": not a rounding: nearest, up (fc at least the target's) or down "
           "(fc at most) (as --round up)"},
    {"PickOfNoLine",
     {"-F", "1k", "--pick", "0"},
     k_p + "--pick \"0\": not a pair's rank from 1 to 100 (as --pick 2)"},
    {"PickBeyondThePairsListed",
     {"-F", "1k", "--pick", "6"},
     k_p + "--pick 6 lies beyond the 5 pairs listed: give --pairs 6 or more (as --pick 2)"},
    {"ImpedanceBackwards",
     {"-F", "1k", "--impedance", "100k..1k"},
     k_p + "--impedance \"100k..1k\": LOW is above HIGH (as --impedance 1k..100k)"},
    {"ImpedanceOfNoResistance",
     {"-F", "1k", "--impedance", "1k..10nF"},
     k_p + "--impedance \"1k..10nF\": not a resistance at \"10nF\" (as --impedance 1k..100k)"},
};

// A fixture has one parameter type, so the refusals need their own beside PartChoice.
class RefusedPartChoice : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPartChoice, SaysWhyOnOneLineAndEndsWithTwo) {
  const Refusal& c = GetParam();
  const ProcessResult r = run(c.args);
  EXPECT_EQ(r.out, "");
  // Equality, not a search, so a second line or a missing line ending fails as well. The ending is
  // added here to keep the table the same for each target.
  EXPECT_EQ(r.err, c.error + (target_is_windows() ? "\r\n" : "\n"));
  // 2 stands for a command line that is refused; the netlist tests expect 1 when a file cannot be
  // written.
  EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedPartChoice, ::testing::ValuesIn(k_refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The help names each option of the part choice.
TEST(PartChoiceHelp, NamesEveryOption) {
  const ProcessResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // Searched for as substrings, so the help's wording and layout may change freely, but the
  // spelling of an option with its values may not. A missing one is named in the failure and the
  // loop goes on to the next.
  for (const char* option : {"--round=nearest|up|down", "--pick=N", "--impedance=LOW..HIGH"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
