#include "designer/cli/program.h"

#include <cstdio>
#include <cstdlib>

#include "designer/cli/file_output.h"
#include "designer/cli/front_ends.h"
#include "designer/core/csv.h"
#include "designer/core/json.h"
#include "designer/core/netlist.h"
#include "designer/core/schematic.h"
#include "designer/core/svg.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/process/process.h"
#include "runtime/streams/streams.h"

using namespace varno;

namespace design_cli {
namespace {

const Procedure k_root{"DESIGN.ROOT", 3};

void error_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// The circuit's files: the schematic and the netlist, each written when its option names a file.
// Each goes through write_whole_file (file_output.h), as the plot does; false, with the
// line on standard error, when one could not be written (or, with no parts to draw, made).
bool write_circuit_files(const design::Outcome& o) {
  const design::Command& c = o.command;
  const struct {
    const char* option;
    const std::string& name;
    std::string (*render)(const design::Result&, int);
  } files[] = {
      {"--schematic", c.schematic,
       [](const design::Result& r, int digits) { return design::render_schematic(r, digits); }},
      {"--netlist", c.netlist,
       [](const design::Result& r, int) { return design::render_netlist(r); }},
  };
  for (const auto& f : files) {
    if (f.name.empty()) continue;
    const std::string text = f.render(o.result, c.digits);
    const std::string named =
        std::string(design::k_program_name) + ": " + f.option + " " + design::json_string(f.name);
    if (text.empty()) {
      error_line(named + ": no circuit to write, since no pair of parts lies in the ranges");
      return false;
    }
    if (!write_whole_file(f.name, text)) {
      error_line(named + ": the file could not be written");
      return false;
    }
  }
  return true;
}

// The output of a run, as the command asks for it.
std::string output_of(const design::Outcome& o, bool utf8) {
  const design::Command& c = o.command;
  switch (c.format) {
    case design::Format::json:
      return design::render_json(o.result);
    case design::Format::csv:
      return design::render_csv(o.result);
    case design::Format::text:
      break;
  }
  std::string text = render_text(o.result, c, utf8);
  if (c.plot == "-") text += render_terminal_plot(o.result, utf8);
  return text;
}

}  // namespace

void root(std::int32_t argc, char** argv, char**) {
  Frame frame(k_root);
  std::vector<std::string_view> args;
  for (std::int32_t i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const design::Outcome o = design::run_command_line(args);
  if (o.status != design::k_status_done) {
    error_line(o.error);
    set_exit_code(o.status);
    return;
  }
  const design::Command& c = o.command;
  std::string out;
  if (c.action == design::Command::Action::help) {
    out = std::string(help_text());
  } else if (c.action == design::Command::Action::version) {
    out = version_text();
  } else {
    const bool utf8 = !c.ascii && locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                 std::getenv("LANG"));
    if (!c.plot.empty() && c.plot != "-" &&
        !write_whole_file(c.plot, design::render_svg(o.result, c.digits))) {
      error_line(std::string(design::k_program_name) + ": --plot " + design::json_string(c.plot) +
                 ": the file could not be written");
      set_exit_code(design::k_status_write_failed);
      return;
    }
    for (const std::string& note : c.notes) error_line(note);
    if (!write_circuit_files(o)) {
      set_exit_code(design::k_status_write_failed);
      return;
    }
    out = output_of(o, utf8);
  }
  // The buffered console's last bytes go out here, where a failure can still be told.
  if (!write_all(out, k_console) || flush_console() != 0) {
    error_line(std::string(design::k_program_name) + ": standard output could not be written");
    set_exit_code(design::k_status_write_failed);
  }
}

}  // namespace design_cli
