// zeltra's notes: one line each on standard error, "zeltra: note: ...", when a value is not what
// it seems. They never touch standard output or the exit status, and they raise nothing.
//
// Before the command line is bound (note_arguments): an argument that looks like an option
// ("--help", "-h", "-X", "-Resistance": '-' and a letter, a second '-' or '?') and is none of the
// keywords: which parameter the binder takes it for (by position, or as the value after a keyword),
// that zeltra's only options are its keywords, and that its help comes from running it without
// arguments. The notes stop where the binding raises.
// After a value's text was read (note_reading):
//   - characters after the constant were not read: which ones, what was read and its value;
//   - the text reads as 0 although a nonzero digit stands in it (below the smallest double, or a
//     digit among the characters not read, as in "0x3E8"): 0 counts as not given;
//   - the text reads as infinity (beyond the largest double).
// After the result line was written (note_results), for each of R, C and F:
//   - the value is negative: the line shows its magnitude ("d#.d5" has no sign place);
//   - "d#.d5" cannot show it: a nonzero value that prints as 0.0, or infinity (asterisks);
//   - the line shows it with fewer than three significant digits (below 0.001) and they are not
//     the whole value: the value with eight, in its unit with an SI prefix (C = 15.915494 pF).
// Numbers in notes are made with the runtime's forms: the default form in its fixed range, else a
// scientific form with eight significant digits (1.5915494E-15).
#pragma once

#include <cstdint>

#include "runtime/arguments/arguments.h"
#include "runtime/cells/cell.h"

namespace zeltra_notes {

// The process arguments as ROOT has them, and ROOT's signature.
void note_arguments(std::int32_t argc, const char* const* argv, const varno::Signature& signature);
// The text of one parameter (borrowed) as VARNO$REAL.VARNO..DOUBLE read it from its start: the
// value and the position of the first character not read.
void note_reading(char name, varno::Cell text, double value, std::int32_t next);
// The three values of the line just written.
void note_results(double r, double c, double f);

}  // namespace zeltra_notes
