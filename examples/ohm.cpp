// ohm: Ohm's law on the varno runtime, a program outside the tree that builds on the installed
// library (docs/library.md is the tour).
//
//   $ ohm -V 5 -R 1000          the current through R at V, in milliamperes
//   I = 5.000 mA
//   $ ohm 12 470                the same by position: V, then R
//   I = 25.532 mA
//
// OHM.ROOT binds the command line to its signature (-V and -R, by keyword or by position),
// reads both values as the runtime's real constants and calls OHM.CURRENT, which prints the
// current through the form "MD#.Z3". OHM.CURRENT is a handler procedure: a zero resistance is an
// error that it reports itself (its message, status 1). Everything else that goes wrong is left
// to the runtime: a negative resistance, a value that is no number or a wrong command line ends
// the program with the last-chance report and status 252.
#include <varno/runtime/arguments/arguments.h>
#include <varno/runtime/cells/cell.h>
#include <varno/runtime/exceptions/first_chance.h>
#include <varno/runtime/exceptions/messages.h>
#include <varno/runtime/exceptions/procedure.h>
#include <varno/runtime/exceptions/raise.h>
#include <varno/runtime/forms/forms.h>
#include <varno/runtime/numbers/reals.h>
#include <varno/runtime/process/process.h>
#include <varno/runtime/streams/streams.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

// The runtime's names are in namespace varno (the language's own procedures in varno_run).
using namespace varno;

namespace {

constexpr Cell k_newline = immediate_cell("\n");

// OHM.CURRENT: I = V / R, printed in milliamperes; a zero resistance is handled here. Its
// descriptor: the recorded name, the parameter slots (a double counts two), the handler and the
// line of its clause. The lines that raises and writes give are this file's (__LINE__): a report
// names the procedure and the line.
void current(double volts, double ohms) {
  static const Procedure k_proc{"OHM.CURRENT", 4, CleanUp::handler, __LINE__};
  // A message of the program's own, made once: its slot is the exception's identity.
  static const std::uint32_t k_zero = new_message("ERROR:  The resistance is zero.");
  run_handler(
      k_proc,
      [&] {
        if (ohms == 0.0) raise_exception(k_zero, 0, __LINE__);
        // The form's result is ours: the OwnedCell releases it, also when a write raises.
        OwnedCell text = OwnedCell::adopt(
            varno_run::form_double(1000.0 * volts / ohms, constant_cell("MD#.Z3")));
        write_or_raise(constant_cell("I = "), __LINE__);
        write_or_raise(text, __LINE__);
        write_or_raise(constant_cell(" mA\n"), __LINE__);
      },
      [] {
        // The handler: the exception's message, then the status the program ends with.
        write_or_raise(varno::current_exception().message, __LINE__);
        write_or_raise(k_newline, __LINE__);
        set_exit_code(1);
      });
}

// OHM.ROOT, the root procedure: the command line, bound to the signature and read as real
// constants.
void root(std::int32_t argc, char** argv, char**) {
  static const Procedure k_proc{"OHM.ROOT", 3};
  Frame frame(k_proc);
  // Everything below lives in ROOT's frame: the owners release their cells when it ends, and when
  // an exception passes it (the drain).
  varno::Signature signature;
  varno::Parameter parameters[2];
  OwnedCell values[2];
  varno::signature(signature, constant_cell("OHM"), 2, parameters, 0,
                   constant_cell("The current through R at V."));
  varno::parameter(signature, immediate_cell("V"), varno::ParameterKind::value, immediate_cell("0"),
                   constant_cell("Voltage    in volts"));
  varno::parameter(signature, immediate_cell("R"), varno::ParameterKind::value, immediate_cell("0"),
                   constant_cell("Resistance in ohms"));
  // The help text is made from the declarations above.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(varno::help_text(signature).c_str(), stdout);
    return;
  }
  varno::argument_positional(argc, argv, signature, 2, values);

  const double volts = varno::real_varno_double(values[0], 0);
  const double ohms = varno::real_varno_double(values[1], 0);
  // Raised outside any handler: the last-chance report, with the value as its subject, and 252.
  static const std::uint32_t k_negative = new_message("ERROR:  A negative resistance.");
  if (ohms < 0.0) raise_exception(k_negative, values[1], __LINE__);
  current(volts, ohms);
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  process_main(argc, argv, envp, root);
}
