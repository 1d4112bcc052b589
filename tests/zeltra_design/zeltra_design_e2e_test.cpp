// zeltra-design end to end: the real program, exact bytes on standard output and standard error,
// and exit statuses, for each feature and each refused command line. The locale is set for every
// run (LC_ALL), so the tables hold whatever the machine's is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// The locales of a run: UTF-8, ASCII ("C"), or none of LC_ALL, LC_CTYPE and LANG set.
const std::vector<std::string> k_utf8 = {"LC_ALL=C.UTF-8", "LC_CTYPE", "LANG"};
// In the C locale the program writes ohm, u, tau, pi, +/- and deg in place of Ω, µ, τ, π, ± and °.
// The columns move as well, because omega is a longer label than ω.
const std::vector<std::string> k_ascii = {"LC_ALL=C", "LC_CTYPE", "LANG"};
// Bare names leave all three variables unset, so nothing of the machine's own locale reaches the
// program. NoLocaleIsAscii expects the ASCII table then, the same as for k_ascii.
const std::vector<std::string> k_no_locale = {"LC_ALL", "LC_CTYPE", "LANG"};

// A row carries its locale beside the arguments and the output, since one design is expected in
// two writings: 4.700 kΩ under k_utf8 and 4.700 kohm under k_ascii.
struct Case {
  // Becomes the last part of the test's name. GoogleTest wants it unique in the table and accepts
  // letters, digits and underscores; spaces and hyphens are refused.
  const char* name;
  // An option and its value come in several forms that the program reads: "-R", "4k7" as two
  // elements, "--tau=47us" as one, or a shortened name that fits one option, as "--dig=1" for
  // --digits.
  std::vector<std::string> args;
  // One of the three lists above; the table copies it at start-up, so those lists must stay above
  // k_cases in the file.
  std::vector<std::string> env;
  // All of standard output, with line feeds as the ending on each target: unlike standard error,
  // it is not passed through err_line(). Spaces count, so a changed unit or label may move a whole
  // column.
  std::string out;
};

// GoogleTest looks for PrintTo in the namespace of the type it prints. With it a failure names the
// row; without it the row would appear as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The options come by value, so the caller's object stays as it was and can serve again: the write
// test passes the same counted to two runs. Left out, they mean a plain run.
ProcessResult run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  RunOptions options = {}) {
  // This replaces whatever env the caller put into options, so the locale goes in by the env
  // argument.
  options.env = env;
  return run_process(bin_path("zeltra-design"), args, options);
}

// A line of standard error: a line feed ends it, which a Windows program's standard error (a
// text stream) writes as CR LF.
std::string err_line(const std::string& text) {
  // The brackets are needed: + binds tighter than ?:, and without them text + target_is_windows()
  // would be the condition.
  return text + (target_is_windows() ? "\r\n" : "\n");
}

// Holds no state. Deriving from TestWithParam of Case is what gives GetParam() its type, and lets
// INSTANTIATE_TEST_SUITE_P make one test of each row.
class ZeltraDesign : public ::testing::TestWithParam<Case> {};

