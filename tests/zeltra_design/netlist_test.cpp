// The circuit's netlist and schematic as other programs see them. ngspice runs each netlist of a
// table of designs (loaded, ladder, buffered stages, band, high-pass) as it is, and its AC gain
// and phase and its transient's threshold times agree with the designer's to 1e-4 (ngspice's own
// accuracy). The schematic is well-formed XML (xmllint) that a renderer draws (rsvg-convert), with
// every part's name and value. The exact bytes of a netlist are pinned as well, on every target.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

using install_test::file_text;
using install_test::TemporaryFolder;

constexpr double k_pi = 3.141592653589793;
constexpr double k_tolerance = 1e-4;

ProcessResult design(std::vector<std::string> args) {
  RunOptions options;
  options.env = {"LC_ALL=C.UTF-8"};
  return run_process(bin_path("zeltra-design"), args, options);
}

// The numbers of a text's lines of blank-separated numbers.
std::vector<std::vector<double>> columns_of(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::vector<double> row;
    const char* p = text.c_str() + at;
    const char* stop = text.c_str() + end;
    while (p < stop) {
      char* next = nullptr;
      const double x = std::strtod(p, &next);
      if (next == p) break;
      row.push_back(x);
      p = next;
    }
    if (!row.empty()) rows.push_back(row);
    at = end + 1;
  }
  return rows;
}

// The numbers after each `"key": ` of a JSON text, in order, from `from` on (NaN for a null).
std::vector<double> json_numbers(const std::string& json, const std::string& key,
                                 std::size_t from = 0) {
  std::vector<double> out;
  const std::string pattern = "\"" + key + "\": ";
  for (std::size_t at = json.find(pattern, from); at != std::string::npos;
       at = json.find(pattern, at + 1)) {
    const char* p = json.c_str() + at + pattern.size();
    char* end = nullptr;
    const double x = std::strtod(p, &end);
    out.push_back(end == p ? std::nan("") : x);
  }
  return out;
}

// The netlist ngspice runs in the test: the design's, its .print lines replaced by a control
// block that writes the sweep and the transient with all their digits.
std::string with_control(const std::string& netlist, const std::string& folder, bool step) {
  std::string out;
  std::size_t at = 0;
  while (at < netlist.size()) {
    const std::size_t end = netlist.find('\n', at);
    const std::string line = netlist.substr(at, end - at);
    at = end + 1;
    if (line.rfind(".print", 0) == 0) continue;
    if (line == ".end") {
      out += ".control\nset numdgt=15\nset wr_singlescale\nrun\nsetplot ac1\n";
      out += "wrdata " + folder + "/ac.txt vdb(out) vp(out)\n";
      if (step) out += "setplot tran1\nwrdata " + folder + "/tran.txt v(out)\n";
      out += "quit 0\n.endc\n";  // batch mode's status is 1 after a control block otherwise
    }
    out += line + "\n";
  }
  return out;
}

struct SpiceCase {
  const char* name;
  std::vector<std::string> args;
  bool step;  // the transient's threshold times are compared (a single section's)
};

const SpiceCase k_spice_cases[] = {
    {"Loaded", {"-R", "10k", "-C", "10n", "--source", "1k", "--load", "10k,1n"}, false},
    {"Ladder", {"-R", "1k", "-C", "1u", "--ladder", "3"}, false},
    {"BufferedStages", {"-F", "1k", "-C", "10n", "--stages", "4", "--series", "E24"}, false},
    {"BandLadder", {"--band", "300..3k", "-C", "10n", "--ladder", "1", "--load", "100k"}, false},
    {"BandBuffered", {"--band", "100..10k", "--stages", "2"}, false},
    {"HighPassLoaded", {"-R", "4k7", "-C", "220n", "--high-pass", "--load", "47k"}, false},
    {"LowPassStep", {"-R", "10k", "-C", "1u", "--step", "--threshold", "70%"}, true},
    {"HighPassDecay", {"-R", "4k7", "-C", "100n", "--high-pass", "--step"}, true},
    {"StepInVolts",
     {"-R", "1k", "-C", "1u", "--supply", "5V", "--v0", "1V", "--threshold", "3.3V"},
     true},
};

class Spice : public ::testing::TestWithParam<SpiceCase> {};

