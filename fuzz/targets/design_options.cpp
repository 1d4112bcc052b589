// zeltra-design's value reader and command line, in-process: the design core on any input.
//
// Input: a first byte, then the rest. An odd first byte: the rest is one value for the reader, of
// the quantity (byte / 2) mod 5. An even one: the rest is a command line (arguments separated by
// 0 bytes, at most 16), read and designed as the program does, then given to every face (text,
// JSON, CSV, the terminal plot, the SVG, the schematic and the netlist) when it runs.
// Checks: a value is read to a finite positive value from 1e-15 to 1e15, or refused with a reason;
// a command line is run (status 0) or refused (status 2) with one line that begins
// "zeltra-design: "; no raise ends the run (a runtime error the core does not foresee would); the
// hunk store holds what it held before (the harness).
#include <cmath>
#include <string>
#include <vector>

#include "designer/cli/faces.h"
#include "designer/core/csv.h"
#include "designer/core/entry.h"
#include "designer/core/json.h"
#include "designer/core/netlist.h"
#include "designer/core/schematic.h"
#include "designer/core/svg.h"
#include "designer/core/values.h"
#include "fuzz/harness.h"

using namespace varno;

namespace {

// A sweep this long is refused by nothing but takes the fuzzer's time: its faces are left out.
constexpr int k_longest_rendered_sweep = 2000;

void check_value(std::string_view text, design::Quantity q) {
  const design::Reading r = design::read_value(text, q);
  if (r.ok) {
    if (!std::isfinite(r.value) || !(r.value >= design::k_least_value) ||
        !(r.value <= design::k_greatest_value))
      fuzz::fail("a value read out of range: " + fuzz::shown(text));
    if (!r.problem.empty()) fuzz::fail("a value read with a problem: " + fuzz::shown(text));
  } else if (r.problem.empty()) {
    fuzz::fail("a value refused without a reason: " + fuzz::shown(text));
  }
}

void check_command_line(const std::vector<std::string>& words) {
  const std::vector<std::string_view> args(words.begin(), words.end());
  const design::Outcome o = design::run_command_line(args, true);
  if (o.status == design::k_status_usage) {
    if (o.error.rfind("zeltra-design: ", 0) != 0 || o.error.find('\n') != std::string::npos)
      fuzz::fail("a refusal that is not one line: " + fuzz::shown(o.error));
    return;
  }
  if (o.status != design::k_status_done || !o.error.empty())
    fuzz::fail("status " + std::to_string(o.status) + " with " + fuzz::shown(o.error));
  if (o.command.action != design::Command::Action::run) return;
  const design::Design& d = o.command.design;
  if (d.sweep && d.sweep->points > k_longest_rendered_sweep) return;
  if (d.step.sweep && d.step.sweep->points > k_longest_rendered_sweep) return;
  const std::string json = design::render_json(o.result);
  if (json.rfind("{\n", 0) != 0 || json.substr(json.size() - 2) != "}\n")
    fuzz::fail("JSON that is not one object: " + fuzz::shown(json));
  for (bool utf8 : {false, true}) {
    const std::string text = design_cli::render_text(o.result, o.command, utf8);
    if (text.empty() || text.back() != '\n') fuzz::fail("text without its last line feed");
    const std::string plot = design_cli::render_terminal_plot(o.result, utf8);
    if (plot.empty() || plot.back() != '\n') fuzz::fail("a terminal plot without its line feed");
  }
  if (!d.at.empty() || d.sweep || d.step.table || d.step.sweep) design::render_csv(o.result);
  const std::string svg = design::render_svg(o.result, o.command.digits);
  if (svg.rfind("<?xml", 0) != 0 || svg.find("</svg>\n") != svg.size() - 7)
    fuzz::fail("an SVG document that does not end: " + fuzz::shown(svg.substr(0, 200)));
  // The circuit's schematic and netlist: made whenever there is a build, whole documents.
  const std::string schematic = design::render_schematic(o.result, o.command.digits);
  if (o.result.build &&
      (schematic.rfind("<?xml", 0) != 0 || schematic.find("</svg>\n") != schematic.size() - 7))
    fuzz::fail("a schematic that does not end: " + fuzz::shown(schematic.substr(0, 200)));
  const std::string netlist = design::render_netlist(o.result);
  if (o.result.build &&
      (netlist.rfind("* RC filter", 0) != 0 || netlist.find(".end\n") != netlist.size() - 5))
    fuzz::fail("a netlist that does not end: " + fuzz::shown(netlist.substr(0, 200)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  fuzz::Result r;
  if (choice % 2 == 1) {
    const std::string text(in.rest());
    r = fuzz::call([&] { check_value(text, static_cast<design::Quantity>((choice / 2) % 5)); });
  } else {
    std::vector<std::string> words;
    while (!in.done() && words.size() < 16) words.emplace_back(in.until_zero());
    r = fuzz::call([&] { check_command_line(words); });
  }
  if (r.ended) fuzz::fail("a raise ended the run: " + r.message + " " + r.subject);
  return 0;
}
