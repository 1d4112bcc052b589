// The web page's entries against the program: design_json() and design_svg(), computed here in
// the test's own process on this machine, give the very bytes that the program (of the target
// under test: x86-64, arm64 or Windows) prints for --json and writes for --plot. So the page and
// every native target agree, one comparison of records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/core/entry.h"
#include "runtime/process/process.h"
#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

const std::vector<std::vector<std::string>> k_designs = {
    {"-R", "4k7", "-C", "100n", "--series", "E24"},
    {"-R", "10k", "-F", "1k", "--series", "E12", "--tolerance", "1%,10%", "--at", "50,1k,20k"},
    {"-F", "50", "--pairs", "10", "--high-pass", "--sweep", "1..1M:61"},
    {"--tau", "470us", "--cap-series", "E6", "-R", "4k7", "--sweep", "10..100k:40"},
    {"-C", "2p2", "--tau", "1n", "--series", "E192", "--digits", "9", "--at", "1G"},
};

TEST(WebEntry, DesignJsonIsWhatTheProgramPrintsForJson) {
  varno::start_runtime();
  for (const std::vector<std::string>& args : k_designs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    const ProcessResult r = run_process(bin_path("zeltra-design"), with_json);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, design::design_json(args));
  }
}

TEST(WebEntry, DesignSvgIsWhatTheProgramWritesForPlot) {
  varno::start_runtime();
  install_test::TemporaryFolder folder;
  for (const std::vector<std::string>& args : k_designs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const std::string path = folder.path() + "/plot.svg";
    std::vector<std::string> with_plot = args;
    with_plot.push_back("--plot=" + path);
    const ProcessResult r = run_process(bin_path("zeltra-design"), with_plot);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(install_test::file_text(path), design::design_svg(args));
  }
}

// The circuit's schematic, which the page shows: the bytes --schematic writes, for a plain
// filter and for circuits of every kind.
TEST(WebEntry, DesignSchematicIsWhatTheProgramWritesForSchematic) {
  varno::start_runtime();
  install_test::TemporaryFolder folder;
  std::vector<std::vector<std::string>> designs = k_designs;
  designs.push_back({"-R", "10k", "-C", "10n", "--source", "1k", "--load", "10k,1n"});
  designs.push_back({"-F", "1k", "-C", "10n", "--stages", "3", "--series", "E24"});
  designs.push_back({"--band", "300..3k", "--ladder", "2"});
  for (const std::vector<std::string>& args : designs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const std::string path = folder.path() + "/circuit.svg";
    std::vector<std::string> with_schematic = args;
    with_schematic.push_back("--schematic=" + path);
    const ProcessResult r = run_process(bin_path("zeltra-design"), with_schematic);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(install_test::file_text(path), design::design_schematic(args));
  }
  EXPECT_EQ(design::design_schematic({"-R", "1"}), "");
}

// The circuit's SPICE netlist, which the page downloads: the bytes --netlist writes, with and
// without a step response's transient.
TEST(WebEntry, DesignNetlistIsWhatTheProgramWritesForNetlist) {
  varno::start_runtime();
  install_test::TemporaryFolder folder;
  std::vector<std::vector<std::string>> designs = k_designs;
  // The step describes the bare section, so the transient is a single section's.
  designs.push_back({"-R", "10k", "-C", "10n", "--source", "1k", "--load", "10k,1n"});
  designs.push_back({"-R", "10k", "-C", "10n", "--step"});
  designs.push_back({"--band", "300..3k", "--ladder", "2"});
  for (const std::vector<std::string>& args : designs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const std::string path = folder.path() + "/filter.cir";
    std::vector<std::string> with_netlist = args;
    with_netlist.push_back("--netlist=" + path);
    const ProcessResult r = run_process(bin_path("zeltra-design"), with_netlist);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(install_test::file_text(path), design::design_netlist(args));
  }
  EXPECT_EQ(design::design_netlist({"-R", "1"}), "");
}

TEST(WebEntry, ACommandLineThatCannotRunIsAnErrorObject) {
  varno::start_runtime();
  EXPECT_EQ(design::design_json({"-R", "4k7x", "-C", "1"}),
            "{\"error\": \"zeltra-design: -R \\\"4k7x\\\": not a resistance (write it as 4k7, "
            "4.7k, 470R or 4.7kohm)\", \"status\": 2}\n");
  EXPECT_EQ(design::design_json({"--help"}),
            "{\"error\": \"zeltra-design: --help and --version are for the command line\", "
            "\"status\": 2}\n");
  EXPECT_EQ(design::design_svg({"-R", "1"}), "");
  EXPECT_EQ(design::design_svg({"--version"}), "");
  const design::Outcome version = design::run_design({"-R", "4k7", "-C", "100n", "--version"});
  EXPECT_EQ(version.status, design::k_status_usage);
  EXPECT_EQ(version.error, "zeltra-design: --help and --version are for the command line");
}

}  // namespace
