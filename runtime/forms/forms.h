// Forms: picture strings that turn integers, reals and strings into text.
//
// A form is a short picture string ("MD#", "d#.d5", "MZ.Z5eMD#", "1.H13p#", "U#"). Integer forms
// are read by format_integer into a summary and printed by format_cell; real forms are printed by
// form_double / format_double (decimal) and form_ieee_hexadecimal (forms that contain "1.");
// string forms by form_string. A malformed form raises an exception whose message comes from the
// runtime message table, with the form as subject where the message is about the form.
//
// The grammar, in short (upper and lower case alike unless said):
//   integer form  := place*            an empty form means "MD#"
//     place       := digit letter D H O B (radix 10 16 8 2; 'h' gives lower-case digits)
//                  | Z (a digit, '0' before the first; after a digit letter a rounding place)
//                  | N (a digit, nothing before the first; starts the variable tail)
//                  | T (truncation: '0', the digit dropped) | M S (sign) | $ (currency)
//                  | * (check protection) | # (variable width) | , _ (separators)
//                  | =c (c printed as it stands) | 0 and any other character (a literal)
//                  followed by an optional repeat count 1..9 digit*: the character before it
//                  n times in all; as the form's first characters, n D places.
//   real form     := integer-part [ "." fraction-part ] [ ("E" | "e") integer form ]
//     fraction    := fields of D Z N T (each with repeat count and '#'), , _ and literals
//   hexadecimal   := any form containing "1.": [M|S] [=c] "1." fraction-places ("P"|"p")
//                    [M|S] exponent-places ["#"]; the places are H, h and '_' with a count
//   string form   := an integer constant (s repeated), or commands C L U X (optionally with
//                    '#', "the rest of s"), =c, repeat counts and literals.
//
// Ownership: every Cell argument is borrowed (the caller keeps it); every Cell result is a new cell
// owned by the caller (release it, or adopt it into an OwnedCell). Kept between calls: the detail
// texts of the last radix failure and of the last "many fractional digits" failure (module-level
// cells, replaced at each such failure); per thread, the readings of the last few short form
// texts, the last plain variable integer form ("MD#", "H#", ...) by its cell and the last short
// real form that form_double printed ("d#.d5", "MZ.Z5eMD#", ...) by its text (a reading depends
// on the text alone; a form that failed is not kept); and, for the whole process, the answers of
// log10 at the powers of ten that the scientific forms met (each asked once).
//
// Choices of this implementation where the forms leave the text open:
// - Infinities and NaNs through a decimal form print asterisks, one per character of the text the
//   same form gives for 1.0 (-1.0 when the sign bit is set): "d#.d5" gives "*******". A NaN with
//   the empty form uses "MD#.ZN4" as any value in its range, so it prints "***".
// - Fixed forms in which abs(x) * 10^B (B fraction places) reaches 2^63, or overflows: the digits
//   come from the exact decimal expansion of abs(x) rounded to B places (ties to even), as printf
//   "%.*f" prints them. A variable integer part ('#') takes all of them; a fixed-width integer
//   part that cannot hold them prints asterisks. Below 2^63 the scaled double is rounded to the
//   nearest integer, ties to even, as always.
// - Scientific forms whose scaling power overflows a double (tiny values with many places) split
//   the power as 10^(k - 30) * 10^30, as the forms already do for exponents of -300 and below.
// - Integer rounding ('Z' after a digit letter) is exact for any run length: the value rounds to
//   the nearest multiple of radix^k (a tie toward zero) even when radix^k exceeds 64 bits, so the
//   result is 0 or radix^k itself. Long fraction fields print all their digits.
// - Counts beyond their counters. The forms keep their counts in narrow fields: the integer-form
//   reader's repeat count in 16 bits, the integer formatter's in a signed byte, a field's repeat
//   count in a signed byte and its count in 16 bits, the real form summary's counts and point in
//   16 bits, a string form's repeat count in a byte. A form that asks for more than its field
//   holds as a positive count raises instead of wrapping, with the form as subject:
//     repeat count above 32,767 (integer-form reader)   "ERROR:  An integer decimal constant
//     repeat count above 127 (integer formatter)          is too big." at line 58 / 96
//     repeat count above 127 in a real form's field       the same message, line 30
//     repeat count above 255 in a string form             the same message, line 74
//     a field of more than 32,767 places                  "ERROR:  Invalid floating point
//     real summary count or point beyond 32,767             format." at line 31 / 42
//   (30, 31: VARNO_RUN$PARSE.FORM.FIELD; 42: VARNO_RUN$FORMAT.DOUBLE). So no count comes out as
//   0 and "ERROR:  Repeat value is 0." is no longer raised. Forms without counts are held by no
//   narrow field ("D" 40,000 times prints 40,000 places), and hexadecimal forms keep none.
// - Hexadecimal forms: a denormal is shown normalised, as its true value 1.f x 2^e (the smallest
//   one prints as "1.0000000000000p-432" through "1.H13pMH#"); zero, infinities and NaNs keep the
//   biased-exponent reading (e = field - 1023). More than 13 fraction places show the 13 fraction
//   digits followed by zeros. The exponent places may be left out: "p#" prints the digits the
//   exponent needs, a bare "p" has room for none (asterisks). A result of asterisks counts the
//   exponent's sign place too.
// - A negative value given to format_fraction prints asterisks in the pieces that hold its
//   nonzero digits.
// - A text never states another number. A negative value through a signed form shows one '-',
//   before its digits; when no sign place is left for it (-1234 through "MMMD"), the text is
//   asterisks. A '#' before any digit place (D H O B N Z T) is a lead place for every value, even
//   where the sign places before it took digits. A real form gives every value of a fixed form
//   one width: a negative value whose integer part is 0 goes through the integer form as -0
//   (-0.5 through "MMMD.ZZ" gives "  -0.50", as -1.5 gives "  -1.50"). Through a real form
//   without sign places a negative value that does not round to 0 prints asterisks, except where
//   the form's first digit place is in lower case ("d#.d5"): that form shows the magnitude. A
//   real form with no digit place ("x"), or a value of 1 or more through one without integer
//   places, prints asterisks. A negative denormal through a sign place shows its '-', as any
//   negative value that rounds to 0 does ("-0.00000" through "MD.Z5").
// - Z and T places after a digit letter in a real form's integer part are digit places, as the
//   real-form reader counts them: the value is rounded (a scientific form with T: cut) at the
//   form's last place only, so 1.5 through "DZ.DD" gives " 1.5 " (rounding the integer part at
//   its Z gave " 0.5 "). In an integer form a T cuts every value at its place, however narrow
//   the value (5 through "DDDTT" gives "   00"; it was refused before its first digit), and a
//   '#' after a T takes no digits (they would stand after the cut ones). "ERROR:  Truncate
//   before first digit." remains only for a form with no digit letter before its T that is
//   handed to format_cell unread. A refusal of a real form's lead characters names them as
//   written ("D#Z" for "D#Z.D"), not with the digit place the formatter adds.
//
// Names: each function is its procedure's recorded name without the "VARNO_RUN$" prefix, in lower
// case with dots as underscores.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

