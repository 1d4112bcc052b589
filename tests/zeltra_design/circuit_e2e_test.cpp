// zeltra-design end to end for the circuit around the filter (a source, a load, buffered stages,
// an unbuffered ladder, a band-pass): exact bytes on standard output or standard error and the
// exit status of each command line, with the figures of the loaded filter (10 kohm, 10 nF into
// 10 kohm: -6.021 dB and 3.183 kHz; from a 1 kohm source: -6.444 dB and 3.038 kHz) and of two
// 1 kohm / 1 uF sections (59.56 Hz unbuffered, 102.4 Hz buffered).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

// The locale decides the signs in the expected text: a case run with this one holds Ω, µ, τ, π and
// °, and the same quantities under k_ascii are spelled kohm, uF, tau, pi and deg. A case's env and
// its expected text therefore have to be changed together.
const std::vector<std::string> k_utf8 = {"LC_ALL=C.UTF-8", "LC_CTYPE", "LANG"};
const std::vector<std::string> k_ascii = {"LC_ALL=C", "LC_CTYPE", "LANG"};
// Starts each refusal's message. It is a std::string so that + joins it to the literals, and it
// has to stay above k_refusals: within one source file, globals of this kind are built in order of
// definition, and a table placed earlier would read a string not yet built.
const std::string k_p = "zeltra-design: ";

// One accepted command line. The test passes args and env to run() and compares the whole of
// standard output with out; silence on standard error and status 0 are the same for each case, so
// they are not fields.
struct Case {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its table; googletest rejects anything else when it registers the
  // tests.
  const char* name;
  // With --stages or --ladder, -F is the fc of the whole chain, not of one section. Two buffered
  // sections fall 3 dB at sqrt(sqrt(2) - 1) = 0.6436 of a section's fc, so -F 102.4 expects
  // sections of 102.4 / 0.6436 = 159.1 Hz, and with 1 uF that makes R 1.000 kohm.
  std::vector<std::string> args;
  std::vector<std::string> env;
  // The complete output, blank lines and column padding included. Columns are as wide as their
  // widest entry, so a figure that gains a digit or a unit can shift the text of its whole block.
  std::string out;
};

// One command line that must be turned down. It has no env because the test runs each one under
// k_ascii.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  // The message without its line end, which the test adds since it differs by platform.
  std::string err;
};

// googletest finds this overload through the namespace of Case, so it has to stay in the same one.
// Without it, a failure would show the parameter as a dump of the struct's raw bytes instead of
// the case's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

// The one way the tests here start the program. The result carries standard output, standard error
// and the exit status separately, so a test can require that one stream is empty while it checks
// the other.
ProcessResult run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  RunOptions options;
  options.env = env;
  return run_process(bin_path("zeltra-design"), args, options);
}

