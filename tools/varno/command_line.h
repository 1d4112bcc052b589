// The varno tool's command line: subcommands, options and operands, checked before anything of the
// runtime runs.
//
//   varno form-integer [--bits 8|16|32|64] VALUE FORM
//   varno form-real VALUE FORM
//   varno form-string TEXT FORM
//   varno read-integer [--bits 8|32|64] [--runtime] TEXT [POSITION]
//   varno read-real TEXT [POSITION]
//   varno unquote TEXT
//   varno help [forms]
//   varno --version
//
// Options stand between the subcommand and the first operand, in any order, each at most once; an
// argument that begins with "--" there is an option, and "--" alone ends the options (so that an
// operand may begin with "--"). An operand may be empty. POSITION is a decimal integer of 32 bits,
// optionally negative. For form-real, a VALUE that begins with "0x" or "0X" must be followed by
// exactly 16 hexadecimal digits (the double's bits); any other VALUE is left to the runtime's real
// reader, as are the VALUE of form-integer and every TEXT and FORM.
//
// parse_command_line reads no cell and raises nothing: a wrong command line comes back as a
// one-line message for standard error. The operands are views of the argument texts, which live as
// long as the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varno_tool {

enum class Subcommand {
  form_integer,
  form_real,
  form_string,
  read_integer,
  read_real,
  unquote,
  help,
  help_forms,
  version
};

struct Command {
  Subcommand subcommand = Subcommand::help;
  // form-integer: 8, 16, 32 or 64 (default 64). read-integer: 8 or 64 for the VARNO$ family
  // (default 64), 8 or 32 with --runtime for the VARNO_RUN$ family (default 32).
  int bits = 64;
  bool runtime_family = false;      // read-integer --runtime
  std::string_view first;           // VALUE or TEXT
  std::string_view second;          // FORM (form-*) or POSITION as given (read-*)
  std::int32_t position = 0;        // read-*: POSITION, 0 when absent
  bool value_is_pattern = false;    // form-real: VALUE was "0x" and 16 hexadecimal digits
  std::uint64_t value_pattern = 0;  // ... and these are the double's bits
};

struct ParseResult {
  bool ok = false;
  Command command;
  std::string error;  // when !ok: one line, no line feed
};

ParseResult parse_command_line(int argc, const char* const* argv);

// The text that `varno help` prints (lines ended by line feeds).
std::string_view help_text();
// The text that `varno help forms` prints: the form language and the constants in short (the
// manual page varno(1) has them in full).
std::string_view forms_reference();
// The line that `varno --version` prints, line feed included.
std::string_view version_text();

}  // namespace varno_tool
