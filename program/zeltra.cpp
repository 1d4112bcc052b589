/*
 * Turns the command line into three doubles and solves for the one that is missing. The root
 * procedure declares and binds the parameters, reads their texts as numbers and passes them to
 * zeltra, which runs calculate under a handler. When exactly two values are given, calculate
 * prints the result line and then has the notes on it written; otherwise it raises, and the
 * handler prints the message and the help. From binding to calculation, 0.0 stands for a value not
 * given.
 */
#include "program/zeltra.h"

#include <bit>

#include "program/notes.h"
#include "runtime/arguments/arguments.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/forms.h"
#include "runtime/numbers/reals.h"
#include "runtime/streams/streams.h"

using namespace varno;

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_all_three_given = 17;
constexpr std::int32_t k_line_only_resistance = 21;
constexpr std::int32_t k_line_only_capacitance = 25;
constexpr std::int32_t k_line_no_parameters = 29;
constexpr std::int32_t k_line_only_frequency = 30;
constexpr std::int32_t k_line_result = 33;  // the result line, every piece of it
constexpr std::int32_t k_line_handler_message = 47;
constexpr std::int32_t k_line_handler_empty_line = 48;
}  // namespace

namespace {

const Procedure k_root{"ROOT", 2};
const Procedure k_zeltra{"ZELTRA", 6, CleanUp::handler, 42};
const Procedure k_help{"HELP.ZELTRA", 0};

// The double nearest to pi (one unit in the last place above the truncated value) and the double
// nearest to 10^-6, by their exact bits.
const double k_pi = std::bit_cast<double>(std::uint64_t{0x400921FB54442D19});
const double k_micro = std::bit_cast<double>(std::uint64_t{0x3EB0C6F7A0B5ED8D});

constexpr Cell k_crlf = immediate_cell("\r\n");

// The program's own messages, each made once on first use. "capatitance" is the recorded text's
// own spelling and stays as it is.
struct Messages {
  std::uint32_t all_three_given = new_message("ERROR:  All three parameters were given.");
  std::uint32_t only_resistance = new_message("ERROR:  Only the resistance was given.");
  std::uint32_t only_capacitance = new_message("ERROR:  Only the capatitance was given.");
  std::uint32_t no_parameters = new_message("ERROR:  No parameters were set.");
  std::uint32_t only_frequency = new_message("ERROR:  Only the frequency was given.");
};

// All five messages are made together at the first raise that asks for one, so a run that finds
// its two values makes none.
const Messages& messages() {
  static const Messages m;
  return m;
}

// A value is given when it is neither 0 (of either sign) nor a NaN.
bool given(double x) {
  // Both comparisons are false for a NaN; x != 0.0 would count it as given.
  return x < 0.0 || x > 0.0;
}

// The branches rely on raise_exception not returning: past them, exactly one of the three values
// is missing and gets overwritten.
void calculate(double r, double c, double f) {
  if (!given(r)) {
    if (!given(c)) {
      if (!given(f)) raise_exception(messages().no_parameters, 0, k_line_no_parameters);
      raise_exception(messages().only_frequency, 0, k_line_only_frequency);
    }
    if (!given(f)) raise_exception(messages().only_capacitance, 0, k_line_only_capacitance);
    // k_micro turns C into farads: C = 1 and F = 159.155 give R of about 1000 ohms.
    r = 1.0 / ((((2.0 * k_pi) * c) * k_micro) * f);
  } else if (!given(c)) {
    if (!given(f)) raise_exception(messages().only_resistance, 0, k_line_only_resistance);
    // Here k_micro in the divisor makes the quotient microfarads: R = 1000 and F = 1000 give C of
    // about 0.159.
    c = 1.0 / ((((2.0 * k_pi) * r) * f) * k_micro);
  } else {
    if (given(f)) raise_exception(messages().all_three_given, 0, k_line_all_three_given);
    f = 1.0 / ((((2.0 * k_pi) * r) * c) * k_micro);
  }

  const Cell form = constant_cell("d#.d5");
  const Cell labels[3] = {constant_cell("R = "), constant_cell(" C = "), constant_cell(" F = ")};
  const double values[3] = {r, c, f};
  // The pieces are written one by one, so a write that raises midway leaves the start of the line
  // already written.
  for (int i = 0; i < 3; ++i) {
    write_or_raise(labels[i], k_line_result);
    OwnedCell text = OwnedCell::adopt(varno_run::form_double(values[i], form));
    write_or_raise(text, k_line_result);
    text.reset();  // released right after it is written
  }
  write_or_raise(k_crlf, k_line_result);
  zeltra_notes::note_results(r, c, f);
}

}  // namespace

// Also called by root outside zeltra's handler, so a failed write there does not lead to that
// handler.
void help_zeltra() {
  Frame frame(k_help);
  static const struct {
    const char* text;
    std::int32_t line;
  } lines[] = {
      // "determinte" is the help text's own spelling, kept byte for byte.
      {"zeltra:  Given two parameters determinte the third.", 9},
      {"  -R  <double>     Resistance  in ohms", 11},
      {"  -C  <double>     Capacitance in uF", 12},
      {"  -F  <double>     Frequency   in Hz", 13},
  };
  for (const auto& l : lines) {
    write_or_raise(constant_cell(l.text), l.line);
    write_or_raise(k_crlf, l.line);
  }
}

void zeltra(double r, double c, double f) {
  run_handler(
      k_zeltra, [&] { calculate(r, c, f); },
      [] {
        write_or_raise(varno::current_exception().message, k_line_handler_message);
        write_or_raise(k_crlf, k_line_handler_message);
        write_or_raise(k_crlf, k_line_handler_empty_line);
        help_zeltra();
      });
}

void root(std::int32_t argc, char** argv, char**) {
  Frame frame(k_root);
  varno::Signature signature;
  varno::Parameter parameters[3];
  OwnedCell values[3];
  OwnedCell texts[3];
  double numbers[3] = {0.0, 0.0, 0.0};

  // Must come before the parameter calls: it sets the count to 0 and stores the array that they
  // fill.
  varno::signature(signature, constant_cell("ZELTRA"), 3, parameters, 0,
                   constant_cell("Given any two values determine the third."));
  static const char* const keys[3] = {"R", "C", "F"};
  static const char* const descriptions[3] = {"Resistance  in ohms", "Capacitance in uF",
                                              "Frequency   in Hz"};
  // The order R, C, F fixes the positions and the indices used below. An omitted parameter is
  // bound to its default "0", which reads as not given.
  for (int i = 0; i < 3; ++i)
    varno::parameter(signature, immediate_cell(keys[i]), ParameterKind::value, immediate_cell("0"),
                     constant_cell(descriptions[i]));

  // Runs before the binder, which may raise on the same arguments and so end root before the notes
  // were written.
  zeltra_notes::note_arguments(argc, argv, signature);
  varno::argument_positional(argc, argv, signature, 3, values);
  // Only a bare call gets the help without an error; "zeltra 0" goes on and raises the message for
  // no parameters.
  if (argc == 1) {
    help_zeltra();
    return;
  }
  for (int i = 0; i < 3; ++i) {
    if (values[i].get() == 0) continue;
    texts[i].assign_copy(values[i]);
    std::int32_t next = 0;
    // next receives the 1-based position of the first character not read: "0x3E8" reads as 0 with
    // next = 2, which lets note_reading quote the rest, "x3E8".
    numbers[i] = varno::real_varno_double(texts[i], 0, next);
    zeltra_notes::note_reading(keys[i][0], texts[i], numbers[i], next);
  }
  zeltra(numbers[0], numbers[1], numbers[2]);
}