// The loads can be checked by hand. From a 1 kohm source into 10 kohm, DC divides by 10 / (1 + 10
// + 10) = 0.4762, and C sees 11 kohm beside 10 kohm, 5.238 kohm, which puts fc at 3.038 kHz. In
// CapacitiveLoad the two changes cancel: 10 kohm beside 100 kohm is 9.091 kohm, 10 nF with 1 nF is
// 11 nF, and the product stays 100 us, so fc keeps its 1.592 kHz while the gain drops to 0.9091.
// HighPassIntoALoad has 5 kohm after the source's 1 kohm: 5/6 = 0.8333, with fc taken from 6 kohm
// and 10 nF.
const Case k_cases[] = {
    {"LoadedFilterHalvesAndMovesFc",
     {"-R", "10k", "-C", "10n", "--load", "10k", "--at", "1k"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 10.00 nF      given\n"
     "  fc  = 1.592 kHz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 100.0 µs      R C\n"
     "  ω   = 10.00 krad/s  2π fc\n"
     "\n"
     "circuit: 1 low-pass section, load 10.00 kΩ:\n"
     "  R, C  = 10.00 kΩ, 10.00 nF  the section's, fc = 1.592 kHz\n"
     "  gain  = -6.021 dB           at DC (ratio 0.5000)\n"
     "  fc    = 3.183 kHz           the -3 dB frequency, below the DC gain\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain       ratio   phase    delay\n"
     "  1.000 kHz  -1.445 dB  0.8467  -32.14°  71.70 µs\n"
     "\n"
     "response of the circuit:\n"
     "  f          gain       ratio   phase    delay\n"
     "  1.000 kHz  -6.429 dB  0.4770  -17.44°  45.51 µs\n"},
    {"SourceAndLoadWithTheOutputAmplitude",
     {"-R", "10k", "-C", "10n", "--source", "1k", "--load", "10k", "--at", "1k", "--vin", "5"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 10.00 kΩ      given\n"
     "  C   = 10.00 nF      given\n"
     "  fc  = 1.592 kHz     1/(2π R C), the -3 dB frequency\n"
     "  τ   = 100.0 µs      R C\n"
     "  ω   = 10.00 krad/s  2π fc\n"
     "\n"
     "circuit: 1 low-pass section, source 1.000 kΩ, load 10.00 kΩ:\n"
     "  R, C  = 10.00 kΩ, 10.00 nF  the section's, fc = 1.592 kHz\n"
     "  gain  = -6.444 dB           at DC (ratio 0.4762)\n"
     "  fc    = 3.038 kHz           the -3 dB frequency, below the DC gain\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain       ratio   phase    output   delay\n"
     "  1.000 kHz  -1.445 dB  0.8467  -32.14°  4.234 V  71.70 µs\n"
     "\n"
     "response of the circuit:\n"
     "  f          gain       ratio   phase    output   delay\n"
     "  1.000 kHz  -6.891 dB  0.4523  -18.22°  2.262 V  47.26 µs\n"},
    {"CapacitiveLoad",
     {"-R", "10k", "-C", "10n", "--load", "100k,1n", "--at", "1k,10k"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 10.00 kohm    given\n"
     "  C      = 10.00 nF      given\n"
     "  fc     = 1.592 kHz     1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 100.0 us      R C\n"
     "  omega  = 10.00 krad/s  2pi fc\n"
     "\n"
     "circuit: 1 low-pass section, load 100.0 kohm with 1.000 nF:\n"
     "  R, C  = 10.00 kohm, 10.00 nF  the section's, fc = 1.592 kHz\n"
     "  gain  = -0.8279 dB            at DC (ratio 0.9091)\n"
     "  fc    = 1.592 kHz             the -3 dB frequency, below the DC gain\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain       ratio   phase       delay\n"
     "  1.000 kHz  -1.445 dB  0.8467  -32.14 deg  71.70 us\n"
     "  10.00 kHz  -16.07 dB  0.1572  -80.96 deg  2.470 us\n"
     "\n"
     "response of the circuit:\n"
     "  f          gain       ratio   phase       delay\n"
     "  1.000 kHz  -2.273 dB  0.7698  -32.14 deg  71.70 us\n"
     "  10.00 kHz  -16.90 dB  0.1429  -80.96 deg  2.470 us\n"},
    {"HighPassIntoALoad",
     {"-R", "10k", "-C", "10n", "--high-pass", "--source", "1k", "--load", "10k", "--at", "100"},
     k_ascii,
     "RC high-pass filter\n"
     "  R      = 10.00 kohm    given\n"
     "  C      = 10.00 nF      given\n"
     "  fc     = 1.592 kHz     1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 100.0 us      R C\n"
     "  omega  = 10.00 krad/s  2pi fc\n"
     "\n"
     "circuit: 1 high-pass section, source 1.000 kohm, load 10.00 kohm:\n"
     "  R, C  = 10.00 kohm, 10.00 nF  the section's, fc = 1.592 kHz\n"
     "  gain  = -1.584 dB             at high frequencies (ratio 0.8333)\n"
     "  fc    = 2.653 kHz             the -3 dB frequency, below the high-frequency gain\n"
     "\n"
     "response (high-pass):\n"
     "  f         gain       ratio    phase      delay\n"
     "  100.0 Hz  -24.05 dB  0.06271  86.40 deg  99.61 us\n"
     "\n"
     "response of the circuit:\n"
     "  f         gain       ratio    phase      delay\n"
     "  100.0 Hz  -30.06 dB  0.03139  87.84 deg  59.91 us\n"},
    {"LadderOfTwo",
     {"-R", "1k", "-C", "1u", "--ladder", "2"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 1.000 kΩ      given\n"
     "  C   = 1.000 µF      given\n"
     "  fc  = 159.2 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 1.000 ms      R C\n"
     "  ω   = 1.000 krad/s  2π fc\n"
     "\n"
     "circuit: 2 low-pass sections, unbuffered (a ladder):\n"
     "  R, C  = 1.000 kΩ, 1.000 µF  each section's, fc = 159.2 Hz\n"
     "  gain  = 0.000 dB            at DC (ratio 1.000)\n"
     "  fc    = 59.56 Hz            the -3 dB frequency, below the DC gain\n"},
    {"BufferedStagesOfTwo",
     {"-R", "1k", "-C", "1u", "--stages", "2"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 1.000 kΩ      given\n"
     "  C   = 1.000 µF      given\n"
     "  fc  = 159.2 Hz      1/(2π R C), the -3 dB frequency\n"
     "  τ   = 1.000 ms      R C\n"
     "  ω   = 1.000 krad/s  2π fc\n"
     "\n"
     "circuit: 2 low-pass sections, buffered:\n"
     "  R, C  = 1.000 kΩ, 1.000 µF  each section's, fc = 159.2 Hz\n"
     "  gain  = 0.000 dB            at DC (ratio 1.000)\n"
     "  fc    = 102.4 Hz            the -3 dB frequency, below the DC gain\n"},
    {"EachStagesFcForTheChains",
     {"-F", "102.4", "-C", "1u", "--stages", "2"},
     k_utf8,
     "RC low-pass filter\n"
     "  R   = 1.000 kΩ     1/(2π C fc)\n"
     "  C   = 1.000 µF     given\n"
     "  fc  = 159.1 Hz     each section's, for the chain's fc = 102.4 Hz\n"
     "  τ   = 1.000 ms     1/(2π fc)\n"
     "  ω   = 999.7 rad/s  2π fc\n"
     "\n"
     "circuit: 2 low-pass sections, buffered:\n"
     "  R, C  = 1.000 kΩ, 1.000 µF  each section's, fc = 159.1 Hz\n"
     "  gain  = 0.000 dB            at DC (ratio 1.000)\n"
     "  fc    = 102.4 Hz            the -3 dB frequency, below the DC gain\n"},
    {"LadderOfThreeTurnsPastAHalfTurn",
     {"-R", "1k", "-C", "1u", "--ladder", "3", "--at", "1k"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 1.000 kohm    given\n"
     "  C      = 1.000 uF      given\n"
     "  fc     = 159.2 Hz      1/(2pi R C), the -3 dB frequency\n"
     "  tau    = 1.000 ms      R C\n"
     "  omega  = 1.000 krad/s  2pi fc\n"
     "\n"
     "circuit: 3 low-pass sections, unbuffered (a ladder):\n"
     "  R, C  = 1.000 kohm, 1.000 uF  each section's, fc = 159.2 Hz\n"
     "  gain  = 0.000 dB              at DC (ratio 1.000)\n"
     "  fc    = 30.92 Hz              the -3 dB frequency, below the DC gain\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain       ratio   phase       delay\n"
     "  1.000 kHz  -16.07 dB  0.1572  -80.96 deg  24.70 us\n"
     "\n"
     "response of the circuit:\n"
     "  f          gain       ratio     phase       delay\n"
     "  1.000 kHz  -49.18 dB  0.003475  -227.0 deg  107.0 us\n"},
    {"LadderForAChainFcWithStandardParts",
     {"-F", "1k", "-C", "10n", "--ladder", "2", "--series", "E24", "--at", "1k"},
     k_ascii,
     "RC low-pass filter\n"
     "  R      = 5.956 kohm    1/(2pi C fc)\n"
     "  C      = 10.00 nF      given\n"
     "  fc     = 2.672 kHz     each section's, for the chain's fc = 1.000 kHz\n"
     "  tau    = 59.56 us      1/(2pi fc)\n"
     "  omega  = 16.79 krad/s  2pi fc\n"
     "\n"
     "E24 resistors nearest to R = 5.956 kohm:\n"
     "  below  5.600 kohm  fc = 2.842 kHz  +6.361 %\n"
     "  above  6.200 kohm  fc = 2.567 kHz  -3.932 %  chosen\n"
     "\n"
     "circuit: 2 low-pass sections, unbuffered (a ladder):\n"
     "  R, C  = 6.200 kohm, 10.00 nF  each section's, fc = 2.567 kHz\n"
     "  gain  = 0.000 dB              at DC (ratio 1.000)\n"
     "  fc    = 960.7 Hz              the -3 dB frequency, below the DC gain\n"
     "\n"
     "response (low-pass):\n"
     "  f          gain        ratio   phase       delay\n"
     "  1.000 kHz  -0.5693 dB  0.9366  -20.52 deg  52.24 us\n"
     "\n"
     "response of the standard parts (fc = 2.567 kHz):\n"
     "  f          gain        ratio   phase       delay\n"
     "  1.000 kHz  -0.6136 dB  0.9318  -21.28 deg  53.83 us\n"
     "\n"
     "response of the circuit (the standard parts):\n"
     "  f          gain       ratio   phase       delay\n"
     "  1.000 kHz  -3.192 dB  0.6925  -54.03 deg  102.7 us\n"},
    {"BandBuffered",
     {"--band", "300..3k", "-C", "10n", "--at", "949"},
     k_utf8,
     "RC band-pass filter: a high-pass, then a low-pass\n"
     "\n"
     "high-pass corner:\n"
     "  R   = 53.05 kΩ      1/(2π C fc)\n"
     "  C   = 10.00 nF      given\n"
     "  fc  = 300.0 Hz      given, the -3 dB frequency\n"
     "  τ   = 530.5 µs      1/(2π fc)\n"
     "  ω   = 1.885 krad/s  2π fc\n"
     "\n"
     "low-pass corner:\n"
     "  R   = 5.305 kΩ      1/(2π C fc)\n"
     "  C   = 10.00 nF      given\n"
     "  fc  = 3.000 kHz     given, the -3 dB frequency\n"
     "  τ   = 53.05 µs      1/(2π fc)\n"
     "  ω   = 18.85 krad/s  2π fc\n"
     "\n"
     "circuit: 1 high-pass then 1 low-pass section, buffered:\n"
     "  gain     = -0.8279 dB  at the centre, 948.7 Hz (ratio 0.9091)\n"
     "  fc low   = 253.3 Hz    the -3 dB frequencies, below the centre's gain\n"
     "  fc high  = 3.553 kHz\n"
     "\n"
     "response of the circuit:\n"
     "  f         gain        ratio   phase      delay\n"
     "  949.0 Hz  -0.8279 dB  0.9091  -0.01100°  96.43 µs\n"},
    {"BandLadderOfStandardPairs",
     {"--band", "300..3k", "--ladder", "1", "--pairs", "1"},
     k_ascii,
     "RC band-pass filter: a high-pass, then a low-pass\n"
     "\n"
     "high-pass corner:\n"
     "  fc     = 300.0 Hz      given, the -3 dB frequency\n"
     "  tau    = 530.5 us      1/(2pi fc)\n"
     "  omega  = 1.885 krad/s  2pi fc\n"
     "\n"
     "best pairs for fc = 300.0 Hz, R from E24 (100.0 ohm to 1.000 Mohm), C from E6 (100.0 pF to "
     "10.00 uF):\n"
     "  1  R = 160.0 ohm  C = 3.300 uF  fc = 301.4 Hz  +0.4766 %  or 1.600 kohm with 330.0 nF, "
     "16.00 kohm with 33.00 nF, 160.0 kohm with 3.300 nF\n"
     "\n"
     "low-pass corner:\n"
     "  fc     = 3.000 kHz     given, the -3 dB frequency\n"
     "  tau    = 53.05 us      1/(2pi fc)\n"
     "  omega  = 18.85 krad/s  2pi fc\n"
     "\n"
     "best pairs for fc = 3.000 kHz, R from E24 (100.0 ohm to 1.000 Mohm), C from E6 (100.0 pF to "
     "10.00 uF):\n"
     "  1  R = 160.0 ohm  C = 330.0 nF  fc = 3.014 kHz  +0.4766 %  or 1.600 kohm with 33.00 nF, "
     "16.00 kohm with 3.300 nF, 160.0 kohm with 330.0 pF\n"
     "\n"
     "circuit: 1 high-pass then 1 low-pass section, unbuffered (a ladder):\n"
     "  gain     = -1.584 dB  at the centre, 953.2 Hz (ratio 0.8333)\n"
     "  fc low   = 235.8 Hz   the -3 dB frequencies, below the centre's gain\n"
     "  fc high  = 3.853 kHz\n"},
    {"CircuitCsv",
     {"-R", "1k", "-C", "1u", "--ladder", "3", "--csv", "--at", "100,1k", "--vin", "2"},
     k_ascii,
     "f_Hz,gain_dB,gain_ratio,phase_deg,group_delay_s,circuit_gain_dB,circuit_gain_ratio,circuit_"
     "phase_deg,circuit_group_delay_s,output_V\n"
     "100,-1.4450701162052868,0.8467330159648304,-32.14190763534206,0.0007169568003248978,-11."
     "255471881944182,0.2736695045223136,-105.45803081730993,0.0013060523343203755,0."
     "5473390090446272\n"
     "1000,-16.072235265805517,0.15717672547758985,-80.95693892096232,0.00002470452303185764,-49."
     "18121792203544,0.0034748743387551955,-226.96556158685942,0.0001070383816823591,0."
     "006949748677510391\n"},
    {"BandCsv",
     {"--band", "100..10k", "-R", "10k", "--csv", "--sweep", "10..100k:3"},
     k_ascii,
     "f_Hz,circuit_gain_dB,circuit_gain_ratio,circuit_phase_deg,circuit_group_delay_s\n"
     "10,-20.043218080769066,0.09950366926917673,84.23211110208585,0.0015917069941550517\n"
     "1000,-0.08642747565285047,0.9900990099009903,8.881784197001252e-16,0.0000315158303152268\n"
     "100000,-20.043218080769066,0.09950366926917674,-84.23211110208585,1.5917069941550517e-7\n"},
    {"CircuitJson",
     {"-R", "10k", "-C", "10n", "--source", "1k", "--load", "10k,1n", "--json", "--at", "1k"},
     k_ascii,
     "{\n"
     "  \"filter\": \"low-pass\",\n"
     "  \"given\": [\"R\", \"C\"],\n"
     "  \"R_ohm\": 10000,\n"
     "  \"C_F\": 1e-8,\n"
     "  \"fc_Hz\": 1591.5494309189535,\n"
     "  \"tau_s\": 0.0001,\n"
     "  \"omega_rad_per_s\": 10000,\n"
     "  \"part\": null,\n"
     "  \"pairs\": null,\n"
     "  \"build\": {\"standard\": false, \"R_ohm\": 10000, \"C_F\": 1e-8, \"fc_Hz\": "
     "1591.5494309189535},\n"
     "  \"tolerance\": null,\n"
     "  \"at\": [\n"
     "    {\"f_Hz\": 1000, \"gain_dB\": -1.4450701162052868, \"gain_ratio\": 0.8467330159648304, "
     "\"phase_deg\": -32.14190763534206, \"group_delay_s\": 0.00007169568003248978}\n"
     "  ],\n"
     "  \"at_parts\": [],\n"
     "  \"sweep\": [],\n"
     "  \"sweep_parts\": [],\n"
     "  \"circuit\": {\n"
     "    \"source_ohm\": 1000,\n"
     "    \"load_ohm\": 10000,\n"
     "    \"load_F\": 1e-9,\n"
     "    \"sections\": [\n"
     "      {\"kind\": \"low-pass\", \"R_ohm\": 10000, \"C_F\": 1e-8, \"buffered\": false}\n"
     "    ],\n"
     "    \"wanted_fc_Hz\": null,\n"
     "    \"section_fc_Hz\": 1591.5494309189535,\n"
     "    \"passband_gain_ratio\": 0.47619047619047616,\n"
     "    \"passband_gain_dB\": -6.444385894678385,\n"
     "    \"fc_Hz\": 2762.193227214713,\n"
     "    \"centre_Hz\": null,\n"
     "    \"fc_low_Hz\": null,\n"
     "    \"fc_high_Hz\": null,\n"
     "    \"at\": [\n"
     "      {\"f_Hz\": 1000, \"gain_dB\": -6.979267506013782, \"gain_ratio\": 0.4477510620969734, "
     "\"phase_deg\": -19.901834134791606, \"group_delay_s\": 0.00005094222555803869}\n"
     "    ],\n"
     "    \"sweep\": []\n"
     "  },\n"
     "  \"band\": null\n"
     "}\n"},
};

// Most commands give a complete filter (-R 1k -C 1u) or a valid band, so that the option under
// test is the reason for the refusal. Some differ from an accepted command by little: "--load
// 10k,1n" passes on the low-pass of CircuitJson and is refused here on a high-pass. "-5,1n" also
// shows that a value starting with a dash is read as the value of --load and not as another
// option. The quoted text must be the argument as typed, followed where it helps by the part that
// could not be read.
const Refusal k_refusals[] = {
    {"TooManyStages",
     {"-R", "1k", "-C", "1u", "--stages", "9"},
     k_p + "--stages \"9\": not a count of sections from 1 to 8 (as --stages 2)"},
    {"StagesAndLadder",
     {"-R", "1k", "-C", "1u", "--stages", "2", "--ladder", "2"},
     k_p + "--stages and --ladder: choose one, buffered stages or an unbuffered ladder (as "
           "--ladder 2)"},
    {"BandUpsideDown",
     {"--band", "3k..300", "-C", "10n"},
     k_p + "--band \"3k..300\": LOW is above HIGH (as --band 300..3k)"},
    {"BandWithFc",
     {"--band", "300..3k", "-F", "1k"},
     k_p + "-F and --band: the band gives the two corners; give -R or -C with it, or neither for "
           "standard pairs (as --band 300..3k -C 10n)"},
    {"BandWithRAndC",
     {"--band", "300..3k", "-R", "1k", "-C", "1u"},
     k_p + "-R, -C and --band are too many: the band's corners take different parts; give -R or -C "
           "with it (as --band 300..3k -C 10n)"},
    {"BandHighPass",
     {"--band", "300..3k", "--high-pass"},
     k_p + "--band and --high-pass: a band is a high-pass then a low-pass (as --band 300..3k)"},
    {"BandPlot",
     {"--band", "300..3k", "--plot", "b.svg"},
     k_p + "--band and --plot: the plot draws one filter's corner; give --sweep for the band's "
           "response (as --band 300..3k --sweep 10..100k)"},
    {"CapacitiveLoadOnAHighPass",
     {"-R", "1k", "-C", "1u", "--high-pass", "--load", "10k,1n"},
     k_p + "--load with a capacitance on a high-pass: it shorts the output at high frequencies, "
           "which makes a band-pass; give the load's resistance alone (as --load 10k)"},
    {"LoadWithoutItsResistance",
     {"-R", "1k", "-C", "1u", "--load", ",1n"},
     k_p + "--load \",1n\": not a resistance at \"\" (as --load 10k or --load 10k,100p; the "
           "resistance first)"},
    {"LoadZero",
     {"-R", "1k", "-C", "1u", "--load", "0"},
     k_p + "--load \"0\": a resistance must be positive, not 0 (as --load 10k or --load 10k,100p; "
           "the resistance first)"},
    {"LoadNegativeBeforeItsCapacitance",
     {"-R", "1k", "-C", "1u", "--load", "-5,1n"},
     k_p + "--load \"-5,1n\": a resistance must be positive at \"-5\" (as --load 10k or --load "
           "10k,100p; the resistance first)"},
    {"LoadCapacitanceBad",
     {"-R", "1k", "-C", "1u", "--load", "10k,1kHz"},
     k_p + "--load \"10k,1kHz\": not a capacitance at \"1kHz\" (as --load 10k,100p; a capacitance "
           "is written as 100n, 4n7, 0.1u or 100nF; a bare number is in microfarads)"},
    {"NoSource",
     {"-R", "1k", "-C", "1u", "--source", "0"},
     k_p + "--source \"0\": a resistance must be positive, not 0 (write it as 4k7, 4.7k, 470R or "
           "4.7kohm)"},
    {"VinNotAVoltage",
     {"-R", "1k", "-C", "1u", "--vin", "5A"},
     k_p + "--vin \"5A\": not a voltage (write it as 5, 3.3V or 500mV)"},
};

// Empty, since the cases share no setup. It ties the test below to Case as its parameter type; the
// other tables have different parameter types and so need fixtures of their own.
class Circuit : public ::testing::TestWithParam<Case> {};

// The tables round to four digits, but the CSV and JSON cases hold doubles in full. A change to
// the arithmetic that leaves the tables alone, even a reordering of operations, can still fail
// those: BandCsv expects a phase of 8.881784197001252e-16 at the centre, not 0.
TEST_P(Circuit, WritesExactlyThisAndEndsWithZero) {
  const Case& c = GetParam();
  const ProcessResult r = run(c.args, c.env);
  // The expected text ends its lines with a plain \n whatever the target, unlike standard error in
  // the refusals below.
  EXPECT_EQ(r.out, c.out);
  // A note on standard error fails the case even when the figures are right, so arguments that
  // draw a note belong in k_noted.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The lambda names each test after its case instead of its index, so adding a case in the middle
// of the table does not rename the ones after it.
INSTANTIATE_TEST_SUITE_P(ZeltraDesign, Circuit, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class CircuitRefusal : public ::testing::TestWithParam<Refusal> {};

// The three checks are EXPECT, so a command that is wrongly accepted reports its output, its
// missing message and its status in one run.
TEST_P(CircuitRefusal, SaysWhyOnOneLineAndEndsWithTwo) {
  const Refusal& c = GetParam();
  const ProcessResult r = run(c.args, k_ascii);
  // A refusal must come before any output: a table started and then abandoned would fail here even
  // with the right message and status.
  EXPECT_EQ(r.out, "");
  // Equality over the whole stream also rules out a second line, such as a usage text after the
  // message.
  EXPECT_EQ(r.err, c.err + (target_is_windows() ? "\r\n" : "\n"));
  // Status 2 goes with a command line that is refused, against 0 for one that is carried out,
  // including one carried out with a note.
  EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(ZeltraDesign, CircuitRefusal, ::testing::ValuesIn(k_refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// --csv alone writes the plot's points, as the page's CSV does: three decades each side of fc at
// 40 points a decade, fc itself in the middle.
TEST(CsvAlone, IsThePlotsPoints) {
  // Neither --at nor --sweep is given, so the program has to pick the frequencies itself.
  const ProcessResult r = run({"-R", "1k", "-C", "1u", "--csv"}, k_ascii);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  // Splits the output into lines without their ends. A final \n puts at on the output's size and
  // ends the loop, so no empty line is added after the last one and the count below is exact.
  for (std::size_t at = 0; at < r.out.size();) {
    // Gives npos when the last line has no \n; the length npos - at is then far too large, and
    // substr cuts it to what is left.
    const std::size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    // The npos test is needed because npos + 1 wraps round to 0, which would start the loop again
    // from the top and never end.
    at = end == std::string::npos ? r.out.size() : end + 1;
  }
  // Six decades of 40 steps are 240 steps and so 241 points; the header makes 242. It is an ASSERT
  // because the lines below index up to 121, which would run past the end of a shorter output.
  ASSERT_EQ(lines.size(), 242u);
  EXPECT_EQ(lines[0], "f_Hz,gain_dB,gain_ratio,phase_deg,group_delay_s");
  EXPECT_EQ(lines[121].substr(0, 19), "159.15494309189535,");
}

}  // namespace

namespace {

// The rough edges of reading: a standard value hit exactly is "exact", a bare capacitance far
// from microfarads is taken with a note on standard error, "100f" is 100 fF, a bill of
// materials' "100NF" is 100 nF, blanks after --at's commas are taken.
struct Noted {
  const char* name;
  std::vector<std::string> args;
  // Looked for anywhere in the output and compared with its spaces, so the padding counts. The \n
  // at its end makes it reach the end of the line, and it may span several adjacent lines, as
  // ToleranceAgainstBothFcs does.
  std::string out_line;  // a line the output holds
  // An empty string demands silence rather than skipping the check. The two 100 fF cases rely on
  // this: "1e-7" is a bare number and must bring the note, "100f" names its unit and must not.
  std::string err;       // standard error without its line end ("" none)
};

const Noted k_noted[] = {
    {"StandardValueHitExactly",
     {"-C", "10n", "-F", "1591.5494309189535", "--series", "E12"},
     "  exact  10.00 kohm  fc = 1.592 kHz  0.000 %   chosen\n",
     ""},
    {"BareCapacitanceInFarads",
     {"-R", "1k", "-C", "1e-7"},
     "  C      = 100.0 fF      given\n",
     "zeltra-design: -C \"1e-7\": read as 100.0 fF, since a bare number is in microfarads; write "
     "100n for 100 nF"},
    {"FemtoFarads", {"-R", "1k", "-C", "100f"}, "  C      = 100.0 fF      given\n", ""},
    {"BillOfMaterials", {"-R", "1k", "-C", "100NF"}, "  C      = 100.0 nF      given\n", ""},
    {"BlanksAfterCommas",
     {"-R", "1k", "-C", "1u", "--at", "50, 1k"},
     "  1.000 kHz  -16.07 dB   0.1572  -80.96 deg  24.70 us\n",
     ""},
    {"ToleranceAgainstBothFcs",
     {"-R", "10k", "-F", "1k", "--series", "E12", "--tolerance", "1%,10%"},
     "  fc from 955.0 Hz to 1.191 kHz (-9.991 % to +12.23 % of the parts' fc, 1.061 kHz)\n"
     "  and -4.497 % to +19.08 % of the target fc, 1.000 kHz\n",
     ""},
};

// Serves the same purpose for Noted as the overloads for the other two tables: the case's name in
// a failure.
void PrintTo(const Noted& c, std::ostream* os) {
  *os << c.name;
}

class RoughEdges : public ::testing::TestWithParam<Noted> {};

// Checks a part of the output where the tests above compare the whole, so these cases do not break
// when an unrelated block of the text changes. Status 0 is required with a note too: the program
// reports how it read the value and carries on.
TEST_P(RoughEdges, ReadAsTheUserMeantIt) {
  const Noted& c = GetParam();
  const ProcessResult r = run(c.args, k_ascii);
  EXPECT_EQ(r.status, 0);
  // The whole output is added to the failure, since a failed search alone would not show what was
  // printed instead.
  EXPECT_NE(r.out.find(c.out_line), std::string::npos) << r.out;
  // The line end is expected only when there is a message; adding it to an empty err would demand
  // a blank line from a command that should say nothing.
  EXPECT_EQ(r.err, c.err.empty() ? "" : c.err + (target_is_windows() ? "\r\n" : "\n"));
}

INSTANTIATE_TEST_SUITE_P(ZeltraDesign, RoughEdges, ::testing::ValuesIn(k_noted),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --vin: the output's amplitude, the same numbers in the JSON and in the CSV (the circuit's).
TEST(OutputAmplitude, IsTheSameInJsonAndCsv) {
  // Both commands are built from this one list and differ only in the format flag, so a difference
  // between the numbers can come only from how each format is produced. Apart from --csv and the
  // order, it is the command of CircuitCsv.
  const std::vector<std::string> args = {"-R", "1k",   "-C",     "1u",    "--ladder",
                                         "3",  "--at", "100,1k", "--vin", "2"};
  std::vector<std::string> json_args = args, csv_args = args;
  json_args.push_back("--json");
  csv_args.push_back("--csv");
  const ProcessResult json = run(json_args, k_ascii);
  const ProcessResult csv = run(csv_args, k_ascii);
  // Stops here if either command failed, since searching the output of a failed run would only add
  // misleading failures.
  ASSERT_EQ(json.status, 0);
  ASSERT_EQ(csv.status, 0);
  // The amplitude is vin times the circuit's ratio, in the order of --at: 2 x 0.2736695045223136 =
  // 0.5473390090446272 at 100 Hz. One section alone would give 2 x 0.8467 = 1.693. The closing
  // brace in the text also fixes these members as the last of the object; CircuitJson, which has
  // no --vin, ends with "band" and does not have them.
  EXPECT_NE(json.out.find("  \"vin_V\": 2,\n  \"at_output_V\": [0.5473390090446272, "
                          "0.006949748677510391],\n  \"sweep_output_V\": []\n}\n"),
            std::string::npos)
      << json.out;
  // The comma before and the \n after make the match a whole field in the last column, so neither
  // a longer number nor the same digits in another column would pass.
  EXPECT_NE(csv.out.find(",0.5473390090446272\n"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",0.006949748677510391\n"), std::string::npos) << csv.out;
}

}  // namespace
