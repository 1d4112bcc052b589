/*
 * Runs a command line through parsing and design inside one handler procedure and hands the
 * outcome on as a record or as text. run_command_line() does the work, run_design() narrows it to
 * runs that design something, and the four string entries pass that outcome to a renderer once its
 * status is known to be done. A failure travels in Outcome::status and Outcome::error, so a caller
 * must look at the status before it uses the result.
 */
#include "designer/core/entry.h"

#include "designer/core/entry_testing.h"
#include "designer/core/json.h"
#include "designer/core/netlist.h"
#include "designer/core/schematic.h"
#include "designer/core/svg.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/process.h"

using namespace varno;

namespace design {
namespace {

// The handler clause's line.
constexpr std::int32_t k_line_handler = 1;
const Procedure k_command_line{"DESIGN.COMMAND.LINE", 2, CleanUp::handler, k_line_handler};

EntryStep g_entry_step = nullptr;

// The views borrow the strings' bytes, so args must outlive every use of them.
std::vector<std::string_view> views(const std::vector<std::string>& args) {
  return {args.begin(), args.end()};
}

}  // namespace

void set_entry_step_for_testing(EntryStep step) {
  g_entry_step = step;
}

Outcome run_command_line(const std::vector<std::string_view>& args, bool plot) {
  varno::start_runtime();
  Outcome o;
  // Both lambdas fill the same o by reference, so what was stored before a raise, such as the
  // parsed command, is still there when the second one sets the status.
  run_handler(
      k_command_line,
      [&] {
        Parsed p = parse_options(args);
        if (!p.ok) {
          o.status = k_status_usage;
          o.error = std::move(p.error);
          o.option = std::move(p.option);
          return;
        }
        o.command = std::move(p.command);
        if (g_entry_step != nullptr) g_entry_step();
        // Sets the flag and never clears it, so a --plot on the command line holds even when plot
        // is false.
        if (plot) o.command.design.plot = true;
        if (o.command.action == Command::Action::run) o.result = design(o.command.design);
      },
      [&] {
        // The runtime's message (and its subject) as the one line, about the argument being read.
        const TakenException e = take_exception();
        OwnedCell message = OwnedCell::adopt(e.message);
        OwnedCell subject = OwnedCell::adopt(e.subject);
        OwnedCell name = OwnedCell::adopt(e.name);
        const std::string about(argument_in_reading());
        o.option = std::string(option_in_reading());
        std::string text = cell_string(message);
        // The subject goes in front only when there is one, so that an empty one leaves no stray
        // colon.
        if (cell_length(subject) > 0) text = cell_string(subject) + ": " + text;
        o.status = k_status_usage;
        o.error = std::string(k_program_name) + ": " +
                  (about.empty() ? "the runtime refused the design: "
                                 : about + ": the runtime refused it: ") +
                  text;
      });
  return o;
}

Outcome run_design(const std::vector<std::string_view>& args, bool plot) {
  Outcome o = run_command_line(args, plot);
  // The status is tested first so that a command line already refused keeps its own error.
  if (o.status == k_status_done && o.command.action != Command::Action::run) {
    o.status = k_status_usage;
    o.error = std::string(k_program_name) + ": --help and --version are for the command line";
  }
  return o;
}

std::string design_json(const std::vector<std::string>& args) {
  const Outcome o = run_design(views(args));
  if (o.status != k_status_done) return render_json_error(o.error, o.status);
  return render_json(o.result);
}

std::string design_svg(const std::vector<std::string>& args) {
  const Outcome o = run_design(views(args), true);
  if (o.status != k_status_done) return "";
  return render_svg(o.result, o.command.digits);
}

std::string design_schematic(const std::vector<std::string>& args) {
  const Outcome o = run_design(views(args));
  if (o.status != k_status_done) return "";
  return render_schematic(o.result, o.command.digits);
}

std::string design_netlist(const std::vector<std::string>& args) {
  const Outcome o = run_design(views(args));
  if (o.status != k_status_done) return "";
  return render_netlist(o.result);
}

}  // namespace design
