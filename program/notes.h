// zeltra's notes: one line each on standard error, "zeltra: note: ...", when a value is not what
// it seems. They never touch standard output or the exit status, and they raise nothing.
//
// After a value's text was read (note_reading):
//   - characters after the constant were not read: which ones, what was read and its value;
//   - the text reads as 0 although a nonzero digit stands in it (below the smallest double, or a
//     digit among the characters not read, as in "0x3E8"): 0 counts as not given;
//   - the text reads as infinity (beyond the largest double).
// After the result line was written (note_results), for each of R, C and F:
//   - the value is negative: the line shows its magnitude ("d#.d5" has no sign place);
//   - "d#.d5" cannot show it: a nonzero value that prints as 0.0, or infinity (asterisks).
// Numbers in notes are made with the runtime's forms: the default form in its fixed range, else a
// scientific form with eight significant digits (1.5915494E-15).
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

namespace zeltra_notes {

// The text of one parameter (borrowed) as VARNO$REAL.VARNO..DOUBLE read it from its start: the
// value and the position of the first character not read.
void note_reading(char name, Cell text, double value, std::int32_t next);
// The three values of the line just written.
void note_results(double r, double c, double f);

}  // namespace zeltra_notes
