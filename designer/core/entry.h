// The entries of the design core: a command line in, the result out.
//
// The command line and the web page call the same core: run_command_line() is the whole of a run
// but its output (the command line's front end renders the Result as text, CSV or a terminal plot,
// and writes the files); design_json() and design_svg() are the web page's entries, which give the
// text `zeltra-design --json` prints and the SVG that `--plot FILE.svg` writes.
//
//   design_json({"-R", "4k7", "-C", "100n", "--series", "E24"})
//
// Each entry starts the runtime when nothing has (the class tables its reader needs) and runs as
// the handler procedure "DESIGN.COMMAND.LINE": a runtime error raised while it runs (none is
// expected: the values are checked before the reader sees them) becomes the one-line error of a
// command line that cannot be run, naming the argument being read. Nothing is written anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/core/design.h"
#include "designer/core/options.h"

namespace design {

// The exit statuses of the program.
constexpr int k_status_done = 0;
constexpr int k_status_write_failed = 1;
constexpr int k_status_usage = 2;

struct Outcome {
  int status = k_status_done;  // k_status_usage with `error`, else done
  std::string error;           // "zeltra-design: ...", one line without its line feed
  std::string option;          // the option the error is about ("-R"), or "" (Parsed::option)
  Command command;             // what was asked (action help or version: nothing else was done)
  Result result;               // for action run
};

// Reads the command line (the arguments after the program's name) and designs what it asks; with
// `plot`, the plot's curves as if --plot were given.
Outcome run_command_line(const std::vector<std::string_view>& args, bool plot = false);

// run_command_line for a front end that only designs (the page's): --help and --version, which are
// the command line's, are refused as a usage error ("zeltra-design: --help and --version are for
// the command line").
Outcome run_design(const std::vector<std::string_view>& args, bool plot = false);

// The web page's entries. design_json: the text --json prints, or {"error": ..., "status": 2}
// for a command line that cannot be run (and for --help and --version, which are the command
// line's). design_svg: the Bode plot's SVG (as if --plot were given), or "" when the command line
// cannot be run.
std::string design_json(const std::vector<std::string>& args);
std::string design_svg(const std::vector<std::string>& args);
// The circuit's schematic (schematic.h), the SVG that --schematic FILE.svg writes, or "" when the
// command line cannot be run or nothing can be built.
std::string design_schematic(const std::vector<std::string>& args);
// The circuit's SPICE netlist (netlist.h), the text that --netlist FILE.cir writes, or "" when the
// command line cannot be run or nothing can be built.
std::string design_netlist(const std::vector<std::string>& args);

}  // namespace design
