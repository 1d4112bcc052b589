/*
 * Runs one parsed command: text operands become cells, runtime procedures read, format or unquote
 * them, and the result goes to the default output stream. A caller stores the command with
 * set_command and then enters root, which picks one procedure by subcommand and flushes the
 * console once that procedure returns. The subcommand procedures open a Frame before they create
 * any cell, then convert, then write. They share no state beyond the borrowed command, and
 * failures travel as raised exceptions, not as return values.
 */
#include "tools/varno/tool.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/arguments/arguments.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/forms.h"
#include "runtime/numbers/integers.h"
#include "runtime/numbers/reals.h"
#include "runtime/streams/streams.h"

using namespace varno;

namespace varno_tool {
namespace {

// Borrowed, not owned. It must point to a live command before root starts, since root dereferences
// it without a null check.
const Command* g_command = nullptr;

void write_result(Cell text) {
  write_or_raise(text, k_line_result);
  write_or_raise(immediate_cell("\n"), k_line_line_feed);
}

// The returned OwnedCell takes over the new cell, so callers must not release it themselves.
OwnedCell operand_cell(std::string_view text) {
  return OwnedCell::adopt(new_cell(text));
}

// The text in double quotes, after what `line` holds (append, not operator+, which GCC 12 warns
// about falsely here).
void append_quoted(std::string& line, std::string_view s) {
  // Quotes inside the text are not escaped; they appear in the note as they are.
  line.push_back('"');
  line.append(s);
  line.push_back('"');
}

// A note on standard error, "varno: note: ...", the way zeltra gives them, when a reader left
// characters of TEXT unread: what it read from the position given (below 1: the first character)
// up to `next`, the value as the result shows it, and the rest. A failed write is of no
// consequence.
void note_unread(std::string_view text, std::int32_t position, std::int32_t next,
                 const std::string& value) {
  // Positions count from 1 and offsets from 0. For "x=#1F;" read from position 3 with `next` 6,
  // first is 2 and end is 5, so "#1F" was read and ";" is left over.
  const std::size_t first = position > 1 ? static_cast<std::size_t>(position) - 1 : 0;
  const std::size_t end = next > 1 ? static_cast<std::size_t>(next) - 1 : 0;
  // Nothing is unread once end reaches the size, which also covers empty text. The second test
  // keeps the unsigned end - first from wrapping around. Equal offsets pass, and the part read
  // then shows as "".
  if (end >= text.size() || end < first) return;
  std::string line = "varno: note: ";
  append_quoted(line, text);
  if (first > 0) line.append(" from position ").append(std::to_string(position));
  line.append(" was read as ").append(value).append(" from ");
  append_quoted(line, text.substr(first, end - first));
  line.append("; the characters ");
  append_quoted(line, text.substr(end));
  line.append(" after it were not read\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Seventeen significant digits tell any two different finite doubles apart, so 0.1 shows as
// 0.10000000000000001. The longest finite result has 24 characters and fits the buffer.
std::string shown_real(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void form_integer(const Command& command) {
  static const Procedure k_proc{"VARNO.TOOL.FORM.INTEGER", 1};
  Frame frame(k_proc);
  OwnedCell value_text = operand_cell(command.first);
  OwnedCell form = operand_cell(command.second);
  OwnedCell result;
  std::int32_t position = 0;
  const std::uint64_t value = varno::integer_varno_cell(value_text, position);
  // VALUE is read at full width first and cut down only by the casts below: with 16 bits, 70000
  // becomes 4464 and 40000 becomes -25536.
  switch (command.bits) {
    case 8:
      result.reset(varno_run::form_byte(static_cast<std::int8_t>(value), form));
      break;
    case 16:
      result.reset(varno_run::form_parcel(static_cast<std::int16_t>(value), form));
      break;
    case 32:
      result.reset(varno_run::form_word(static_cast<std::int32_t>(value), form));
      break;
    // Takes 64 and every width not listed above.
    default:
      result.reset(varno_run::form_cell(static_cast<std::int64_t>(value), form));
      break;
  }
  write_result(result);
}

void form_real(const Command& command) {
  static const Procedure k_proc{"VARNO.TOOL.FORM.REAL", 1};
  Frame frame(k_proc);
  OwnedCell value_text = operand_cell(command.first);
  OwnedCell form = operand_cell(command.second);
  OwnedCell result;
  double value;
  if (command.value_is_pattern) {
    // Copies the bits without a numeric conversion, so the sign of a zero or the payload of a NaN
    // is kept. Nothing is parsed here, so there is no note either.
    std::memcpy(&value, &command.value_pattern, sizeof value);
  } else {
    std::int32_t next = 0;
    value = varno::real_varno_double(value_text, 0, next);
    note_unread(command.first, 0, next, shown_real(value));
  }
  result.reset(varno_run::form_double(value, form));
  write_result(result);
}

void form_string(const Command& command) {
  static const Procedure k_proc{"VARNO.TOOL.FORM.STRING", 1};
  Frame frame(k_proc);
  OwnedCell text = operand_cell(command.first);
  OwnedCell form = operand_cell(command.second);
  OwnedCell result = OwnedCell::adopt(varno_run::form_string(text, form));
  write_result(result);
}

void read_integer(const Command& command) {
  static const Procedure k_proc{"VARNO.TOOL.READ.INTEGER", 1};
  Frame frame(k_proc);
  OwnedCell text = operand_cell(command.first);
  OwnedCell result;
  // A working copy, because the reader moves it on while the note still needs the starting
  // position.
  std::int32_t position = command.position;
  std::uint64_t value;
  // Any width other than 8 selects the wider reader: the word one in the runtime family, the cell
  // one otherwise.
  if (command.runtime_family) {
    value = command.bits == 8 ? varno_run::integer_varno_byte(text, position)
                              : varno_run::integer_varno_word(text, position);
  } else {
    value = command.bits == 8 ? varno::integer_varno_byte(text, position)
                              : varno::integer_varno_cell(text, position);
  }
  note_unread(command.first, command.position, position, std::to_string(value));
  // Room for 20 digits, a space, an 11-character position and the terminator, 33 in all.
  char line[48];
  std::snprintf(line, sizeof line, "%" PRIu64 " %" PRId32, value, position);
  result.reset(new_cell(line));
  write_result(result);
}

void read_real(const Command& command) {
  static const Procedure k_proc{"VARNO.TOOL.READ.REAL", 1};
  Frame frame(k_proc);
  OwnedCell text = operand_cell(command.first);
  OwnedCell result;
  std::int32_t next = 0;
  const double value = varno::real_varno_double(text, command.position, next);
  note_unread(command.first, command.position, next, shown_real(value));
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char line[64];
  // The bit pattern comes first, padded to 16 hexadecimal digits, then the decimal value: 1.5
  // gives "3FF8000000000000 1.5".
  std::snprintf(line, sizeof line, "%016" PRIX64 " %.17g", bits, value);
  result.reset(new_cell(line));
  write_result(result);
}

void unquote(const Command& command) {
  static const Procedure k_proc{"VARNO.TOOL.UNQUOTE", 1};
  Frame frame(k_proc);
  OwnedCell quoted = operand_cell(command.first);
  OwnedCell rest;
  OwnedCell text;
  // The unquoting takes the quoted cell over, even when it raises.
  text.reset(varno::unquote_string(quoted.release(), rest));
  write_or_raise(text, k_line_result);
  write_or_raise(immediate_cell("\n"), k_line_line_feed);
  // The rest follows on a line of its own. Both line feeds raise with the same line number, so a
  // report does not tell which of them failed.
  write_or_raise(rest, k_line_rest);
  write_or_raise(immediate_cell("\n"), k_line_line_feed);
}

// The help, the form reference and the version: texts of the tool, written like its results.
void write_text(std::string_view text) {
  static const Procedure k_proc{"VARNO.TOOL.TEXT", 1};
  Frame frame(k_proc);
  OwnedCell cell = operand_cell(text);
  write_or_raise(cell, k_line_result);
}

}  // namespace

void set_command(const Command* command) {
  // Only the pointer is kept, so the command must outlive the run of root.
  g_command = command;
}

void root(std::int32_t, char**, char**) {
  static const Procedure k_proc{"VARNO.TOOL", 3};
  Frame frame(k_proc);
  const Command& command = *g_command;
  // There is no default case: a new Subcommand value without a case here would write nothing and
  // go straight to the flush.
  switch (command.subcommand) {
    case Subcommand::form_integer:
      form_integer(command);
      break;
    case Subcommand::form_real:
      form_real(command);
      break;
    case Subcommand::form_string:
      form_string(command);
      break;
    case Subcommand::read_integer:
      read_integer(command);
      break;
    case Subcommand::read_real:
      read_real(command);
      break;
    case Subcommand::unquote:
      unquote(command);
      break;
    case Subcommand::help:
      write_text(help_text());
      break;
    case Subcommand::help_forms:
      write_text(forms_reference());
      break;
    case Subcommand::version:
      write_text(version_text());
      break;
  }
  // The buffered console's last bytes, written while a failure can still be raised as a write's.
  const std::uint32_t code = flush_console();
  // Zero means that the flush succeeded. A subcommand that raises leaves root earlier and does not
  // reach this point.
  if (code != 0) raise_exception(code, 0, k_line_flush);
}

}  // namespace varno_tool
