// The varno tool's procedures: each subcommand runs as a procedure of the language under
// process_main, so that a malformed value or form ends in the runtime's last-chance report and
// exit status, as it would inside a program.
//
// Recorded names (reports print them in proper case):
//   "VARNO.TOOL"                   root: opens its frame, then calls the subcommand's procedure
//   "VARNO.TOOL.FORM.INTEGER"      VARNO$INTEGER.VARNO..CELL on VALUE (position 0), then
//                                  VARNO_RUN$FORM.BYTE / .PARCEL / .WORD / .CELL
//   "VARNO.TOOL.FORM.REAL"         VARNO$REAL.VARNO..DOUBLE on VALUE (position 0) unless VALUE
//                                  gave the bits, then VARNO_RUN$FORM.DOUBLE
//   "VARNO.TOOL.FORM.STRING"       VARNO_RUN$FORM.STRING
//   "VARNO.TOOL.READ.INTEGER"      VARNO$INTEGER.VARNO..BYTE / ..CELL or
//                                  VARNO_RUN$INTEGER.VARNO..BYTE / ..WORD
//   "VARNO.TOOL.READ.REAL"         VARNO$REAL.VARNO..DOUBLE
//   "VARNO.TOOL.UNQUOTE"           VARNO$UNQUOTE..STRING
//   "VARNO.TOOL.TEXT"              the help, the form reference or the version line
//
// A narrower form-integer width passes the low 8, 16 or 32 bits of VALUE, sign-extended to the
// entry point's 32-bit value, as a variable of that width holds them: 255 through --bits 8 and
// "MD#" prints -1, and -1 through --bits 8 and "D#" prints 255.
//
// A number reader that leaves characters of its TEXT or VALUE unread ("1,5", "4.7k", "x=#1F;" from
// 3) gives a note on standard error: "varno: note: \"1,5\" was read as 1 from \"1\"; the
// characters \",5\" after it were not read" (the value as the result shows it). Standard output
// and the status are unchanged.
//
// Every result is written with write_cell to the default output stream, then one line feed (the
// help, the form reference and the version end in their own). A
// write that the stream refuses raises its standard code (23) from the subcommand's procedure,
// with line k_line_result for the result's text and k_line_line_feed for a line feed (unquote's
// rest: k_line_rest); the report of that raise goes to the same output, and when it fails too the
// thread ends with that code. main asks for the buffered console (buffer_console,
// runtime/streams/streams.h): the root writes what waits before it returns, and a failure of that
// write is raised the same way from the root, with line k_line_flush.
//
// The operands become cells of the procedure (OwnedCell locals after its Frame), released on
// return and by its drain when an exception leaves it. The command is borrowed from main.
#pragma once

#include <cstdint>

#include "tools/varno/command_line.h"

namespace varno_tool {

constexpr std::int32_t k_line_result = 10;
constexpr std::int32_t k_line_line_feed = 11;
constexpr std::int32_t k_line_rest = 12;
constexpr std::int32_t k_line_flush = 13;

// The command that root runs; set by main before process_main (never null while root runs).
void set_command(const Command* command);

// VARNO.TOOL: the tool's root procedure, as process_main calls it.
void root(std::int32_t argc, char** argv, char** envp);

}  // namespace varno_tool
