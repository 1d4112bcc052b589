// The process's arguments as the user typed them.
#pragma once

namespace varno::platform {

// When *count and *vector are what the C library handed to main, replaces *count and *vector with
// the process's arguments in UTF-8, the bytes that Linux hands a program for the same command
// line. On Windows the C library's vector is the command line converted to the ANSI code page
// with best-fit mapping (fullwidth digits become ASCII digits, "Ω" becomes "O", what has no
// counterpart becomes '?'); this vector is the same command line's UTF-16, split by the C
// library's own rules, in UTF-8 instead. Elsewhere, and for a vector of the caller's own, the two
// are left as given. The vector and its texts live to the end of the process; every call answers
// the same vector.
void command_line(int* count, char*** vector);

}  // namespace varno::platform
