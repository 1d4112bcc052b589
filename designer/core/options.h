// The command line of zeltra-design, in the GNU style: long options and their unambiguous
// abbreviations (--tol for --tolerance), "--opt=value" and "--opt value", the short options -R,
// -C, -F (as in zeltra, in either case: -r 1k) and -h, "-Rvalue", and "--" to end the options.
// The program takes no operands.
//
//   -R, --resistance VALUE     -C, --capacitance VALUE     -F, --frequency VALUE    --tau VALUE
//   --series E6|E12|E24|E48|E96|E192    --cap-series SERIES    --pairs N
//   --r-range LOW..HIGH    --c-range LOW..HIGH    --tolerance R%[,C%]
//   --at F[,F...]    --sweep FROM..TO[:POINTS]    --low-pass | --high-pass
//   --plot FILE.svg | --plot -    --json | --csv    --digits N    --ascii
//   -h, --help    --version
//   the circuit: --source OHMS    --load OHMS[,FARADS]    --stages N | --ladder N
//                --band LOW..HIGH    --vin V    --schematic FILE.svg    --netlist FILE.cir
//
// Options that the design does not use are accepted and left unused (--pairs and the ranges
// outside the pair search; a series when R and C are both given; --series for a computed C when
// --cap-series is given). The web page passes the same arguments to the core's entry (entry.h).
// parse_options reads the values (values.h) and checks what they say together; it raises nothing
// and writes nothing: a command line that cannot be run comes back as one line for standard error
// that names the argument (quoted as a JSON string, so on one line) and shows an accepted example.
// It needs the runtime started.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/core/design.h"

namespace design {

enum class Format : std::uint8_t { text, json, csv };

// What the command line asks of the program: the design, and how to show it.
struct Command {
  enum class Action : std::uint8_t { run, help, version };
  Action action = Action::run;
  Design design;
  Format format = Format::text;
  bool ascii = false;  // --ascii: ASCII output whatever the locale says
  int digits = 4;      // significant digits of the text output, 1..17
  std::string plot;    // "" no plot, "-" the terminal, else the SVG file's name
  // The circuit's schematic (an SVG file) and its SPICE netlist: the files' names, "" for none.
  std::string schematic;
  std::string netlist;
  // Lines for standard error about how a value was read ("-C \"1e-7\": read as 100.0 fF, since
  // a bare number is in microfarads; write 100n for 100 nF"), each without its line feed.
  std::vector<std::string> notes;
};

struct Parsed {
  bool ok = false;
  Command command;
  std::string error;  // when !ok: "zeltra-design: ...", one line without its line feed
  // When !ok: the option the error is about, as the line names it ("-R", "--series"); "" for an
  // error about the command line as a whole (an unknown option, an operand, values that do not
  // go together). The web page shows the line beside that option's field.
  std::string option;
};

// The arguments after the program's name.
Parsed parse_options(const std::vector<std::string_view>& args);

// The argument parse_options is reading ("" when it reads none): what a raise of the runtime
// from inside the reading is about; and its option, as Parsed::option names it.
std::string_view argument_in_reading();
std::string_view option_in_reading();

// The program's name, as errors begin with it.
constexpr std::string_view k_program_name = "zeltra-design";

}  // namespace design
