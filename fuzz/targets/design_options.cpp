// zeltra-design's value reader and command line, in-process: the design core on any input.
//
// Input: a first byte, then the rest. An odd first byte: the rest is one value for the reader, of
// the quantity (byte / 2) mod 5. A first byte of 2 mod 4: a file output (below). Another even one:
// the rest is a command line (arguments separated by 0 bytes, at most 16), read and designed as
// the program does, then given to every front end (text, JSON, CSV, the terminal plot, the SVG, the
// schematic and the netlist) when it runs.
// A file output: a byte of flags (bits 0-1 how the system's writes fail: never, with ENOSPC or
// EIO once the allowance is used, or short from the first write on; bit 2 an old file is there;
// bit 3 the text is repeated to 70,000 bytes), two bytes of the allowance in units of 4 bytes,
// then the text, which write_whole_file (designer/cli/file_output.h) writes into a scratch folder
// through the platform's write seam.
// Checks: a value is read to a finite positive value from 1e-15 to 1e15, or refused with a reason;
// a command line is run (status 0) or refused (status 2) with one line that begins
// "zeltra-design: "; a file output that the system took whole is there whole and alone, and one
// that it refused leaves the folder as it was (the old file, no partial or temporary file); no
// raise ends the run (a runtime error the core does not foresee would, and so would a failed
// write that escaped the writer); the hunk store holds what it held before (the harness).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designer/cli/file_output.h"
#include "designer/cli/front_ends.h"
#include "designer/core/csv.h"
#include "designer/core/entry.h"
#include "designer/core/json.h"
#include "designer/core/netlist.h"
#include "designer/core/schematic.h"
#include "designer/core/svg.h"
#include "designer/core/values.h"
#include "fuzz/harness.h"
#include "platform/files_testing.h"

using namespace varno;

namespace {

// A sweep this long is refused by nothing but takes the fuzzer's time: its front ends are left out.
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

// File outputs ----------------------------------------------------------------------------------

enum class Failing : std::uint8_t { never, no_space, device_error, short_writes };

// The system's writes as the input makes them.
struct Writes {
  Failing failing = Failing::never;
  std::size_t allowed = 0;  // bytes taken before the writes fail
  std::size_t total = 0;    // bytes asked for so far
  bool refused = false;     // a write took less than it was asked for
};
Writes g_writes;

std::ptrdiff_t input_write(platform::FileHandle file, const void* data, std::size_t size) {
  g_writes.total += size;
  std::size_t taken = size;
  switch (g_writes.failing) {
    case Failing::never:
      break;
    case Failing::short_writes:
      taken = std::min(size / 2, g_writes.allowed);
      break;
    case Failing::no_space:
    case Failing::device_error:
      taken = std::min(size, g_writes.allowed);
      break;
  }
  if (taken == 0 && size != 0) {
    g_writes.refused = true;
    errno = g_writes.failing == Failing::device_error ? EIO : ENOSPC;
    return -1;
  }
  if (taken < size) g_writes.refused = true;
  g_writes.allowed -= std::min(taken, g_writes.allowed);
  return platform::system_file_calls().write(file, data, taken);
}

namespace fs = std::filesystem;

// The scratch folder of this process, empty at the start of every input.
const fs::path& scratch() {
  static const fs::path folder =
      fs::temp_directory_path() / ("fuzz_design_files_" + std::to_string(getpid()));
  return folder;
}

std::vector<std::pair<std::string, std::string>> folder_files() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(scratch())) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(
        entry.path().filename().string(),
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

constexpr std::size_t k_repeated_text = 70000;
const std::string k_old_file = "<svg>the old plot</svg>\n";

void check_file_output(std::uint8_t flags, std::size_t allowance, std::string text) {
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
  fs::create_directories(scratch());
  const std::string target = (scratch() / "bode.svg").string();
  if ((flags & 4) != 0) std::ofstream(target, std::ios::binary) << k_old_file;
  if ((flags & 8) != 0 && !text.empty()) {
    while (text.size() < k_repeated_text) text += text;
    text.resize(k_repeated_text);
  }
  const auto before = folder_files();
  g_writes = Writes{static_cast<Failing>(flags & 3), allowance, 0, false};
  platform::set_system_write(input_write);
  const bool written = design_cli::write_whole_file(target, text);
  platform::set_system_write(nullptr);
  const auto after = folder_files();
  // A short write may be made good by the next one: what counts is what the folder holds.
  if (written) {
    if (after != std::vector<std::pair<std::string, std::string>>{{"bode.svg", text}})
      fuzz::fail("a file written as done is not there whole and alone (" +
                 std::to_string(after.size()) + " files)");
  } else {
    if (!g_writes.refused) fuzz::fail("a write that the system took whole was refused");
    if (after != before)
      fuzz::fail("a refused write changed the folder (" + std::to_string(after.size()) +
                 " files after, " + std::to_string(before.size()) + " before)");
  }
  fs::remove_all(scratch(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  fuzz::Result r;
  if (choice % 2 == 1) {
    const std::string text(in.rest());
    r = fuzz::call([&] { check_value(text, static_cast<design::Quantity>((choice / 2) % 5)); });
  } else if (choice % 4 == 2) {
    const std::uint8_t flags = in.byte();
    const std::size_t allowance = (std::size_t{in.byte()} | std::size_t{in.byte()} << 8) * 4;
    const std::string text(in.rest());
    r = fuzz::call([&] { check_file_output(flags, allowance, text); });
  } else {
    std::vector<std::string> words;
    while (!in.done() && words.size() < 16) words.emplace_back(in.until_zero());
    r = fuzz::call([&] { check_command_line(words); });
  }
  if (r.ended) fuzz::fail("a raise ended the run: " + r.message + " " + r.subject);
  return 0;
}
