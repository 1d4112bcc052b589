// The last-chance report of an exception that no handler takes.
//
// last_handler writes, through the report writer (the runtime's start registers write_cell to the
// default output stream):
//   an empty line;
//   the message line, "<subject>) <message>" or just "<message>" (nothing for an empty message);
//   "(" <name in proper case> [" @ " <line>] ")  Terminating after " <ending>, where a positive
//   line prints in decimal, a negative one as "#" and its magnitude in hexadecimal, and 0 not at
//   all; the ending is chosen by the kind: low byte 3 "an exception in a Catch with no Retry.",
//   low byte 2 "an exception in a Safe method.", otherwise "a program fault" (kind not 0) or
//   "a fatal" (kind 0) followed by " exception occured.".
// Every line ends with carriage return and line feed. The caller ends the thread afterwards (or,
// at the root end, lets the process shut down).
//
// The report takes no memory from the hunk store: the strings it makes (the proper-case name, the
// line's digits) go out as immediate strings of up to three characters, and the subject and the
// ")" after it as two writes. So the report of a heap overflow still comes out whole.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

namespace varno {

// The recorded name of VARNO_RUN$LAST_HANDLER. Its descriptor must carry exactly this name: a raise
// from its frame (a failed write of the report) ends the thread at once with the raised code.
inline constexpr const char* k_last_handler_name = "VARNO_RUN$LAST_HANDLER";

// The report writer: writes one string of the report and answers 0 or the standard code of the
// failed write. The text is borrowed. The runtime's start registers the streams' writer
// (install_report_writer, runtime/streams/streams.h), so that the exceptions need not know the
// streams. Without one (no start) the report goes to standard error, after the line
// "varno: the runtime was not started (varno::start_runtime); its report follows.".
using ReportWriter = std::uint32_t (*)(Cell text);
// Registers the writer (nullptr: none); returns the previous one.
ReportWriter set_report_writer(ReportWriter writer);

}  // namespace varno

namespace varno_run {
// VARNO_RUN$LAST_HANDLER: writes the report; returns when every write succeeded. All cells are
// borrowed. The first write that answers a nonzero code raises that code as a standard code from
// this procedure, which ends the thread at once with that code and writes nothing more. A report
// asked for while the same thread is still writing one (a processor fault inside the report, say)
// writes nothing and returns, so that the failure cannot repeat without end.
void last_handler(varno::Cell message, varno::Cell subject, varno::Cell name, std::int32_t line,
                  std::uint32_t kind);
}  // namespace varno_run
