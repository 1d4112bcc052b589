// zeltra-design's yield end to end: the Monte Carlo draws of the parts within their tolerances,
// uniform or normal, pinned for their seeds (the same bytes on every target), with a
// requirements' share, as text and JSON, and each refused command line with its one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// Sets LC_ALL and keeps the other two unset. The expected text holds kΩ, µF, τ and ±, which the
// program replaces with ASCII (kohm, uF, tau, +/-) where the locale is not UTF-8.
const std::vector<std::string> k_utf8 = {"LC_ALL=C.UTF-8", "LC_CTYPE", "LANG"};

struct Case {
  const char* name;
  std::vector<std::string> args;
  // The JSON row pins the seed 18446744073709551615 digit for digit. That is 2^64 - 1, which a
  // double would round to 2^64, so the program must keep the seed as a whole number from the
  // argument to the output.
  std::string out;
};

// Found by argument-dependent lookup in this namespace; a failing row is then reported by name and
// not as a dump of bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

ProcessResult run(const std::vector<std::string>& args) {
  RunOptions options;
  options.env = k_utf8;
  return run_process(bin_path("zeltra-design"), args, options);
}

class Yield : public ::testing::TestWithParam<Case> {};

// Random draws can be compared byte for byte because they follow from the seed: the same count,
// seed and distribution must give the same percentiles on each run. A change to the generator or
// to the way a draw uses it shows up here as different digits.
TEST_P(Yield, WritesExactlyThisAndEndsWithZero) {
  const Case& c = GetParam();
  const ProcessResult r = run(c.args);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

const Case k_cases[] = {
    {"UniformDrawsOfAGivenDesign",
     {"-R", "10k", "-C", "10n", "--tolerance", "1%,5%", "--monte-carlo", "10000,1"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 10.00 nF      given\n"
     "  fc  = 1.592 kHz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 100.0 µs      R C\n"
     "  ω   = 10.00 krad/s  2π fc\n"
     "\n"
     "tolerance R ±1 %, C ±5 %:\n"
     "  fc from 1.501 kHz to 1.692 kHz (-5.705 % to +6.326 % of fc, 1.592 kHz)\n"
     "\n"
     "yield of 10000 draws (uniform within R ±1 %, C ±5 %, seed 1):\n"
     "  fc 0.1 %   = 1.504 kHz  -5.474 %\n"
     "  fc 50 %    = 1.592 kHz  +0.03940 %\n"
     "  fc 99.9 %  = 1.689 kHz  +6.111 %\n"},
    {"NormalDrawsOfTheStandardParts",
     {"-R", "10k", "-F", "1k", "--series", "E12", "--tolerance", "1%,10%", "--monte-carlo",
      "100000,42", "--normal"},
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
     "  and -4.497 % to +19.08 % of the target fc, 1.000 kHz\n"
     "\n"
     "yield of 100000 draws (normal, the tolerances at 3 sigma within R ±1 %, C ±10 %, seed 42):\n"
     "  fc 0.1 %   = 961.3 Hz   -9.395 %\n"
     "  fc 50 %    = 1.061 kHz  -0.003074 %\n"
     "  fc 99.9 %  = 1.185 kHz  +11.65 %\n"},
    {"ShareThatMeetsTheRequirements",
     {"--attenuation", "20dB@10k", "--passband=-3dB@100", "-R", "10k", "--series", "E12",
      "--tolerance", "1%,5%", "--monte-carlo", "50000,2025"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 15.84 nF      1/(2π R fc)\n"
     "  fc  = 1.005 kHz     the attenuation's edge, the -3 dB frequency\n"
     "  τ   = 158.4 µs      1/(2π fc)\n"
     "  ω   = 6.315 krad/s  2π fc\n"
     "\n"
     "E12 capacitors nearest to C = 15.84 nF:\n"
     "  below  15.00 nF  fc = 1.061 kHz  +5.571 %  chosen\n"
     "  above  18.00 nF  fc = 884.2 Hz   -12.02 %\n"
     "\n"
     "tolerance R ±1 %, C ±5 % (the standard parts):\n"
     "  fc from 1.001 kHz to 1.128 kHz (-5.705 % to +6.326 % of the parts' fc, 1.061 kHz)\n"
     "  and -0.4513 % to +12.25 % of the target fc, 1.005 kHz\n"
     "\n"
     "requirements (low-pass):\n"
     "  at least 20 dB down at 10.00 kHz  fc at most 1.005 kHz\n"
     "  at most 3 dB down at 100.0 Hz     fc at least 100.2 Hz\n"
     "\n"
     "fc that meets the requirements:\n"
     "  from 100.2 Hz to 1.005 kHz\n"
     "  chosen: 1.005 kHz, the attenuation's edge\n"
     "\n"
     "the standard parts against the requirements, worst case of R ±1 %, C ±5 %:\n"
     "  at least 20 dB down at 10.00 kHz  loss 19.53 dB    worst 19.01 dB at fc = 1.128 kHz    not "
     "met\n"
     "  at most 3 dB down at 100.0 Hz     loss 0.03841 dB  worst 0.04317 dB at fc = 1.001 kHz  "
     "met\n"
     "\n"
     "yield of 50000 draws (uniform within R ±1 %, C ±5 %, seed 2025):\n"
     "  fc 0.1 %                = 1.002 kHz             -5.525 %\n"
     "  fc 50 %                 = 1.061 kHz             +0.01274 %\n"
     "  fc 99.9 %               = 1.126 kHz             +6.104 %\n"
     "  meets the requirements  = 0.566 % of the draws\n"},
    {"TheDefaultSeedIsOne",
     {"-R", "1k", "-C", "1u", "--tolerance", "5%", "--monte-carlo", "1000", "--digits", "6"},
     "RC low-pass filter\n"
     "  R   = 1.00000 kΩ      given\n"
     "  C   = 1.00000 µF      given\n"
     "  fc  = 159.155 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 1.00000 ms      R C\n"
     "  ω   = 1.00000 krad/s  2π fc\n"
     "\n"
     "tolerance R ±5 %, C ±5 %:\n"
     "  fc from 144.358 Hz to 176.349 Hz (-9.29705 % to +10.8033 % of fc, 159.155 Hz)\n"
     "\n"
     "yield of 1000 draws (uniform within R ±5 %, C ±5 %, seed 1):\n"
     "  fc 0.1 %   = 145.473 Hz  -8.59636 %\n"
     "  fc 50 %    = 159.099 Hz  -0.0350172 %\n"
     "  fc 99.9 %  = 174.913 Hz  +9.90128 %\n"},
    {"JsonOfTheYield",
     {"-R", "1k", "-C", "1u", "--tolerance", "5%", "--monte-carlo", "1000,18446744073709551615",
      "--json"},
     "{\n"
     "  \"filter\": \"low-pass\",\n"
     "  \"given\": [\"R\", \"C\"],\n"
     "  \"R_ohm\": 1000,\n"
     "  \"C_F\": 0.000001,\n"
     "  \"fc_Hz\": 159.15494309189535,\n"
     "  \"tau_s\": 0.001,\n"
     "  \"omega_rad_per_s\": 1000,\n"
     "  \"part\": null,\n"
     "  \"pairs\": null,\n"
     "  \"build\": {\"standard\": false, \"R_ohm\": 1000, \"C_F\": 0.000001, \"fc_Hz\": "
     "159.15494309189535},\n"
     "  \"tolerance\": {\"R\": 0.05, \"C\": 0.05, \"fc_low_Hz\": 144.35822502666247, "
     "\"fc_high_Hz\": 176.3489674148425},\n"
     "  \"at\": [],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": [],\n"
     "  \"monte_carlo\": {\"draws\": 1000, \"seed\": 18446744073709551615, \"distribution\": "
     "\"uniform\", \"fc_0.1%_Hz\": 145.39037071076967, \"fc_50%_Hz\": 159.04681658651936, "
     "\"fc_99.9%_Hz\": 175.42007206554982, \"meets\": null}\n"
     "}\n"},
};

// The row's name ends the test's name, so it must be unique in k_cases and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Features, Yield, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  // Kept without an ending because the target decides it; the test adds LF or CR LF.
  std::string error;  // the line on standard error, without its line ending
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

// Declared before k_refusals, whose rows read it while the file's objects are built in order at
// start-up.
const std::string k_p = "zeltra-design: ";

// Three rows stand right beyond the limits: 0 and 1000001 draws around the range 1 to 1000000, and
// the seed 18446744073709551616, which is 2^64. Held in 64 bits that seed would wrap to 0 and pass
// for a valid one, so the reading must notice the overflow.
const Refusal k_refusals[] = {
    {"WithoutTolerance",
     {"-R", "1k", "-C", "1u", "--monte-carlo", "1000"},
     k_p + "--monte-carlo draws the parts within their tolerances: give --tolerance too (as "
           "--tolerance 1%,5% --monte-carlo 10000)"},
    {"NoDraws",
     {"-R", "1k", "-C", "1u", "--tolerance", "5%", "--monte-carlo", "0"},
     k_p + "--monte-carlo \"0\": N is not a count of draws from 1 to 1000000 (as --monte-carlo "
           "10000,1)"},
    {"TooManyDraws",
     {"-R", "1k", "-C", "1u", "--tolerance", "5%", "--monte-carlo", "1000001"},
     k_p + "--monte-carlo \"1000001\": N is not a count of draws from 1 to 1000000 (as "
           "--monte-carlo 10000,1)"},
    {"SeedBeyond64Bits",
     {"-R", "1k", "-C", "1u", "--tolerance", "5%", "--monte-carlo", "10,18446744073709551616"},
     k_p + "--monte-carlo \"10,18446744073709551616\": SEED is not a whole number from 0 to 2^64 - "
           "1 (as --monte-carlo 10000,1)"},
    {"SeedNotANumber",
     {"-R", "1k", "-C", "1u", "--tolerance", "5%", "--monte-carlo", "10,x"},
     k_p + "--monte-carlo \"10,x\": SEED is not a whole number from 0 to 2^64 - 1 (as "
           "--monte-carlo 10000,1)"},
};

// Separate from Yield because a suite has one parameter type; a Refusal carries an error line in
// place of an output.
class RefusedYield : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedYield, SaysWhyOnOneLineAndEndsWithTwo) {
  const Refusal& c = GetParam();
  const ProcessResult r = run(c.args);
  // Nothing may be printed before the options are judged, not even the design's own table, though
  // -R and -C alone would be valid here.
  EXPECT_EQ(r.out, "");
  // The brackets keep the choice of ending together, as + binds tighter than ?:.
  EXPECT_EQ(r.err, c.error + (target_is_windows() ? "\r\n" : "\n"));
  EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedYield, ::testing::ValuesIn(k_refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The help names each option of the yield.
TEST(YieldHelp, NamesEveryOption) {
  const ProcessResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // The brackets of [,SEED] are part of the text sought: they say that the seed may be left out,
  // as TheDefaultSeedIsOne does.
  for (const char* option : {"--monte-carlo=N[,SEED]", "--normal"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