TEST_P(Spice, RunsTheNetlistAndAgreesWithTheDesigner) {
  const SpiceCase& c = GetParam();
  const std::string ngspice = install_test::installed_tool("ngspice");
  if (ngspice.empty())
    GTEST_SKIP() << "ngspice is not installed (cmake/ensure-deps.sh installs it): the netlists "
                    "are not simulated";
  TemporaryFolder folder;
  const std::string cir = folder.path() + "/design.cir";
  std::vector<std::string> args = c.args;
  args.push_back("--netlist=" + cir);
  const ProcessResult made = design(args);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string netlist = file_text(cir);
  ASSERT_FALSE(netlist.empty());

  // As it is: ngspice -b runs it and finds nothing wrong.
  RunOptions here;
  here.on_this_machine = true;
  const ProcessResult plain = run_process(ngspice, {"-b", cir}, here);
  EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_EQ(plain.out.find("Error"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.err.find("Error"), std::string::npos) << plain.err;

  const std::string controlled = folder.path() + "/control.cir";
  {
    std::FILE* f = std::fopen(controlled.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = with_control(netlist, folder.path(), c.step);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const ProcessResult ran = run_process(ngspice, {"-b", controlled}, here);
  ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  const std::vector<std::vector<double>> ac = columns_of(file_text(folder.path() + "/ac.txt"));
  ASSERT_EQ(ac.size(), 241u);  // three decades each side at 40 a decade

  // The designer's response at ngspice's frequencies.
  std::string at;
  for (const std::vector<double>& row : ac) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", row[0]);
    if (!at.empty()) at += ',';
    at += text;
  }
  std::vector<std::string> json_args = c.args;
  json_args.insert(json_args.end(), {"--json", "--at", at});
  const ProcessResult json = design(json_args);
  ASSERT_EQ(json.status, 0) << json.err;
  // The circuit's response when there is one, else the filter's own (of its build's parts).
  std::size_t from = json.out.find("\"circuit\": {");
  if (from == std::string::npos) from = json.out.find("\"at_parts\": [\n");
  if (from == std::string::npos) from = json.out.find("\"at\": [");
  ASSERT_NE(from, std::string::npos);
  const std::vector<double> gains = json_numbers(json.out, "gain_ratio", from);
  const std::vector<double> phases = json_numbers(json.out, "phase_deg", from);
  ASSERT_GE(gains.size(), ac.size());
  for (std::size_t i = 0; i < ac.size(); ++i) {
    SCOPED_TRACE(std::to_string(ac[i][0]) + " Hz");
    const double ratio = std::pow(10.0, ac[i][1] / 20.0);
    EXPECT_NEAR(gains[i] / ratio, 1.0, k_tolerance);
    double turn = std::fmod(phases[i] - ac[i][2] * 180.0 / k_pi, 360.0);
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    EXPECT_LE(std::fabs(turn), k_tolerance * std::fmax(1.0, std::fabs(phases[i])));
  }
  if (!c.step) return;

  // Each level's time: where ngspice's v(out) crosses it, between its two samples.
  const std::vector<std::vector<double>> tran = columns_of(file_text(folder.path() + "/tran.txt"));
  ASSERT_GT(tran.size(), 1000u);
  const std::size_t step = json.out.find("\"step\": {");
  ASSERT_NE(step, std::string::npos);
  const bool high_pass = json.out.find("\"filter\": \"high-pass\"") != std::string::npos;
  const std::vector<double> supply = json_numbers(json.out, "supply_V", step);
  const std::vector<double> v0 = json_numbers(json.out, "v0_V", step);
  const double low = v0.empty() || std::isnan(v0[0]) ? 0.0 : v0[0];
  const double high = supply.empty() || std::isnan(supply[0]) ? 1.0 : supply[0];
  const std::vector<double> levels = json_numbers(json.out, "level", step);
  const std::vector<double> times = json_numbers(json.out, "t_s", step);
  ASSERT_FALSE(levels.empty());
  for (std::size_t k = 0; k < levels.size(); ++k) {
    // The level as v(out): the low-pass rises from v0 by the fraction of the step, the
    // high-pass's output falls to the fraction of it.
    const double v = high_pass ? levels[k] * (high - low) : low + levels[k] * (high - low);
    // The high-pass's output first jumps with the step (within the source's rise): its decay
    // starts at its peak.
    std::size_t start = 1;
    if (high_pass)
      for (std::size_t i = 1; i < tran.size(); ++i)
        if (tran[i][1] > tran[start][1]) start = i;
    double crossing = -1;
    for (std::size_t i = start + 1; i < tran.size() && crossing < 0; ++i) {
      const double a = tran[i - 1][1] - v, b = tran[i][1] - v;
      if (a == 0 || (a < 0) != (b < 0))
        crossing = tran[i - 1][0] + (tran[i][0] - tran[i - 1][0]) * (a / (a - b));
    }
    SCOPED_TRACE("level " + std::to_string(levels[k]));
    ASSERT_GT(crossing, 0);
    EXPECT_NEAR(crossing / times[k], 1.0, k_tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Netlist, Spice, ::testing::ValuesIn(k_spice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The netlist's bytes, the same on every target: a source, two buffered sections, a load, the
// sweep and the step.
TEST(Netlist, IsExactlyThisOnEveryTarget) {
  TemporaryFolder folder;
  const std::string cir = folder.path() + "/stages.cir";
  const ProcessResult made = design({"-R", "10k", "-C", "10n", "--source", "1k", "--load", "10k,1n",
                                     "--stages", "2", "--step", "--netlist", cir});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(file_text(cir),
            "* RC filter: 2 sections, written by zeltra-design\n"
            "* in: the input, out: the output, 0: ground\n"
            "V1 in 0 DC 0 AC 1 PWL(0 0 2.31e-13 1)\n"
            "RS in s 1000\n"
            "* section 1: low-pass\n"
            "R1 s n1 10000\n"
            "C1 n1 0 1e-8\n"
            "E2 b2 0 n1 0 1\n"
            "* section 2: low-pass\n"
            "R2 b2 out 10000\n"
            "C2 out 0 1e-8\n"
            "RL out 0 10000\n"
            "CL out 0 1e-9\n"
            ".save v(out)\n"
            ".ac dec 40 1.21188249392 1211882.49392\n"
            ".print ac vdb(out) vp(out)\n"
            ".tran 2.31e-7 0.001617 0 2.31e-7\n"
            ".print tran v(out)\n"
            ".end\n");
  // A high-pass band's sections, their parts in their places; no step, no transient.
  const ProcessResult band =
      design({"--band", "300..3k", "-C", "10n", "--ladder", "1", "--netlist", cir});
  ASSERT_EQ(band.status, 0) << band.err;
  EXPECT_EQ(file_text(cir),
            "* RC filter: 2 sections, written by zeltra-design\n"
            "* in: the input, out: the output, 0: ground\n"
            "V1 in 0 DC 0 AC 1\n"
            "* section 1: high-pass\n"
            "C1 in n1 1e-8\n"
            "R1 n1 0 53051.647697298446\n"
            "* section 2: low-pass\n"
            "R2 n1 out 5305.164769729845\n"
            "C2 out 0 1e-8\n"
            ".save v(out)\n"
            ".ac dec 40 0.948683298051 948683.298051\n"
            ".print ac vdb(out) vp(out)\n"
            ".end\n");
}

TEST(Netlist, FilesThatCannotBeWrittenAreReported) {
  const ProcessResult r =
      design({"-R", "1k", "-C", "1u", "--netlist", "/nonexistent/folder/x.cir"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("zeltra-design: --netlist \"/nonexistent/folder/x.cir\": the file "
                               "could not be written") +
                       (target_is_windows() ? "\r\n" : "\n"));
  const ProcessResult s =
      design({"-R", "1k", "-C", "1u", "--schematic", "/nonexistent/folder/x.svg"});
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("--schematic \"/nonexistent/folder/x.svg\": the file could not be written"),
            std::string::npos);
  const ProcessResult empty = design({"-R", "1k", "-C", "1u", "--schematic="});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, std::string("zeltra-design: --schematic \"\": no file name (as --schematic "
                                   "circuit.svg)") +
                           (target_is_windows() ? "\r\n" : "\n"));
}

struct SchematicCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> texts;  // the parts' labels and the terminals
};

const SchematicCase k_schematic_cases[] = {
    {"LowPass",
     {"-R", "4k7", "-C", "100n"},
     {">in<", ">out<", ">R1 = 4.700 k\u03a9<", ">C1 = 100.0 nF<"}},
    {"HighPassStandardParts",
     {"-F", "1k", "-C", "10n", "--series", "E12", "--high-pass"},
     {">C1 = 10.00 nF<", ">R1 = 15.00 k\u03a9<", "the standard parts"}},
    {"SourceStagesAndLoad",
     {"-R", "10k", "-C", "10n", "--source", "600", "--load", "10k,1n", "--stages", "3"},
     {">RS = 600.0 \u03a9<", ">R3 = 10.00 k\u03a9<", ">C3 = 10.00 nF<", ">\u00d71<",
      ">RL = 10.00 k\u03a9<", ">CL = 1.000 nF<"}},
    {"BandLadder",
     {"--band", "300..3k", "-R", "10k", "--ladder", "2"},
     {">C1 = 53.05 nF<", ">R2 = 10.00 k\u03a9<", ">R3 = 10.00 k\u03a9<", ">C4 = 5.305 nF<"}},
};

class Schematic : public ::testing::TestWithParam<SchematicCase> {};

TEST_P(Schematic, IsXmlThatRendersWithEveryPart) {
  const SchematicCase& c = GetParam();
  TemporaryFolder folder;
  const std::string svg = folder.path() + "/circuit.svg";
  const std::string png = folder.path() + "/circuit.png";
  std::vector<std::string> args = c.args;
  args.push_back("--schematic=" + svg);
  const ProcessResult made = design(args);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string text = file_text(svg);
  for (const std::string& label : c.texts) EXPECT_NE(text.find(label), std::string::npos) << label;
  RunOptions here;
  here.on_this_machine = true;
  const ProcessResult xml = run_process(install_test::tool("xmllint"), {"--noout", svg}, here);
  EXPECT_EQ(xml.status, 0) << xml.err;
  EXPECT_EQ(xml.out + xml.err, "");
  const ProcessResult rendered =
      run_process(install_test::tool("rsvg-convert"), {svg, "-o", png}, here);
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(file_text(png).substr(1, 3), "PNG");
}

INSTANTIATE_TEST_SUITE_P(Netlist, Schematic, ::testing::ValuesIn(k_schematic_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