namespace varno_run {

// ---- Form strings ---------------------------------------------------------------------------

// One field of a real form: VARNO_RUN$PARSE.FORM.FIELD's three results.
struct FormField {
  std::int32_t next;    // position of the first character after the field
  std::uint8_t letter;  // the field's character, upper-cased; 'D' for a bare repeat count
  std::int16_t count;   // places the field stands for; 0 for '.' and 'E'; negative before '#'
};

// VARNO_RUN$PARSE.FORM.FIELD: reads the field that starts at `position` (1-based, at most the
// form's length). The form is borrowed.
FormField parse_form_field(varno::Cell form, std::int32_t position);

// The integer form summary: VARNO_RUN$FORMAT.INTEGER's seven results.
struct IntegerFormSummary {
  varno::Cell form;              // the form given (borrowed), or the constant "MD#" for ""
  std::uint8_t radix;            // 10, 16, 8 or 2
  std::int32_t tail_places;      // -1 for a fixed form
  std::int32_t places;           // places that can hold a digit
  std::int32_t rounding_places;  // 'Z' places after the first digit letter
  std::int32_t lead_places;      // sign and currency places
  std::uint8_t is_signed;        // 1 when the form has an 'M' or 'S' place
};

// VARNO_RUN$FORMAT.INTEGER: reads an integer form. The form is borrowed; summary.form is the same
// cell (or a constant), so it needs no release.
IntegerFormSummary format_integer(varno::Cell form);

// ---- Integer formatting ---------------------------------------------------------------------

// VARNO_RUN$FORM.BYTE / .PARCEL / .WORD / .CELL: the value through an integer form. A signed form
// ('M' or 'S') reads the value sign-extended; an unsigned one reads its low 8, 16, 32 or 64 bits.
// Form borrowed; result owned by the caller.
varno::Cell form_byte(std::int32_t value, varno::Cell form);
varno::Cell form_parcel(std::int32_t value, varno::Cell form);
varno::Cell form_word(std::int32_t value, varno::Cell form);
varno::Cell form_cell(std::int64_t value, varno::Cell form);

// VARNO_RUN$FORMAT.CELL: the value through a form already read by format_integer (the summary's
// values, passed one by one). Form borrowed; result owned by the caller.
varno::Cell format_cell(std::int64_t value, varno::Cell form, std::uint8_t radix,
                        std::int32_t tail_places, std::int32_t places, std::int32_t rounding_places,
                        std::int32_t lead_places, std::uint8_t is_signed);

// VARNO_RUN$FORMAT.RADIX (safe): the digits of `value` (unsigned) in radix 2..36, upper case, "0"
// for zero. Another radix raises "FAULT:  Radix must be 2 through 36." with the radix as subject.
// Result owned by the caller.
varno::Cell format_radix(std::uint64_t value, std::uint8_t radix);

// VARNO_RUN$TO.CELL (safe): base to the power exponent, modulo 2^64.
std::uint64_t to_cell(std::uint64_t base, std::uint64_t exponent);

// ---- Real formatting ------------------------------------------------------------------------

// VARNO_RUN$FORM.DOUBLE: x through a real form; "" picks "MD#.ZN4" or "MZ.Z5eMD#" by magnitude,
// a form containing "1." goes to form_ieee_hexadecimal. Form borrowed; result owned by the caller.
varno::Cell form_double(double x, varno::Cell form);

// VARNO_RUN$FORMAT.DOUBLE: x through a decimal real form (fixed or scientific). Form borrowed;
// result owned by the caller.
varno::Cell format_double(double x, varno::Cell form);

// VARNO_RUN$FORMAT.FRACTION: the `places` fraction digits held in `fraction` (its value below
// 10^places) through a fraction form (the text after the point). Form borrowed; result owned by
// the caller.
varno::Cell format_fraction(std::int64_t fraction, std::int16_t places, varno::Cell fraction_form);

// ---- Denormals, hexadecimal reals and string forms ------------------------------------------

// VARNO_RUN$IS.DENORMAL.IEEE (safe): the 52 fraction bits of *x when it is a denormal, else 0.
std::uint64_t is_denormal_ieee(const double* x);

// VARNO_RUN$FORM.IEEE.HEXADECIMAL: x through a hexadecimal real form ("" means "M#1." with 13
// fraction places and "p"). Form borrowed; result owned by the caller.
varno::Cell form_ieee_hexadecimal(double x, varno::Cell form);

// VARNO_RUN$FORM.STRING: s rearranged and re-cased through a string form. Both borrowed; result
// owned by the caller.
varno::Cell form_string(varno::Cell s, varno::Cell form);

}  // namespace varno_run
