// The string library: parts of strings, concatenation, case conversion, searching and C text.
//
// Every operation takes its string arguments as borrowed cells and returns a new cell owned by the
// caller, in canonical form (0..3 characters immediate, 4..255 a small hunk, longer a big hunk).
// No operation changes its arguments or returns one of their hunks: a result equal to an argument
// is a copy. Positions are 1-based.
//
// The cell_* expressions are the inline string expressions of the language: they open no frame,
// so a raise from them carries the calling procedure's name and the `line` the caller gives (the
// source line of the expression). The library procedures behind them are procedures of the
// language with their own frames.
//
// Names: the recorded names map onto C++ names in the usual way (VARNO_RUN$LEFT.LONG is
// varno_run::left_long, VARNO$PROPER..STRING is varno::proper_string). No names collide here.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

namespace varno {

// Inline expressions ------------------------------------------------------------------------
// left n of s: the first min(n, length) characters. n < 0 raises standard code 12.
Cell cell_left(Cell s, std::int32_t n, std::int32_t line = 0);
// right n of s: the last min(n, length) characters. n < 0 raises standard code 12.
Cell cell_right(Cell s, std::int32_t n, std::int32_t line = 0);
// tail of s after n: s without its first n characters; empty when n >= length. n < 0: code 12.
Cell cell_tail(Cell s, std::int32_t n, std::int32_t line = 0);
// middle of s from a to b (backwards when a > b, clamped to the length, see middle_long).
// a <= 0 or b <= 0 raises standard code 13.
Cell cell_middle(Cell s, std::int32_t a, std::int32_t b, std::int32_t line = 0);
// a & b: a copy of a when b is empty, a copy of b when a is empty, else append_a. Both borrowed.
Cell cell_concat(Cell a, Cell b);

}  // namespace varno

namespace varno_run {

// VARNO_RUN$LEFT.LONG: the first min(n, length) characters of a hunk cell, n > 3.
varno::Cell left_long(varno::Cell hunk, std::int32_t n);
// VARNO_RUN$RIGHT.LONG: the last min(n, length) characters of a hunk cell, n >= 0.
varno::Cell right_long(varno::Cell hunk, std::int32_t n);
// VARNO_RUN$ERASE.LONG: the characters of a hunk cell after the first n (n >= 0).
varno::Cell erase_long(varno::Cell hunk, std::int32_t n);
// VARNO_RUN$MIDDLE.LONG: characters a to b of s (a, b >= 1). Both beyond the length: empty;
// otherwise a position beyond the length L counts as L; a > b gives the characters reversed.
varno::Cell middle_long(varno::Cell s, std::int32_t a, std::int32_t b);
// VARNO_RUN$MIDDLE.HEAD: the same for an immediate string (0..3 characters).
varno::Cell middle_head(varno::Cell s, std::int32_t a, std::int32_t b);
// VARNO_RUN$MIDDLE.HUNK: characters a to b of the character array whose character 1 is at
// `first` (a and b already clamped to its length): forwards when b >= a, backwards otherwise.
varno::Cell middle_hunk(const std::uint8_t* first, std::int32_t a, std::int32_t b);
// VARNO_RUN$APPEND.A: the concatenation of two non-empty strings. Raises the append faults
// (an empty operand, a result of 2^24 characters or more).
varno::Cell append_a(varno::Cell left, varno::Cell right);
// VARNO_RUN$UP.S / VARNO_RUN$LO.S: ASCII letters turned to upper / lower case.
varno::Cell up_s(varno::Cell s);
varno::Cell lo_s(varno::Cell s);
// VARNO_RUN$FIRST.STRING..STRING: the first position of `pattern` in s, or 0. An empty pattern
// raises "ERROR:  Search pattern must be non-null." as a fault. Safe procedure.
std::int32_t first_string_string(varno::Cell s, varno::Cell pattern);

}  // namespace varno_run

namespace varno {

// VARNO$PROPER..STRING: each run of letters gets its first letter upper case and the rest lower
// case; other bytes stay. Safe procedure.
Cell proper_string(Cell s);
// VARNO$FORM.METHOD.NAME: a recorded procedure name in display form: its first '$' becomes two
// grave accents, then proper case ("VARNO_RUN$NEW.HUNK" -> "Varno_Run``New.Hunk"). Safe.
Cell form_method_name(Cell name);
// The same form of a recorded name as a constant (constant_cell, never released): laid out once
// per name, then found again without a lock, the hunk store or the standard library's heap, so
// that a fatal report can name its procedure when nothing else can be had. 0 for a name longer
// than k_method_name_constant_max characters (the caller then uses form_method_name).
constexpr std::int32_t k_method_name_constant_max = 255;
Cell method_name_constant(Cell name);
// VARNO$FIRST.CHARACTER..STRING: the first position at or after `start` holding c, or 0.
// start > length (and > 1) raises "FAULT:  Can't find a character past the string.". Safe.
std::int32_t first_character_string(Cell s, std::uint8_t c, std::int32_t start);
// VARNO$C.TO.STRING: the bytes of a NUL-terminated text before the NUL as a new cell. Safe.
Cell c_to_string(const char* text);

}  // namespace varno
