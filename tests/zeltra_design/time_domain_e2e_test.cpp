// zeltra-design's time domain end to end: the step's times, a threshold in percent or volts, the
// delay that solves R or C, the settling time, the high-pass's decay and v(t) as text, CSV and
// JSON, with their exact bytes, and each refused command line with its one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// A NAME=value entry sets the variable for the run, and a bare name leaves it unset. LC_ALL
// overrides the other two by the POSIX rules, so the expected kΩ, µF, τ and π hold whatever locale
// the machine has. In an ASCII locale the program writes kohm, uF, tau and pi, and the text tables
// below would fail.
const std::vector<std::string> k_utf8 = {"LC_ALL=C.UTF-8", "LC_CTYPE", "LANG"};

struct Case {
  // Ends the test's name in the Features suite, so it must be unique within k_cases and hold
  // letters, digits or underscores alone, which are what GoogleTest accepts there.
  const char* name;
  std::vector<std::string> args;
  // Compared byte for byte, so the padding of the columns counts too: the long label "threshold
  // 2.000 V (53.57 %)" also moves the settling line's t = to the right. CSV and JSON are held
  // whole as well: --step with --csv and τ = 1 ms gives a header and 71 rows, from 0 to 7 τ in
  // steps of τ/10.
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failure then shows the row's name; without it GoogleTest would print the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Runs the built program once under the UTF-8 locale and gives back its output, error text and
// exit status. The refusals and the help go through it too, so a change of environment here
// reaches them as well.
ProcessResult run(const std::vector<std::string>& args) {
  RunOptions options;
  options.env = k_utf8;
  return run_process(bin_path("zeltra-design"), args, options);
}

class TimeDomain : public ::testing::TestWithParam<Case> {};

// The checks are EXPECT and not ASSERT, so a row that fails reports the output, the error text and
// the status together: when the program refuses a row, the message on standard error tells why the
// output is empty.
TEST_P(TimeDomain, WritesExactlyThisAndEndsWithZero) {
  const Case& c = GetParam();
  const ProcessResult r = run(c.args);
  // Numbers in CSV and JSON are pinned to the last digit of a double, as 0.00030000000000000003
  // for three steps of 0.0001 s. A change in the order of floating-point operations can break such
  // a row while the text tables, at four digits, stay the same.
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The low-pass crosses a level p at t = τ ln(1/(1 - p)), and the high-pass falls to it at τ
// ln(1/p). A voltage becomes p = (V - v0)/(supply - v0): 2 V between 0.5 V and 3.3 V is 1.5/2.8 =
// 53.57 %, and 470.0 µs × ln(1/0.4643) = 360.6 µs. Solved backwards, 12.04 ms at 70 % gives τ =
// 12.04 ms/ln(1/0.3) = 10.00 ms and R = τ/C = 10.00 kΩ. Standard parts get a second block with
// their own τ, 430.0 Ω × 3.300 µF = 1.419 ms.
const Case k_cases[] = {
    {"StepTimes",
     {"-R", "10k", "-C", "1u", "--step"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ     given\n"
     "  C   = 1.000 µF     given\n"
     "  fc  = 15.92 Hz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 10.00 ms     R C\n"
     "  ω   = 100.0 rad/s  2π fc\n"
     "\n"
     "step response (low-pass, 0 to 100 % of the step):\n"
     "  10 % to 90 % rise  t = 21.97 ms  τ ln 9\n"
     "  50 %               t = 6.931 ms  τ ln 2\n"
     "  63.2 %             t = 10.00 ms  τ\n"
     "  90 %               t = 23.03 ms  τ ln 10\n"
     "  99 %               t = 46.05 ms  τ ln 100\n"
     "  99.9 %             t = 69.08 ms  τ ln 1000\n"},
    {"ThresholdAndDelaySolveR",
     {"--threshold", "70%", "--delay", "12.04ms", "-C", "1u"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ     τ/C\n"
     "  C   = 1.000 µF     given\n"
     "  fc  = 15.92 Hz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 10.00 ms     from --delay and --threshold\n"
     "  ω   = 100.0 rad/s  2π fc\n"
     "\n"
     "step response (low-pass, 0 to 100 % of the step):\n"
     "  threshold 70 %  t = 12.04 ms  τ ln(1/(1 - p))\n"},
    {"VoltageThresholdFromV0AndSettling",
     {"-R", "4k7", "-C", "100n", "--threshold", "2V", "--supply", "3.3V", "--v0", "0.5V",
      "--settle", "0.1%"},
     "RC low-pass filter\n"
     "  R   = 4.700 kΩ      given\n"
     "  C   = 100.0 nF      given\n"
     "  fc  = 338.6 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 470.0 µs      R C\n"
     "  ω   = 2.128 krad/s  2π fc\n"
     "\n"
     "step response (low-pass, a step from 500.0 mV to 3.300 V):\n"
     "  threshold 2.000 V (53.57 %)  t = 360.6 µs  τ ln(1/(1 - p))\n"
     "  settled within 0.1 %         t = 3.247 ms  τ ln(1/band)\n"},
    {"HighPassDecay",
     {"-R", "10k", "-C", "1u", "--high-pass", "--step", "--threshold", "2.5V", "--supply", "5V"},
     "RC high-pass filter\n"
     "  R   = 10.00 kΩ     given\n"
     "  C   = 1.000 µF     given\n"
     "  fc  = 15.92 Hz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 10.00 ms     R C\n"
     "  ω   = 100.0 rad/s  2π fc\n"
     "\n"
     "step response (high-pass, a step from 0 V to 5.000 V, the output's decay):\n"
     "  90 % to 10 % fall         t = 21.97 ms  τ ln 9\n"
     "  down to 50 %              t = 6.931 ms  τ ln 2\n"
     "  down to 36.8 %            t = 10.00 ms  τ\n"
     "  down to 10 %              t = 23.03 ms  τ ln 10\n"
     "  down to 1 %               t = 46.05 ms  τ ln 100\n"
     "  down to 0.1 %             t = 69.08 ms  τ ln 1000\n"
     "  threshold 2.500 V (50 %)  t = 6.931 ms  τ ln(1/p)\n"},
    {"TimeSweepInVolts",
     {"-R", "1k", "-C", "1u", "--time-sweep", "0..5ms:6", "--supply", "5V"},
     "RC low-pass filter\n"
     "  R   = 1.000 kΩ      given\n"
     "  C   = 1.000 µF      given\n"
     "  fc  = 159.2 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 1.000 ms      R C\n"
     "  ω   = 1.000 krad/s  2π fc\n"
     "\n"
     "v(t) (low-pass), 0 s to 5.000 ms, 6 points:\n"
     "  t         v\n"
     "  0 s       0 V\n"
     "  1.000 ms  3.161 V\n"
     "  2.000 ms  4.323 V\n"
     "  3.000 ms  4.751 V\n"
     "  4.000 ms  4.908 V\n"
     "  5.000 ms  4.966 V\n"},
    {"StepOfTheStandardParts",
     {"-R", "10k", "-F", "15", "--series", "E12", "--threshold", "90%"},
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ     given\n"
     "  C   = 1.061 µF     1/(2π R fc)\n"
     "  fc  = 15.00 Hz     given, the -3 dB frequency\n"
     "  τ   = 10.61 ms     1/(2π fc)\n"
     "  ω   = 94.25 rad/s  2π fc\n"
     "\n"
     "E12 capacitors nearest to C = 1.061 µF:\n"
     "  below  1.000 µF  fc = 15.92 Hz  +6.103 %  chosen\n"
     "  above  1.200 µF  fc = 13.26 Hz  -11.58 %\n"
     "\n"
     "step response (low-pass, 0 to 100 % of the step):\n"
     "  threshold 90 %  t = 24.43 ms  τ ln(1/(1 - p))\n"
     "\n"
     "step response of the standard parts, τ = 10.00 ms (low-pass, 0 to 100 % of the step):\n"
     "  threshold 90 %  t = 23.03 ms  τ ln(1/(1 - p))\n"},
    {"DelayAloneGivesPairs",
     {"--threshold", "50%", "--delay", "1ms", "--pairs", "2"},
     "RC low-pass filter\n"
     "  fc  = 110.3 Hz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 1.443 ms     from --delay and --threshold\n"
     "  ω   = 693.1 rad/s  2π fc\n"
     "\n"
     "best pairs for fc = 110.3 Hz, R from E24 (100.0 Ω to 1.000 MΩ), C from E6 (100.0 pF to 10.00 "
     "µF):\n"
     "  1  R = 430.0 Ω  C = 3.300 µF  fc = 112.2 Hz  +1.670 %  or 4.300 kΩ with 330.0 nF, 43.00 kΩ "
     "with 33.00 nF, 430.0 kΩ with 3.300 nF\n"
     "  2  R = 300.0 Ω  C = 4.700 µF  fc = 112.9 Hz  +2.319 %  or 3.000 kΩ with 470.0 nF, 30.00 kΩ "
     "with 47.00 nF, 300.0 kΩ with 4.700 nF\n"
     "\n"
     "step response (low-pass, 0 to 100 % of the step):\n"
     "  threshold 50 %  t = 1.000 ms  τ ln(1/(1 - p))\n"
     "\n"
     "step response of the standard parts, τ = 1.419 ms (low-pass, 0 to 100 % of the step):\n"
     "  threshold 50 %  t = 983.6 µs  τ ln(1/(1 - p))\n"},
    {"CsvOfVOfTWithTheParts",
     {"-R", "10k", "-F", "15", "--series", "E12", "--time-sweep", "0..20ms:3", "--csv"},
     "t_s,v_ratio,parts_v_ratio\n"
     "0,0,0\n"
     "0.01,0.6103388626246531,0.6321205588285577\n"
     "0.02,0.8481641980193511,0.8646647167633873\n"},
    {"CsvOfTheStep",
     {"-R", "1k", "-C", "1u", "--step", "--csv", "--supply", "5V"},
     "t_s,v_V\n"
     "0,0\n"
     "0.0001,0.47581290982020213\n"
     "0.0002,0.9063462346100908\n"
     "0.00030000000000000003,1.295908896591411\n"
     "0.0004,1.6483997698218034\n"
     "0.0005,1.9673467014368329\n"
     "0.0006000000000000001,2.255941819529868\n"
     "0.0007,2.5170734810429525\n"
     "0.0008,2.753355179413892\n"
     "0.0009,2.967151701297004\n"
     "0.001,3.1606027941427883\n"
     "0.0011,3.3356445815096025\n"
     "0.0012000000000000001,3.49402894043899\n"
     "0.0013,3.637341034829937\n"
     "0.0014,3.767015180291968\n"
     "0.0015,3.884349199257851\n"
     "0.0016,3.9905174100267233\n"
     "0.0017000000000000001,4.086582379736327\n"
     "0.0018,4.173505558892067\n"
     "0.0019,4.252156903886824\n"
     "0.002,4.323323583816936\n"
     "0.0021,4.3877178587350905\n"
     "0.0022,4.445984208188331\n"
     "0.0023,4.498705781385981\n"
     "0.0024000000000000002,4.546410233552938\n"
     "0.0025,4.589575006880506\n"
     "0.0026,4.628632108928331\n"
     "0.0027,4.663972436301251\n"
     "0.0028,4.69594968687391\n"
     "0.0029000000000000002,4.724883899717963\n"
     "0.003,4.75106465816068\n"
     "0.0031,4.774753988032211\n"
     "0.0032,4.79618898010817\n"
     "0.0033,4.8155841629938\n"
     "0.0034000000000000002,4.83313365019837\n"
     "0.0035,4.8490130828884075\n"
     "0.0036,4.863381387763537\n"
     "0.0037,4.876382367648303\n"
     "0.0038,4.888146140719172\n"
     "0.0039000000000000003,4.898790442770978\n"
     "0.004,4.908421805556329\n"
     "0.0041,4.917136622991194\n"
     "0.0042,4.925022115897612\n"
     "0.0043,4.932157204938996\n"
     "0.0044,4.938613300484658\n"
     "0.0045,4.944455017308789\n"
     "0.0046,4.949740821276833\n"
     "0.0047,4.954523614491521\n"
     "0.0048000000000000004,4.9588512647549\n"
     "0.004900000000000001,4.962767084645378\n"
     "0.005,4.966310265004573\n"
     "0.0050999999999999995,4.969516267172422\n"
     "0.0052,4.9724171778961965\n"
     "0.0053,4.975042030465449\n"
     "0.0054,4.9774170952869365\n"
     "0.0055000000000000005,4.97956614280768\n"
     "0.0056,4.981510681417586\n"
     "0.0057,4.983270172712643\n"
     "0.0058000000000000005,4.984862226273121\n"
     "0.005900000000000001,4.986302775906158\n"
     "0.006,4.987606239116668\n"
     "0.0060999999999999995,4.988785661402571\n"
     "0.0062,4.989852846818522\n"
     "0.0063,4.990818476114855\n"
     "0.0064,4.99169221363413\n"
     "0.006500000000000001,4.992482804035112\n"
     "0.0066,4.993198159812261\n"
     "0.0067,4.993845440486632\n"
     "0.0068000000000000005,4.9944311242607755\n"
     "0.0069,4.994961072854757\n"
     "0.007,4.995440590172228\n"},
    {"JsonOfTheStep",
     {"-R", "1k", "-C", "1u", "--threshold", "50%", "--settle", "1%", "--json", "--time-sweep",
      "0..1ms:2"},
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
     "  \"tolerance\": null,\n"
     "  \"at\": [],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": [],\n"
     "  \"step\": {\n"
     "    \"tau_s\": 0.001,\n"
     "    \"rise_10_90_s\": 0.0021972245773362194,\n"
     "    \"supply_V\": null,\n"
     "    \"v0_V\": null,\n"
     "    \"levels\": [],\n"
     "    \"threshold\": {\"level\": 0.5, \"V\": null, \"t_s\": 0.0006931471805599453},\n"
     "    \"settle\": {\"band\": 0.01, \"t_s\": 0.004605170185988092},\n"
     "    \"points\": [\n"
     "      {\"t_s\": 0, \"v_ratio\": 0, \"v_V\": null},\n"
     "      {\"t_s\": 0.001, \"v_ratio\": 0.6321205588285577, \"v_V\": null}\n"
     "    ]\n"
     "  },\n"
     "  \"step_parts\": null\n"
     "}\n"},
};

// Each row becomes a test of its own, as
// Features/TimeDomain.WritesExactlyThisAndEndsWithZero/StepTimes. Without the lambda the rows
// would be numbered, and a row put in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Features, TimeDomain, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One command line the program must turn down. The whole line is pinned, with the example in its
// brackets, so a reworded message must be changed here too.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  // The test adds the ending, since it differs between targets: a row must not end with a line
  // feed itself.
  std::string error;  // the line on standard error, without its line ending
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

// The start of each refusal's line. It must stay above k_refusals: objects of one file are built
// in the order in which they stand, and the rows add their text to this string at start-up.
const std::string k_p = "zeltra-design: ";

// A threshold without % is read as volts, so a bare 70 is refused with the same line as 2.5V: both
// lack --supply. Other rows keep p = (V - v0)/(supply - v0) within its bounds: 6 V of a 5 V step
// gives p = 1.2, which the output never reaches; 100 % would need ln(1/0); equal --supply and --v0
// would divide by zero. A delay stands for τ once a threshold is given, so beside -C and --tau it
// is a third value where two suffice.
const Refusal k_refusals[] = {
    {"ThresholdWithoutUnit",
     {"-R", "1k", "-C", "1u", "--threshold", "70"},
     k_p + "--threshold is a voltage: give --supply, where the step ends (as --threshold 2.5V "
           "--supply 5V)"},
    {"ThresholdOfTheWholeStep",
     {"-R", "1k", "-C", "1u", "--threshold", "100%"},
     k_p + "--threshold \"100%\": not a level strictly between 0% and 100% (as --threshold 70%, or "
           "a voltage with --supply: --threshold 2.5V --supply 5V)"},
    {"VoltageThresholdWithoutSupply",
     {"-R", "1k", "-C", "1u", "--threshold", "2.5V"},
     k_p + "--threshold is a voltage: give --supply, where the step ends (as --threshold 2.5V "
           "--supply 5V)"},
    {"ThresholdBeyondTheSupply",
     {"-R", "1k", "-C", "1u", "--threshold", "6V", "--supply", "5V"},
     k_p + "--threshold lies outside the step: the output goes from --v0 to --supply and never "
           "crosses it (as --threshold 2.5V --supply 5V)"},
    {"V0WithoutSupply",
     {"-R", "1k", "-C", "1u", "--step", "--v0", "1V"},
     k_p + "--v0 is where the step starts, and --supply where it ends: give --supply too (as "
           "--supply 5V --v0 1V)"},
    {"StepOfNoHeight",
     {"-R", "1k", "-C", "1u", "--step", "--supply", "5V", "--v0", "5V"},
     k_p + "--supply and --v0 are equal: the step has no height (as --supply 5V --v0 1V)"},
    {"BadSupply",
     {"-R", "1k", "-C", "1u", "--step", "--supply", "5A"},
     k_p + "--supply \"5A\": not a voltage from -1MV to 1MV (as --supply 5V; 3.3, 500mV or 12V)"},
    {"DelayWithoutThreshold",
     {"-C", "1u", "--delay", "1ms"},
     k_p + "--delay is the time to reach --threshold: give --threshold too (as --threshold 70% "
           "--delay 12.04ms -C 1u)"},
    {"DelayAndTau",
     {"-C", "1u", "--threshold", "50%", "--delay", "1ms", "--tau", "1ms"},
     k_p + "-C, --tau and --delay are too many: give two of them (as -R 4k7 -C 100n)"},
    {"BadSettlingBand",
     {"-R", "1k", "-C", "1u", "--settle", "0%"},
     k_p + "--settle \"0%\": not a band strictly between 0% and 100% (as --settle 0.1%)"},
    {"TimeSweepBackwards",
     {"-R", "1k", "-C", "1u", "--time-sweep", "5ms..1ms"},
     k_p + "--time-sweep \"5ms..1ms\": FROM is not below TO (as --time-sweep 0..10ms:101)"},
    {"TimeSweepOfNegativeTime",
     {"-R", "1k", "-C", "1u", "--time-sweep", "-1ms..1ms"},
     k_p + "--time-sweep \"-1ms..1ms\": a time must be positive at \"-1ms\" (as --time-sweep "
           "0..10ms:101)"},
    {"CsvOfTwoTables",
     {"-R", "1k", "-C", "1u", "--step", "--csv", "--at", "1k"},
     k_p + "--csv writes one table: the step's v(t) (--step, --time-sweep) or the response (--at, "
           "--sweep), not both (as --csv --step)"},
};

// A second fixture is needed because a suite takes one parameter type, and a Refusal expects an
// error line where a Case expects output.
class RefusedTimeDomain : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedTimeDomain, SaysWhyOnOneLineAndEndsWithTwo) {
  const Refusal& c = GetParam();
  const ProcessResult r = run(c.args);
  // A refusal must come before the first byte of output, so that a script which redirects the
  // table or the CSV gets an empty file and not half a table.
  EXPECT_EQ(r.out, "");
  // On Windows the program's standard error is a text stream, which writes a line feed as CR LF.
  // The brackets are needed, as + binds tighter than ?: and would otherwise become part of the
  // condition.
  EXPECT_EQ(r.err, c.error + (target_is_windows() ? "\r\n" : "\n"));
  // 2 stands for a command line that cannot run; a write that fails ends with 1 in the program's
  // other tests.
  EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedTimeDomain, ::testing::ValuesIn(k_refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The help names each option of the time domain.
TEST(TimeDomainHelp, NamesEveryOption) {
  const ProcessResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // The names are sought with their value forms, as --threshold=LEVEL, so a renamed placeholder
  // fails as well. The option is added to the failure's message, which would otherwise not tell
  // which one is absent.
  for (const char* option : {"--step", "--threshold=LEVEL", "--supply=V", "--v0=V", "--delay=TIME",
                             "--settle=BAND", "--time-sweep=FROM..TO[:POINTS]"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
