// zeltra-design's design from requirements end to end: the bounds of fc from the losses asked,
// the fc chosen and the parts, the worst-case checks within the tolerances, a PWM's ripple,
// as text and JSON, with their exact bytes, and each refused command line with its one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// The expected texts hold Ω, µ, τ, π and ± as UTF-8 bytes, so the program runs under a UTF-8
// locale. Under another LC_ALL these exact comparisons would depend on how the program spells
// those signs there.
const std::vector<std::string> k_utf8 = {"LC_ALL=C.UTF-8", "LC_CTYPE", "LANG"};

// One accepted command line and everything it prints. The table below fills the fields by
// position, so a new field belongs at the end or every entry has to change with it.
struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires. It points to a string literal, which
  // outlives the tests.
  const char* name;
  // The arguments without the program's name, one element for each, so "20k,5V,50%" needs no shell
  // quoting. The table passes option values both ways: joined, as "--passband=-3dB@100", and as
  // the next element, as "--passband", "-1dB@1k", where the value itself starts with a minus sign.
  std::vector<std::string> args;
  // The whole of standard output, column padding and final newline included. A value that gets one
  // character wider can shift a column and so change several lines here.
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing test would describe its parameter as a dump of the object's bytes instead
// of the case's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Shared by the accepted cases, the refusals and the help test, so that all of them see the
// program under the same locale. It checks nothing itself; the caller judges output, errors and
// status.
ProcessResult run(const std::vector<std::string>& args) {
  RunOptions options;
  options.env = k_utf8;
  return run_process(bin_path("zeltra-design"), args, options);
}

// Adds no state of its own to the fixture: each case starts its own process and depends on no
// other case, so they can run alone or in any order.
class Requirements : public ::testing::TestWithParam<Case> {};

// The three checks are EXPECTs, not ASSERTs, so when the output differs the error text and the
// status are still reported, which often tell why.
TEST_P(Requirements, WritesExactlyThisAndEndsWithZero) {
  const Case& c = GetParam();
  const ProcessResult r = run(c.args);
  // The expected text ends its lines in a bare newline on every target. Standard error is treated
  // differently: the refusals below allow for CR LF on Windows.
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  // A requirement that is not met is a result, not an error. NoFcMeetsBoth needs fc both at least
  // 1.965 kHz and at most 100.0 Hz, yet it prints a design at the attenuation's edge, marks the
  // passband "not met" and still ends with 0.
  EXPECT_EQ(r.status, 0);
}