// Runs a row once and checks output, error text and status apart. EXPECT lets the later checks run
// after a failure, so a row that the program refuses shows its error line and status beside the
// missing output.
TEST_P(ZeltraDesign, WritesExactlyThisAndEndsWithZero) {
  const Case& c = GetParam();
  const ProcessResult r = run(c.args, c.env);
  // CSV and JSON rows hold doubles with up to 17 digits, as 338.62753849339435, so they fix the
  // order of the arithmetic as well as its result. The text rows round to four digits unless
  // --digits says otherwise and are less sensitive. A sweep's points are spaced by equal ratios,
  // as 10, 100, 1000 and so on for 10..100k:5.
  EXPECT_EQ(r.out, c.out);
  // Also holds for NoPairInTheRanges: a search that finds nothing is an answer in the table,
  // "none", with status 0, and not an error.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

const Case k_cases[] = {
    {"SolvesFcFromRAndC",
     {"-R", "4k7", "-C", "100n"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 4.700 kΩ      given\n"
     "  C   = 100.0 nF      given\n"
     "  fc  = 338.6 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 470.0 µs      R C\n"
     "  ω   = 2.128 krad/s  2π fc\n"},
    {"AsciiWhereTheLocaleIsNotUtf8",
     {"-R", "4k7", "-C", "100n"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 4.700 kohm    given\n"
     "  C      = 100.0 nF      given\n"
     "  fc     = 338.6 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 470.0 us      R C\n"
     "  omega  = 2.128 krad/s  2pi fc\n"},
    {"AsciiWhenAsked",
     {"-R", "4k7", "-C", "100n", "--ascii"},
     k_utf8,
     "RC low-pass filter\n"
     "  R      = 4.700 kohm    given\n"
     "  C      = 100.0 nF      given\n"
     "  fc     = 338.6 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 470.0 us      R C\n"
     "  omega  = 2.128 krad/s  2pi fc\n"},
    {"NoLocaleIsAscii",
     {"-R", "4k7", "-C", "100n"},
     k_no_locale,
     "RC low-pass filter\n"
     "  R      = 4.700 kohm    given\n"
     "  C      = 100.0 nF      given\n"
     "  fc     = 338.6 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 470.0 us      R C\n"
     "  omega  = 2.128 krad/s  2pi fc\n"},
    {"SolvesCFromRAndFc",
     {"-R", "10k", "-F", "1k"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 15.92 nF      1/(2π R fc)\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"},
    {"SolvesRFromCAndFc",
     {"-C", "0.1", "-F", "50"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 31.83 kΩ     1/(2π C fc)\n"
     "  C   = 100.0 nF     given\n"
     "  fc  = 50.00 Hz     given, the -3 dB frequency\n"
     "  τ   = 3.183 ms     1/(2π fc)\n"
     "  ω   = 314.2 rad/s  2π fc\n"},
    {"SolvesCFromRAndTau",
     {"-R", "4k7", "--tau", "1ms"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 4.700 kΩ      given\n"
     "  C   = 212.8 nF      τ/R\n"
     "  fc  = 159.2 Hz      1/(2π τ), the -3 dB frequency\n"
     "  τ   = 1.000 ms      given\n"
     "  ω   = 1.000 krad/s  2π fc\n"},
    {"SolvesRFromCAndTau",
     {"--capacitance=4n7", "--tau=47us"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      τ/C\n"
     "  C   = 4.700 nF      given\n"
     "  fc  = 3.386 kHz     1/(2π τ), the -3 dB frequency\n"
     "  τ   = 47.00 µs      given\n"
     "  ω   = 21.28 krad/s  2π fc\n"},
    {"ValuesAsEngineersWriteThem",
     {"-r", "4K7", "-c", "0.1µF"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 4.700 kΩ      given\n"
     "  C   = 100.0 nF      given\n"
     "  fc  = 338.6 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 470.0 µs      R C\n"
     "  ω   = 2.128 krad/s  2π fc\n"},
    {"LetterCodes",
     {"-R", "R47", "-C", "4n7"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 470.0 mohm    given\n"
     "  C      = 4.700 nF      given\n"
     "  fc     = 72.05 MHz     1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 2.209 ns      R C\n"
     "  omega  = 452.7 Mrad/s  2pi fc\n"},
    {"MoreDigits",
     {"-R", "4700", "-C", "1e-7F", "--digits", "10"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 4.700000000 kohm    given\n"
     "  C      = 100.0000000 nF      given\n"
     "  fc     = 338.6275385 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 470.0000000 us      R C\n"
     "  omega  = 2.127659574 krad/s  2pi fc\n"},
    {"OneDigit",
     {"-R", "4700", "-C", "100n", "--dig=1"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 5 kohm    given\n"
     "  C      = 100 nF    given\n"
     "  fc     = 300 Hz    1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 500 us    R C\n"
     "  omega  = 2 krad/s  2pi fc\n"},
    {"NearestCapacitors",
     {"-R", "10k", "-F", "1k", "--series", "E12"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 15.92 nF      1/(2π R fc)\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "E12 capacitors nearest to C = 15.92 nF:\n"
     "  below  15.00 nF  fc = 1.061 kHz  +6.103 %  chosen\n"
     "  above  18.00 nF  fc = 884.2 Hz   -11.58 %\n"},
    {"NearestResistors",
     {"-C", "100n", "-F", "1k", "--series", "E24"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 1.592 kΩ      1/(2π C fc)\n"
     "  C   = 100.0 nF      given\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "E24 resistors nearest to R = 1.592 kΩ:\n"
     "  below  1.500 kΩ  fc = 1.061 kHz  +6.103 %\n"
     "  above  1.600 kΩ  fc = 994.7 Hz   -0.5282 %  chosen\n"},
    {"CapacitorSeriesForAComputedC",
     {"-R", "4k7", "--tau", "1ms", "--cap-series", "E6"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 4.700 kohm    given\n"
     "  C      = 212.8 nF      tau/R\n"
     "  fc     = 159.2 Hz      1/(2pi tau), the -3 dB frequency\n"
     "  tau    = 1.000 ms      given\n"
     "  omega  = 1.000 krad/s  2pi fc\n"
     "\n"
     "E6 capacitors nearest to C = 212.8 nF:\n"
     "  below  150.0 nF  fc = 225.8 Hz  +41.84 %\n"
     "  above  220.0 nF  fc = 153.9 Hz  -3.288 %  chosen\n"},
    {"E192HasItsOwn920",
     {"-C", "1n", "--tau", "9.15us", "--series", "E192"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 9.150 kohm    tau/C\n"
     "  C      = 1.000 nF      given\n"
     "  fc     = 17.39 kHz     1/(2pi tau), the -3 dB frequency\n"
     "  tau    = 9.150 us      given\n"
     "  omega  = 109.3 krad/s  2pi fc\n"
     "\n"
     "E192 resistors nearest to R = 9.150 kohm:\n"
     "  below  9.090 kohm  fc = 17.51 kHz  +0.6601 %\n"
     "  above  9.200 kohm  fc = 17.30 kHz  -0.5435 %  chosen\n"},
    {"BestPairsForFc",
     {"-F", "1k"},
     k_utf8,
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
     "kΩ with 4.700 nF, 330.0 kΩ with 470.0 pF\n"
     "  4  R = 470.0 Ω  C = 330.0 nF  fc = 1.026 kHz  +2.614 %   or 4.700 kΩ with 33.00 nF, 47.00 "
     "kΩ with 3.300 nF, 470.0 kΩ with 330.0 pF\n"
     "  5  R = 110.0 Ω  C = 1.500 µF  fc = 964.6 Hz   -3.542 %   or 1.100 kΩ with 150.0 nF, 11.00 "
     "kΩ with 15.00 nF, 110.0 kΩ with 1.500 nF\n"},
    {"BestPairsFromOtherSeriesAndRanges",
     {"-F", "50", "--series", "E96", "--cap-series", "E12", "--pairs", "3", "--r-range", "1k..10k",
      "--c-range", "100n..10u"},
     k_ascii,
     "RC low-pass filter\n"
     "  fc     = 50.00 Hz     given, the -3 dB frequency\n"
     "  tau    = 3.183 ms     1/(2pi fc)\n"
     "  omega  = 314.2 rad/s  2pi fc\n"
     "\n"
     "best pairs for fc = 50.00 Hz, R from E96 (1.000 kohm to 10.00 kohm), C from E12 (100.0 nF to "
     "10.00 uF):\n"
     "  1  R = 1.180 kohm  C = 2.700 uF  fc = 49.95 Hz  -0.09106 %\n"
     "  2  R = 6.810 kohm  C = 470.0 nF  fc = 49.73 Hz  -0.5499 %\n"
     "  3  R = 1.780 kohm  C = 1.800 uF  fc = 49.67 Hz  -0.6523 %\n"},
    {"BestPairsForTau",
     {"--tau", "1ms", "--pairs", "2"},
     k_ascii,
     "RC low-pass filter\n"
     "  fc     = 159.2 Hz      1/(2pi tau), the -3 dB frequency\n"
     "  tau    = 1.000 ms      given\n"
     "  omega  = 1.000 krad/s  2pi fc\n"
     "\n"
     "best pairs for fc = 159.2 Hz, R from E24 (100.0 ohm to 1.000 Mohm), C from E6 (100.0 pF to "
     "10.00 uF):\n"
     "  1  R = 100.0 ohm  C = 10.00 uF  fc = 159.2 Hz  0.000 %   or 1.000 kohm with 1.000 uF, "
     "10.00 kohm with 100.0 nF, 100.0 kohm with 10.00 nF, 1.000 Mohm with 1.000 nF\n"
     "  2  R = 300.0 ohm  C = 3.300 uF  fc = 160.8 Hz  +1.010 %  or 3.000 kohm with 330.0 nF, "
     "30.00 kohm with 33.00 nF, 300.0 kohm with 3.300 nF\n"},
    {"NoPairInTheRanges",
     {"-F", "1k", "--r-range", "101..109"},
     k_ascii,
     "RC low-pass filter\n"
     "  fc     = 1.000 kHz     given, the -3 dB frequency\n"
     "  tau    = 159.2 us      1/(2pi fc)\n"
     "  omega  = 6.283 krad/s  2pi fc\n"
     "\n"
     "best pairs for fc = 1.000 kHz, R from E24 (101.0 ohm to 109.0 ohm), C from E6 (100.0 pF to "
     "10.00 uF):\n"
     "  none: no part of a series lies in its range\n"},
    {"Tolerance",
     {"-R", "10k", "-F", "1k", "--series", "E12", "--tolerance", "1%,10%"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 15.92 nF      1/(2π R fc)\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "E12 capacitors nearest to C = 15.92 nF:\n"
     "  below  15.00 nF  fc = 1.061 kHz  +6.103 %  chosen\n"
     "  above  18.00 nF  fc = 884.2 Hz   -11.58 %\n"
     "\n"
     "tolerance R ±1 %, C ±10 % (the standard parts):\n"
     "  fc from 955.0 Hz to 1.191 kHz (-9.991 % to +12.23 % of the parts' fc, 1.061 kHz)\n"
     "  and -4.497 % to +19.08 % of the target fc, 1.000 kHz\n"},
    {"ToleranceOfTheExactDesign",
     {"-R", "1k", "-C", "1u", "--tolerance", "5"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 1.000 kohm    given\n"
     "  C      = 1.000 uF      given\n"
     "  fc     = 159.2 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 1.000 ms      R C\n"
     "  omega  = 1.000 krad/s  2pi fc\n"
     "\n"
     "tolerance R +/-5 %, C +/-5 %:\n"
     "  fc from 144.4 Hz to 176.3 Hz (-9.297 % to +10.80 % of fc, 159.2 Hz)\n"},
    {"ResponseAtFrequencies",
     {"-R", "4k7", "-C", "100n", "--at", "50,1k,20k"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 4.700 kΩ      given\n"
     "  C   = 100.0 nF      given\n"
     "  fc  = 338.6 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 470.0 µs      R C\n"
     "  ω   = 2.128 krad/s  2π fc\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain         ratio    phase    delay\n"
     "  50.00 Hz   -0.09367 dB  0.9893   -8.399°  460.0 µs\n"
     "  1.000 kHz  -9.877 dB    0.3207   -71.29°  48.35 µs\n"
     "  20.00 kHz  -35.43 dB    0.01693  -89.03°  134.7 ns\n"},
    {"HighPassResponse",
     {"-R", "4k7", "-C", "100n", "--at", "50,338.6,20k", "--high-pass"},
     k_ascii,
     "RC high-pass filter\n"
     "  R      = 4.700 kohm    given\n"
     "  C      = 100.0 nF      given\n"
     "  fc     = 338.6 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 470.0 us      R C\n"
     "  omega  = 2.128 krad/s  2pi fc\n"
     "\n"
     "response (high-pass):\n"
     "  f          gain          ratio   phase       delay\n"
     "  50.00 Hz   -16.71 dB     0.1461  81.60 deg   460.0 us\n"
     "  338.6 Hz   -3.011 dB     0.7071  45.00 deg   235.0 us\n"
     "  20.00 kHz  -0.001245 dB  0.9999  0.9700 deg  134.7 ns\n"},
    {"ResponseOfTheStandardPartsToo",
     {"-R", "10k", "-F", "1k", "--series", "E12", "--at", "1k"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 10.00 kohm    given\n"
     "  C      = 15.92 nF      1/(2pi R fc)\n"
     "  fc     = 1.000 kHz     given, the -3 dB frequency\n"
     "  tau    = 159.2 us      1/(2pi fc)\n"
     "  omega  = 6.283 krad/s  2pi fc\n"
     "\n"
     "E12 capacitors nearest to C = 15.92 nF:\n"
     "  below  15.00 nF  fc = 1.061 kHz  +6.103 %  chosen\n"
     "  above  18.00 nF  fc = 884.2 Hz   -11.58 %\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain       ratio   phase       delay\n"
     "  1.000 kHz  -3.010 dB  0.7071  -45.00 deg  79.58 us\n"
     "\n"
     "response of the standard parts (fc = 1.061 kHz):\n"
     "  f          gain       ratio   phase       delay\n"
     "  1.000 kHz  -2.761 dB  0.7277  -43.30 deg  79.44 us\n"},
    {"Sweep",
     {"-R", "1k", "-C", "1u", "--sweep", "10..100k:5"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 1.000 kohm    given\n"
     "  C      = 1.000 uF      given\n"
     "  fc     = 159.2 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 1.000 ms      R C\n"
     "  omega  = 1.000 krad/s  2pi fc\n"
     "\n"
     "sweep (low-pass), 10.00 Hz to 100.0 kHz, 5 points:\n"
     "  f          gain         ratio     phase       delay\n"
     "  10.00 Hz   -0.01711 dB  0.9980    -3.595 deg  996.1 us\n"
     "  100.0 Hz   -1.445 dB    0.8467    -32.14 deg  717.0 us\n"
     "  1.000 kHz  -16.07 dB    0.1572    -80.96 deg  24.70 us\n"
     "  10.00 kHz  -35.96 dB    0.01591   -89.09 deg  253.2 ns\n"
     "  100.0 kHz  -55.96 dB    0.001592  -89.91 deg  2.533 ns\n"},
    {"CsvSweep",
     {"-R", "1k", "-C", "1u", "--csv", "--sweep", "10..100k:5"},
     k_ascii,
     "f_Hz,gain_dB,gain_ratio,phase_deg,group_delay_s\n"
     "10,-0.017111504344581908,0.9980319045036448,-3.5952737798681746,0.0009960676824071724\n"
     "100,-1.4450701162052868,0.8467330159648304,-32.14190763534206,0.0007169568003248978\n"
     "1000,-16.072235265805517,0.15717672547758985,-80.95693892096232,0.00002470452303185764\n"
     "10000,-35.964697308632864,0.015913478971147692,-89.08818633038616,2.5323881296515994e-7\n"
     "100000,-55.963608367956105,0.0015915474152018807,-89.90881101171664,2.5330231748357875e-9\n"},
    {"CsvOfAtAndSweepWithParts",
     {"-R", "10k", "-F", "1k", "--series", "E6", "--csv", "--at", "1k", "--sweep", "100..10k:3"},
     k_ascii,
     "f_Hz,gain_dB,gain_ratio,phase_deg,group_delay_s,parts_gain_dB,parts_gain_ratio,parts_phase_"
     "deg,parts_group_delay_s\n"
     "1000,-3.0102999566398116,0.7071067811865475,-45,0.00007957747154594768,-2.7606280443612286,0."
     "7277271833895271,-43.30380730717067,0.00007943802801660817\n"
     "100,-0.04321373782642575,0.9950371902099893,-5.710593137499643,0.000157579151576134,-0."
     "03840650831196299,0.9955880487032018,-5.3840959173935685,0.00014867933440809733\n"
     "1000,-3.0102999566398116,0.7071067811865475,-45,0.00007957747154594768,-2.7606280443612286,0."
     "7277271833895271,-43.30380730717067,0.00007943802801660817\n"
     "10000,-20.043213737826424,0.09950371902099893,-84.28940686250036,0.0000015757915157613402,-"
     "19.534041861837736,0.10551104075352301,-83.94338940576976,0.000001669886958133739\n"},
    {"Json",
     {"-R", "4k7", "-C", "100n", "--json", "--at", "1k"},
     k_ascii,
     "{\n"
     "  \"filter\": \"low-pass\",\n"
     "  \"given\": [\"R\", \"C\"],\n"
     "  \"R_ohm\": 4700,\n"
     "  \"C_F\": 1e-7,\n"
     "  \"fc_Hz\": 338.62753849339435,\n"
     "  \"tau_s\": 0.00047,\n"
     "  \"omega_rad_per_s\": 2127.6595744680853,\n"
     "  \"part\": null,\n"
     "  \"pairs\": null,\n"
     "  \"build\": {\"standard\": false, \"R_ohm\": 4700, \"C_F\": 1e-7, \"fc_Hz\": "
     "338.62753849339435},\n"
     "  \"tolerance\": null,\n"
     "  \"at\": [\n"
     "    {\"f_Hz\": 1000, \"gain_dB\": -9.877012237247078, \"gain_ratio\": 0.32073724032040324, "
     "\"phase_deg\": -71.29248409393146, \"group_delay_s\": 0.00004835001734432359}\n"
     "  ],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": []\n"
     "}\n"},
    {"JsonWithPartsAndTolerance",
     {"-R", "10k", "-F", "1k", "--series", "E12", "--tolerance", "1%,5%", "--json"},
     k_ascii,
     "{\n"
     "  \"filter\": \"low-pass\",\n"
     "  \"given\": [\"R\", \"fc\"],\n"
     "  \"R_ohm\": 10000,\n"
     "  \"C_F\": 1.5915494309189534e-8,\n"
     "  \"fc_Hz\": 1000,\n"
     "  \"tau_s\": 0.00015915494309189535,\n"
     "  \"omega_rad_per_s\": 6283.185307179586,\n"
     "  \"part\": {\n"
     "    \"part\": \"C\",\n"
     "    \"series\": \"E12\",\n"
     "    \"below\": {\"value\": 1.5e-8, \"fc_Hz\": 1061.032953945969, \"error\": "
     "0.06103295394596908},\n"
     "    \"above\": {\"value\": 1.8e-8, \"fc_Hz\": 884.1941282883075, \"error\": "
     "-0.11580587171169243},\n"
     "    \"chosen\": \"below\"\n"
     "  },\n"
     "  \"pairs\": null,\n"
     "  \"build\": {\"standard\": true, \"R_ohm\": 10000, \"C_F\": 1.5e-8, \"fc_Hz\": "
     "1061.032953945969},\n"
     "  \"tolerance\": {\"R\": 0.01, \"C\": 0.05, \"fc_low_Hz\": 1000.5025496897397, "
     "\"fc_high_Hz\": 1128.1583774013493},\n"
     "  \"at\": [],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": []\n"
     "}\n"},
    {"JsonOfThePairSearch",
     {"-F", "1k", "--pairs", "2", "--json", "--high-pass"},
     k_ascii,
     "{\n"
     "  \"filter\": \"high-pass\",\n"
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
     "    \"round\": \"nearest\",\n"
     "    \"pick\": null,\n"
     "    \"best\": [\n"
     "      {\"R_ohm\": 160, \"C_F\": 0.000001, \"fc_Hz\": 994.7183943243458, \"error\": "
     "-0.005281605675654166, \"alternatives\": [{\"R_ohm\": 1600, \"C_F\": 1e-7}, {\"R_ohm\": "
     "16000, \"C_F\": 1e-8}, {\"R_ohm\": 160000, \"C_F\": 1e-9}]},\n"
     "      {\"R_ohm\": 240, \"C_F\": 6.8e-7, \"fc_Hz\": 975.2141120826919, \"error\": "
     "-0.02478588791730807, \"alternatives\": [{\"R_ohm\": 2400, \"C_F\": 6.8e-8}, {\"R_ohm\": "
     "24000, \"C_F\": 6.8e-9}, {\"R_ohm\": 240000, \"C_F\": 6.8e-10}]}\n"
     "    ]\n"
     "  },\n"
     "  \"build\": {\"standard\": true, \"R_ohm\": 160, \"C_F\": 0.000001, \"fc_Hz\": "
     "994.7183943243458},\n"
     "  \"tolerance\": null,\n"
     "  \"at\": [],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": []\n"
     "}\n"},
    {"TerminalPlot",
     {"-R", "10k", "-F", "1k", "--series", "E12", "--plot", "-"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 15.92 nF      1/(2π R fc)\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "E12 capacitors nearest to C = 15.92 nF:\n"
     "  below  15.00 nF  fc = 1.061 kHz  +6.103 %  chosen\n"
     "  above  18.00 nF  fc = 884.2 Hz   -11.58 %\n"
     "\n"
     "magnitude (dB) against frequency: * exact, o standard parts, : fc = 1.000 kHz\n"
     "   10 |                                :\n"
     "      |                                :\n"
     "    0 |********************************:\n"
     "      |                                ****\n"
     "  -10 |                                :   ***\n"
     "      |                                :      ***\n"
     "  -20 |                                :         ***\n"
     "      |                                :            **o\n"
     "  -30 |                                :              ***o\n"
     "      |                                :                 ***\n"
     "  -40 |                                :                    **o\n"
     "      |                                :                      ***o\n"
     "  -50 |                                :                         ***\n"
     "      |                                :                            ***\n"
     "  -60 |                                :                               *\n"
     "      |                                :\n"
     "  -70 |                                :\n"
     "      ++---------+----------+----------+----------+----------+---------+\n"
     "       1 Hz      10 Hz      100 Hz     1 kHz      10 kHz     100 kHz\n"},
    {"TerminalPlotHighPass",
     {"-R", "1k", "-C", "1u", "--high-pass", "--plot=-"},
     k_ascii,
     "RC high-pass filter\n"
     "  R      = 1.000 kohm    given\n"
     "  C      = 1.000 uF      given\n"
     "  fc     = 159.2 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 1.000 ms      R C\n"
     "  omega  = 1.000 krad/s  2pi fc\n"
     "\n"
     "magnitude (dB) against frequency: * exact, : fc = 159.2 Hz\n"
     "   10 |                                :\n"
     "      |                                :\n"
     "    0 |                                :********************************\n"
     "      |                             ****\n"
     "  -10 |                          ***   :\n"
     "      |                       ***      :\n"
     "  -20 |                    ***         :\n"
     "      |                  **            :\n"
     "  -30 |               ***              :\n"
     "      |            ***                 :\n"
     "  -40 |          **                    :\n"
     "      |       ***                      :\n"
     "  -50 |    ***                         :\n"
     "      | ***                            :\n"
     "  -60 |*                               :\n"
     "      |                                :\n"
     "  -70 |                                :\n"
     "      +--------+----------+----------+----------+---------+----------+--\n"
     "               1 Hz       10 Hz      100 Hz     1 kHz     10 kHz\n"},
};

// Names each test after its row, as Features/ZeltraDesign.WritesExactlyThisAndEndsWithZero/Sweep.
// A name instead of a number keeps the other tests' names unchanged when a row is added in
// between.
INSTANTIATE_TEST_SUITE_P(Features, ZeltraDesign, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A command line that must end with one line and status 2. It has no env, as the test gives k_utf8
// to them all and the expected lines are plain ASCII.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  // err_line() adds the ending for the target, so the text here must not have one.
  std::string error;  // the line on standard error, without its line ending
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

// Used by k_refusals and by the write failures at the end of the file. As a std::string it lets +
// join it to the literals after it, and it must be built before k_refusals, so it stays above it.
const std::string k_p = "zeltra-design: ";

// The value after -F is taken even when it starts with a dash, so -50 is refused as not positive
// and not as an unknown option. 1e309 is beyond the largest double, about 1.8e308, and must be
// reported as out of range and not read as infinity. --c begins four long options and is
// ambiguous, where --dig fits one and is accepted in k_cases. -F and --tau are two values but one
// fact, fc = 1/(2π τ), so they leave R and C open. Each line ends with a right example or points
// to --help.
const Refusal k_refusals[] = {
    {"NoArguments",
     {},
     k_p + "nothing to design: give two of -R, -C, -F and --tau, or -F or --tau "
           "alone for standard pairs (as -R 4k7 -C 100n)"},
    {"TextAfterTheValue",
     {"-R", "4k7x", "-C", "100n"},
     k_p + "-R \"4k7x\": not a resistance (write it as 4k7, 4.7k, 470R or 4.7kohm)"},
    {"ExponentWithoutDigits",
     {"-R", "1e", "-C", "1"},
     k_p + "-R \"1e\": not a resistance (write it as 4k7, 4.7k, 470R or 4.7kohm)"},
    {"WrongUnit",
     {"-R", "1k", "-C", "1kHz"},
     k_p + "-C \"1kHz\": not a capacitance (write it as 100n, 4n7, 0.1u or 100nF; a bare number "
           "is in microfarads)"},
    {"Negative",
     {"-R", "1k", "-F", "-50"},
     k_p + "-F \"-50\": a frequency must be positive (write it as 1k, 1.5kHz or 50Hz)"},
    {"Zero",
     {"-R", "0", "-C", "1"},
     k_p + "-R \"0\": a resistance must be positive, not 0 (write it as 4k7, 4.7k, 470R or "
           "4.7kohm)"},
    {"BeyondTheDoubles",
     {"-R", "1e309", "-C", "1"},
     k_p + "-R \"1e309\": out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, "
           "seconds) (write it as 4k7, 4.7k, 470R or 4.7kohm)"},
    {"ThreeGiven",
     {"-R", "1", "-C", "1", "-F", "1"},
     k_p + "-R, -C and -F are too many: give two of them (as -R 4k7 -C 100n)"},
    {"OnlyOneValue",
     {"-R", "1k"},
     k_p + "-R alone is not enough: give -C, -F or --tau with it (as -R 4k7 -C 100n)"},
    {"FcAndTau",
     {"-F", "1k", "--tau", "1m"},
     k_p + "-F and --tau say the same thing (fc = 1/(2 pi tau)): give -R or -C with one of them "
           "(as -R 4k7 -F 1k)"},
    {"UnknownOption",
     {"--frequenzy=1k"},
     k_p + "unknown option \"--frequenzy\" (see zeltra-design --help)"},
    {"AmbiguousOption",
     {"-F", "1k", "--c", "E6"},
     k_p + "option \"--c\" is ambiguous: --capacitance, --cap-series, --c-range, --csv (as --csv "
           "--sweep 10..100k)"},
    {"MissingValue", {"-R", "1k", "-C"}, k_p + "option -C needs a value (as -C 100n)"},
    {"Operand",
     {"1000", "1"},
     k_p + "unexpected operand \"1000\": values are given with options (as -R 4k7 -C 100n)"},
    {"BadSeries",
     {"-R", "1k", "-F", "1k", "--series", "E10"},
     k_p + "--series \"E10\": not a series; the series are E6, E12, E24, E48, E96 and E192 (as "
           "--series E24)"},
    {"BadDigits",
     {"-R", "1k", "-C", "1", "--digits", "0"},
     k_p + "--digits \"0\": not a number of digits from 1 to 17 (as --digits 6)"},
    {"BadSweep",
     {"-R", "1k", "-C", "1", "--sweep", "10-100"},
     k_p + "--sweep \"10-100\": not a sweep FROM..TO[:POINTS] (as --sweep 10..100k:50)"},
    {"RangeOfThreeDots",
     {"-F", "1k", "--r-range=100...1M"},
     k_p + "--r-range \"100...1M\": not a range LOW..HIGH (as --r-range 1k..100k)"},
    {"TerminalPlotWithJson",
     {"-R", "1k", "-C", "1", "--json", "--plot", "-"},
     k_p + "--plot - draws on the terminal, beside the text output, not the JSON (as --plot "
           "bode.svg)"},
};

class RefusedCommandLine : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedCommandLine, SaysWhyOnOneLineAndEndsWithTwo) {
  const Refusal& c = GetParam();
  const ProcessResult r = run(c.args, k_utf8);
  // Even where -R and -C are valid and another option is wrong, as in BadSweep, the table must not
  // have been started.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, err_line(c.error));
  // 2 marks a command line to be corrected; output that cannot be written ends with 1, as
  // AFailedWriteEndsWithOne checks. Scripts can tell the two apart.
  EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedCommandLine, ::testing::ValuesIn(k_refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZeltraDesignVersion, IsTheProjectsVersion) {
  const ProcessResult r = run({"--version"}, k_ascii);
  // The expected version comes from VARNO_VERSION, so a new version needs no edit here. The first
  // operand is made a std::string because two character arrays cannot be joined with +.
  EXPECT_EQ(r.out, std::string("zeltra-design ") + VARNO_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The help names every option, whatever else comes after --help.
TEST(ZeltraDesignHelp, NamesEveryOptionAndEndsWithZero) {
  // An unknown option is refused with status 2 elsewhere, so this run pins that --help wins: a
  // user who asks for help gets it even when the rest of the line is wrong.
  const ProcessResult r = run({"--help", "--no-such-option"}, k_utf8);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // rfind() with position 0 can match at the start alone, so this is a test of the prefix that
  // does not search the rest of the text. It returns 0 on a match and npos otherwise; 0u keeps
  // both sides unsigned.
  EXPECT_EQ(r.out.rfind("Usage: zeltra-design [OPTION]...\n", 0), 0u);
  // An = after the name shows that the option takes a value, and pairs such as "-R, --resistance="
  // pin the short and the long name side by side. --plot is listed twice, since a file and - for
  // the terminal are two uses that the help must both show. The option goes into the message, so a
  // failure tells which is absent.
  for (const char* option : {"-R, --resistance=",
                             "-C, --capacitance=",
                             "-F, --frequency=",
                             "--tau=",
                             "--series=",
                             "--cap-series=",
                             "--pairs=",
                             "--r-range=",
                             "--c-range=",
                             "--tolerance=",
                             "--at=",
                             "--sweep=",
                             "--low-pass",
                             "--high-pass",
                             "--plot=FILE.svg",
                             "--plot=-",
                             "--json",
                             "--csv",
                             "--digits=",
                             "--ascii",
                             "-h, --help",
                             "--version"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  // The two runs differ in locale as well as in spelling: -h under k_ascii must give the same
  // bytes as --help under k_utf8. The help text therefore may not change with the locale, unlike
  // the tables.
  EXPECT_EQ(run({"-h"}, k_ascii).out, r.out);
}

// Standard output goes out a buffer (64 KiB) at a time: the longest sweep's table, 7 MB, in as
// many writes as it has whole or started buffers; the bytes are those of a plain run.
TEST(ZeltraDesignOutput, WritesWholeBuffers) {
  // GTEST_SKIP() returns from the test at once, so nothing below runs where the sizes of the
  // writes might not be the program's own.
  if (!target_writes_can_be_counted()) GTEST_SKIP() << "the target's writes pass another layer";
  // --csv leaves nothing but the header and the rows, so the size of the output depends on the
  // sweep alone, and 100000 points fill the buffer many times over.
  const std::vector<std::string> args = {
      "-R", "1k", "-C", "1u", "--csv", "--sweep", "1..100k:100000"};
  RunOptions counted;
  counted.count_writes = true;
  const ProcessResult r = run(args, k_ascii, counted);
  // The same command without the counting. If the counting changed the output, the sizes below
  // would tell nothing about a normal run.
  const ProcessResult plain = run(args, k_ascii);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain.out);
  // 100000 points and the header. The comparison with the plain run would not notice rows lost in
  // both, and this does.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100001);
  // Must equal the size of the program's own output buffer: a change there has to be made here
  // too.
  constexpr std::size_t k_buffer = 65536;
  // The round brackets matter: they make size / 65536 elements of 65536 each, where braces would
  // make a list of two numbers. An output of 150000 bytes would give 65536, 65536 and, from the
  // next line, 18928.
  std::vector<std::size_t> expected(r.out.size() / k_buffer, k_buffer);
  // The rest goes out in a last, shorter write. An output that fills its buffers exactly, as
  // 131072 bytes, has no rest, and a final write of 0 bytes would be one too many.
  if (r.out.size() % k_buffer != 0) expected.push_back(r.out.size() % k_buffer);
  // Compares count, sizes and order at once. A program that wrote row by row, or flushed in the
  // middle, would give more and smaller entries.
  EXPECT_EQ(r.writes, expected);
  // A short output is one write.
  const ProcessResult small = run({"-R", "1k", "-C", "1u"}, k_ascii, counted);
  // Here braces are right: a list with one element, the whole size. The few lines of the table
  // must be held back and written once, not line by line.
  EXPECT_EQ(small.writes, std::vector<std::size_t>{small.out.size()});
}

// A write can fail long after the command line was found valid. The three runs fail in different
// ways, and each must end with one line and status 1, never with a silent success.
TEST(ZeltraDesignOutput, AFailedWriteEndsWithOne) {
  RunOptions to_full;
  // On Linux this device opens like any file and fails each write as if the disk were full. The
  // short table fits the program's buffer, so the error shows in the last write, at the end of the
  // run: the program must check that one too.
  to_full.stdout_path = "/dev/full";
  const ProcessResult full = run({"-R", "1k", "-C", "1"}, k_ascii, to_full);
  EXPECT_EQ(full.err, err_line(k_p + "standard output could not be written"));
  EXPECT_EQ(full.status, 1);
  RunOptions closed;
  // Standard output is a pipe that nobody reads. On POSIX systems such a write raises SIGPIPE,
  // which by default kills the process without a word; the line and the status expected below
  // require that the program gets an error back and reports it.
  closed.broken_pipe = true;
  // --json takes the other form of output through the same check.
  const ProcessResult broken = run({"-R", "1k", "-C", "1", "--json"}, k_ascii, closed);
  EXPECT_EQ(broken.err, err_line(k_p + "standard output could not be written"));
  EXPECT_EQ(broken.status, 1);
  // A plot that cannot be written: the line, and nothing on standard output.
  const ProcessResult plot =
      run({"-R", "1k", "-C", "1", "--plot", "no/such/folder/bode.svg"}, k_ascii);
  // The text would have been valid, yet nothing of it may appear: the file has to be written
  // before standard output is, or the text held back until the file is done.
  EXPECT_EQ(plot.out, "");
  // The path is quoted as it was given. Its folder does not exist, and the program is expected to
  // fail and not to create it.
  EXPECT_EQ(plot.err, err_line(k_p + "--plot \"no/such/folder/bode.svg\": the file could not be "
                                     "written"));
  // 1 and not 2: the command line is well formed, and only the file could not be written.
  EXPECT_EQ(plot.status, 1);
}

}  // namespace