const Case k_cases[] = {
    {"RippleOfAGivenDesign",
     {"-R", "10k", "-C", "680n", "--pwm", "20k,5V,50%"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ     given\n"
     "  C   = 680.0 nF     given\n"
     "  fc  = 23.41 Hz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 6.800 ms     R C\n"
     "  ω   = 147.1 rad/s  2π fc\n"
     "\n"
     "PWM of 20.00 kHz, 5.000 V, 50 % duty, through the design:\n"
     "  ripple  9.191 mV peak to peak  from 2.495 V to 2.505 V\n"},
    {"RippleDesignsC",
     {"-R", "10k", "--ripple", "10mV", "--pwm", "20k,5V,50%", "--series", "E12"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ     given\n"
     "  C   = 625.0 nF     1/(2π R fc)\n"
     "  fc  = 25.46 Hz     the ripple's edge, the -3 dB frequency\n"
     "  τ   = 6.250 ms     1/(2π fc)\n"
     "  ω   = 160.0 rad/s  2π fc\n"
     "\n"
     "E12 capacitors nearest to C = 625.0 nF:\n"
     "  below  560.0 nF  fc = 28.42 Hz  +11.61 %\n"
     "  above  680.0 nF  fc = 23.41 Hz  -8.088 %  chosen\n"
     "\n"
     "requirements (low-pass):\n"
     "  ripple at most 10.00 mV peak to peak  fc at most 25.46 Hz\n"
     "\n"
     "fc that meets the requirements:\n"
     "  up to 25.46 Hz\n"
     "  chosen: 25.46 Hz, the ripple's edge\n"
     "\n"
     "the standard parts against the requirements:\n"
     "  ripple at most 10.00 mV peak to peak  ripple 9.191 mV  met\n"
     "\n"
     "PWM of 20.00 kHz, 5.000 V, 50 % duty, through the standard parts:\n"
     "  ripple  9.191 mV peak to peak  from 2.495 V to 2.505 V\n"},
    {"AttenuationAndPassbandWithTolerance",
     {"--attenuation", "20dB@10k", "--passband=-3dB@100", "-R", "10k", "--series", "E12",
      "--tolerance", "1%,5%"},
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
     "met\n"},
    {"AttenuationAloneGivesPairs",
     {"--attenuation", "40dB@10k", "--pairs", "2"},
     "RC low-pass filter\n"
     "  fc  = 100.0 Hz     the attenuation's edge, the -3 dB frequency\n"
     "  τ   = 1.591 ms     1/(2π fc)\n"
     "  ω   = 628.3 rad/s  2π fc\n"
     "\n"
     "best pairs for fc = 100.0 Hz, R from E24 (100.0 Ω to 1.000 MΩ), C from E6 (100.0 pF to 10.00 "
     "µF):\n"
     "  1  R = 160.0 Ω  C = 10.00 µF  fc = 99.47 Hz  -0.5331 %  or 1.600 kΩ with 1.000 µF, 16.00 "
     "kΩ with 100.0 nF, 160.0 kΩ with 10.00 nF\n"
     "  2  R = 240.0 Ω  C = 6.800 µF  fc = 97.52 Hz  -2.483 %   or 2.400 kΩ with 680.0 nF, 24.00 "
     "kΩ with 68.00 nF, 240.0 kΩ with 6.800 nF\n"
     "\n"
     "requirements (low-pass):\n"
     "  at least 40 dB down at 10.00 kHz  fc at most 100.0 Hz\n"
     "\n"
     "fc that meets the requirements:\n"
     "  up to 100.0 Hz\n"
     "  chosen: 100.0 Hz, the attenuation's edge\n"
     "\n"
     "the standard parts against the requirements:\n"
     "  at least 40 dB down at 10.00 kHz  loss 40.05 dB  met\n"},
    {"NoFcMeetsBoth",
     {"--attenuation", "40dB@10k", "--passband", "-1dB@1k", "-C", "100n"},
     "RC low-pass filter\n"
     "  R   = 15.91 kΩ     1/(2π C fc)\n"
     "  C   = 100.0 nF     given\n"
     "  fc  = 100.0 Hz     the attenuation's edge, the -3 dB frequency\n"
     "  τ   = 1.591 ms     1/(2π fc)\n"
     "  ω   = 628.3 rad/s  2π fc\n"
     "\n"
     "requirements (low-pass):\n"
     "  at least 40 dB down at 10.00 kHz  fc at most 100.0 Hz\n"
     "  at most 1 dB down at 1.000 kHz    fc at least 1.965 kHz\n"
     "\n"
     "fc that meets the requirements:\n"
     "  none: it would be at least 1.965 kHz and at most 100.0 Hz (a first-order filter falls 20 "
     "dB a decade)\n"
     "  chosen: 100.0 Hz, the attenuation's edge\n"
     "\n"
     "the design against the requirements:\n"
     "  at least 40 dB down at 10.00 kHz  loss 40.00 dB  met\n"
     "  at most 1 dB down at 1.000 kHz    loss 20.04 dB  not met\n"},
    {"PassbandAloneChoosesItsEdge",
     {"--passband", "-0.5dB@20k", "-C", "1n", "--series", "E24"},
     "RC low-pass filter\n"
     "  R   = 2.780 kΩ      1/(2π C fc)\n"
     "  C   = 1.000 nF      given\n"
     "  fc  = 57.26 kHz     the passband's edge, the -3 dB frequency\n"
     "  τ   = 2.780 µs      1/(2π fc)\n"
     "  ω   = 359.7 krad/s  2π fc\n"
     "\n"
     "E24 resistors nearest to R = 2.780 kΩ:\n"
     "  below  2.700 kΩ  fc = 58.95 kHz  +2.953 %  chosen\n"
     "  above  3.000 kΩ  fc = 53.05 kHz  -7.342 %\n"
     "\n"
     "requirements (low-pass):\n"
     "  at most 0.5 dB down at 20.00 kHz  fc at least 57.26 kHz\n"
     "\n"
     "fc that meets the requirements:\n"
     "  from 57.26 kHz up\n"
     "  chosen: 57.26 kHz, the passband's edge\n"
     "\n"
     "the standard parts against the requirements:\n"
     "  at most 0.5 dB down at 20.00 kHz  loss 0.4732 dB  met\n"},
    {"HighPassRequirements",
     {"--high-pass", "--attenuation", "30dB@50", "--passband", "-1dB@10k", "-C", "100n", "--series",
      "E24", "--tolerance", "5%"},
     "RC high-pass filter\n"
     "  R   = 1.007 kΩ      1/(2π C fc)\n"
     "  C   = 100.0 nF      given\n"
     "  fc  = 1.580 kHz     the attenuation's edge, the -3 dB frequency\n"
     "  τ   = 100.7 µs      1/(2π fc)\n"
     "  ω   = 9.930 krad/s  2π fc\n"
     "\n"
     "E24 resistors nearest to R = 1.007 kΩ:\n"
     "  below  1.000 kΩ  fc = 1.592 kHz  +0.7088 %  chosen\n"
     "  above  1.100 kΩ  fc = 1.447 kHz  -8.447 %\n"
     "\n"
     "tolerance R ±5 %, C ±5 % (the standard parts):\n"
     "  fc from 1.444 kHz to 1.763 kHz (-9.297 % to +10.80 % of the parts' fc, 1.592 kHz)\n"
     "  and -8.654 % to +11.59 % of the target fc, 1.580 kHz\n"
     "\n"
     "requirements (high-pass):\n"
     "  at least 30 dB down at 50.00 Hz  fc at least 1.580 kHz\n"
     "  at most 1 dB down at 10.00 kHz   fc at most 5.088 kHz\n"
     "\n"
     "fc that meets the requirements:\n"
     "  from 1.580 kHz to 5.088 kHz\n"
     "  chosen: 1.580 kHz, the attenuation's edge\n"
     "\n"
     "the standard parts against the requirements, worst case of R ±5 %, C ±5 %:\n"
     "  at least 30 dB down at 50.00 Hz  loss 30.06 dB   worst 29.21 dB at fc = 1.444 kHz   not "
     "met\n"
     "  at most 1 dB down at 10.00 kHz   loss 0.1086 dB  worst 0.1330 dB at fc = 1.763 kHz  met\n"},
    {"AGivenFcIsChecked",
     {"-F", "1k", "-R", "1k", "--attenuation", "20dB@10k", "--passband", "-1dB@300"},
     "RC low-pass filter\n"
     "  R   = 1.000 kΩ      given\n"
     "  C   = 159.2 nF      1/(2π R fc)\n"
     "  fc  = 1.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 159.2 µs      1/(2π fc)\n"
     "  ω   = 6.283 krad/s  2π fc\n"
     "\n"
     "requirements (low-pass):\n"
     "  at least 20 dB down at 10.00 kHz  fc at most 1.005 kHz\n"
     "  at most 1 dB down at 300.0 Hz     fc at least 589.6 Hz\n"
     "\n"
     "fc that meets the requirements:\n"
     "  from 589.6 Hz to 1.005 kHz\n"
     "\n"
     "the design against the requirements:\n"
     "  at least 20 dB down at 10.00 kHz  loss 20.04 dB   met\n"
     "  at most 1 dB down at 300.0 Hz     loss 0.3743 dB  met\n"},
    {"JsonOfARequirements",
     {"-R", "10k", "-C", "680n", "--ripple", "10mV", "--pwm", "20k,5V,50%", "--tolerance", "1%,10%",
      "--attenuation", "40dB@2k", "--json"},
     "{\n"
     "  \"filter\": \"low-pass\",\n"
     "  \"given\": [\"R\", \"C\"],\n"
     "  \"R_ohm\": 10000,\n"
     "  \"C_F\": 6.8e-7,\n"
     "  \"fc_Hz\": 23.40513868998461,\n"
     "  \"tau_s\": 0.0068,\n"
     "  \"omega_rad_per_s\": 147.05882352941177,\n"
     "  \"part\": null,\n"
     "  \"pairs\": null,\n"
     "  \"build\": {\"standard\": false, \"R_ohm\": 10000, \"C_F\": 6.8e-7, \"fc_Hz\": "
     "23.40513868998461},\n"
     "  \"tolerance\": {\"R\": 0.01, \"C\": 0.1, \"fc_low_Hz\": 21.06673149413556, \"fc_high_Hz\": "
     "26.268393591452988},\n"
     "  \"at\": [],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": [],\n"
     "  \"requirements\": {\n"
     "    \"fc_at_least_Hz\": null,\n"
     "    \"fc_at_most_Hz\": 20.001000075006242,\n"
     "    \"feasible\": true,\n"
     "    \"fc_chosen_Hz\": null,\n"
     "    \"chosen_from\": null,\n"
     "    \"bounds\": [{\"kind\": \"attenuation\", \"fc_at_most_Hz\": 20.001000075006242}, "
     "{\"kind\": \"ripple\", \"fc_at_most_Hz\": 25.46482484783926}],\n"
     "    \"checks\": [\n"
     "      {\"kind\": \"attenuation\", \"required_dB\": 40, \"f_Hz\": 2000, \"nominal_dB\": "
     "38.63497026069807, \"worst_dB\": 37.632678739618164, \"worst_fc_Hz\": 26.268393591452988, "
     "\"met\": false},\n"
     "      {\"kind\": \"ripple\", \"required_V\": 0.01, \"f_Hz\": 20000, \"nominal_V\": "
     "0.009191166117939863, \"worst_V\": 0.010315559405205843, \"worst_fc_Hz\": "
     "26.268393591452988, \"met\": false}\n"
     "    ],\n"
     "    \"pwm\": {\"f_Hz\": 20000, \"V\": 5, \"duty\": 0.5, \"ripple_V\": 0.009191166117939863, "
     "\"v_low_V\": 2.4954044169410303, \"v_high_V\": 2.50459558305897}\n"
     "  }\n"
     "}\n"},
};

// The lambda replaces GoogleTest's running numbers with the case's name, giving
// Features/Requirements.WritesExactlyThisAndEndsWithZero/NoFcMeetsBoth. A filter on that name
// keeps working when entries are added or moved.
INSTANTIATE_TEST_SUITE_P(Features, Requirements, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One refused command line. There is no field for standard output or the status because they are
// the same for every refusal: nothing, and 2.
struct Refusal {
  // Follows the same rules as the name of a Case; a name may recur between the two tables, since
  // each has its own suite.
  const char* name;
  std::vector<std::string> args;
  std::string error;  // the line on standard error, without its line ending
};

// A separate overload is needed because Refusal and Case share no base type.
void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

// Must stay above k_refusals: the messages there are built from it at start-up, and objects in one
// source file are initialised in the order they are defined. Moved below, it would be read before
// it exists.
const std::string k_p = "zeltra-design: ";

// Several entries sit right on a limit. A loss of 0 dB is refused, as the range starts above 0; so
// is a duty of 0 %, and a ripple of 5 V for a 5 V PWM, because it has to be below the amplitude.
// PwmAloneHasNoFc shows that --pwm does not set fc: R with --pwm is too little, while
// RippleDesignsC above adds --ripple and gets C from it. Each message ends with an example of the
// right form in brackets, which is part of the text compared.
const Refusal k_refusals[] = {
    {"AttenuationWithoutAt",
     {"-C", "1n", "--attenuation", "40dB"},
     k_p + "--attenuation \"40dB\": not a loss at a frequency, LOSSdB@FREQUENCY (as --attenuation "
           "40dB@10k)"},
    {"AttenuationWithoutDb",
     {"-C", "1n", "--attenuation", "40@10k"},
     k_p + "--attenuation \"40@10k\": the loss is not in dB (as --attenuation 40dB@10k)"},
    {"AttenuationOfNothing",
     {"-C", "1n", "--attenuation", "0dB@10k"},
     k_p + "--attenuation \"0dB@10k\": the loss is not from above 0 dB to 300 dB (as --attenuation "
           "40dB@10k)"},
    {"AttenuationAtNoFrequency",
     {"-C", "1n", "--attenuation", "40dB@10q"},
     k_p + "--attenuation \"40dB@10q\": not a frequency at \"10q\" (as --attenuation 40dB@10k)"},
    {"RippleWithoutPwm",
     {"-C", "1n", "--ripple", "10mV"},
     k_p + "--ripple is the ripple of a PWM signal: give --pwm too (as --ripple 10mV --pwm "
           "20k,5V,50%)"},
    {"RippleOfTheWholeAmplitude",
     {"-C", "1n", "--ripple", "5V", "--pwm", "20k,5V,50%"},
     k_p + "--ripple is not below the PWM's amplitude: any filter meets it (as --ripple 10mV --pwm "
           "20k,5V,50%)"},
    {"PwmThroughAHighPass",
     {"-R", "1k", "-C", "1n", "--pwm", "20k,5V,50%", "--high-pass"},
     k_p + "--pwm is filtered by the low-pass: a high-pass passes the PWM's edges, not its mean "
           "(as --pwm 20k,5V,50% --low-pass)"},
    {"PwmWithoutDuty",
     {"-R", "1k", "-C", "1n", "--pwm", "20k,5V"},
     k_p + "--pwm \"20k,5V\": not FREQUENCY,AMPLITUDE,DUTY (as --pwm 20k,5V,50%)"},
    {"PwmOfNoDuty",
     {"-R", "1k", "-C", "1n", "--pwm", "20k,5V,0%"},
     k_p + "--pwm \"20k,5V,0%\": the duty is not a percentage strictly between 0% and 100% at "
           "\"0%\" (as --pwm 20k,5V,50%)"},
    {"PwmOfNoAmplitude",
     {"-R", "1k", "-C", "1n", "--pwm", "20k,0V,50%"},
     k_p + "--pwm \"20k,0V,50%\": the amplitude is not a positive voltage at \"0V\" (as --pwm "
           "20k,5V,50%)"},
    {"PwmAloneHasNoFc",
     {"-R", "1k", "--pwm", "20k,5V,50%"},
     k_p + "-R alone is not enough: give -C, -F or --tau with it (as -R 4k7 -C 100n)"},
};

// A suite apart from Requirements because the parameter type differs and the outcome is the
// opposite: an error line and no design.
class RefusedRequirements : public ::testing::TestWithParam<Refusal> {};

// Status 2 marks a command line that is refused, as against 0 for a design whose requirements are
// not met.
TEST_P(RefusedRequirements, SaysWhyOnOneLineAndEndsWithTwo) {
  const Refusal& c = GetParam();
  const ProcessResult r = run(c.args);
  // The refusal has to come before any of the design is printed, so a program reading standard
  // output never gets half a result.
  EXPECT_EQ(r.out, "");
  // Comparing the whole stream, not searching in it, is what proves there is just one line: a
  // second message or a usage text after it would fail here. The ending is added here so that the
  // table stays the same for every target.
  EXPECT_EQ(r.err, c.error + (target_is_windows() ? "\r\n" : "\n"));
  EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedRequirements, ::testing::ValuesIn(k_refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The help names each option of requirements.
TEST(RequirementsHelp, NamesEveryOption) {
  // Goes through the same run as the tables, with no R, C or fc given: asking for help must not be
  // refused as an incomplete design.
  const ProcessResult r = run({"--help"});
  // Does not stop the test, so the loop still names each option that is absent. The loop looks for
  // the option together with its value's form, such as --pwm=F,V,DUTY, so renaming a placeholder
  // in the help fails it, while the words around it are free to change.
  EXPECT_EQ(r.status, 0);
  for (const char* option :
       {"--attenuation=LOSS@F", "--passband=LOSS@F", "--ripple=V", "--pwm=F,V,DUTY"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
