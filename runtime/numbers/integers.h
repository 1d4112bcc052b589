// Integer constants: the readers of both families and the class tests.
//
// Every reader takes a borrowed text cell and a position, and raises for a malformed constant.
//   Position in: 0 means the whole text is the constant (reading starts at character 1 and
//   nothing may follow it); 1 or more starts reading at that character and lets anything follow.
//   Position out: the index of the first character after the constant (length + 1 at the end).
//   A reader that raises hands back nothing: the caller's position variable keeps its value.
// A character beyond the end of the text reads as the byte 0, which ends every constant.
//
// The class tables are the string library's; they are filled at start-up (the module bodies
// VARNO$CHARACTER.MAP and VARNO_RUN$CHARACTER.MAP with 0), and before that no character is a
// hexadecimal digit to the readers.
//
// Results are unsigned bit patterns of their width (BYTE 8, WORD 32, CELL 64 bits); a '-' gives
// the two's complement and a '~' the complement within that width (-128 as a BYTE is 0x80).
// The general readers (..VARNO..) take one sign ('-', '~' or '+') and a radix prefix: "2#"
// binary, "8#" octal, "#" hexadecimal, none decimal. The radix readers take digits only.
// Underscores may stand between digits and before the digits of a radix, never last.
//
// The VARNO$ family (argument library) raises from the binder's message table (BinderRow) and
// consults the argument library's character class table; the VARNO_RUN$ family (runtime library) is
// member by member the same procedure, with 32-bit instead of 64-bit results, the runtime library's
// class table and the runtime message table. Texts and source lines are the same in both.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"
#include "runtime/numbers/shifts.h"

namespace varno {
std::uint8_t integer_binary_byte(Cell text, std::int32_t& position);        // ..BINARY..BYTE
std::uint64_t integer_binary_cell(Cell text, std::int32_t& position);       // ..BINARY..CELL
std::uint8_t integer_octal_byte(Cell text, std::int32_t& position);         // ..OCTAL..BYTE
std::uint64_t integer_octal_cell(Cell text, std::int32_t& position);        // ..OCTAL..CELL
std::uint8_t integer_hexadecimal_byte(Cell text, std::int32_t& position);   // ..HEXADECIMAL..BYTE
std::uint64_t integer_hexadecimal_cell(Cell text, std::int32_t& position);  // ..HEXADECIMAL..CELL
std::uint8_t integer_varno_byte(Cell text, std::int32_t& position);   // VARNO$INTEGER.VARNO..BYTE
std::uint64_t integer_varno_cell(Cell text, std::int32_t& position);  // VARNO$INTEGER.VARNO..CELL

// VARNO$SIGNED.DECIMAL and VARNO$SIGNED.HEXADECIMAL: an optional '+' or '-' and digits, as a
// signed 32-bit value; the position (at least 1) is handed back after the number and whatever
// follows is left alone. Hexadecimal takes up to 8 digits as a bit pattern (FFFFFFFF is -1).
// A position of 0 or less raises standard code 13, as reading such a character does.
std::int32_t signed_decimal(Cell text, std::int32_t& position);
std::int32_t signed_hexadecimal(Cell text, std::int32_t& position);

// VARNO$IS.DECIMAL..BYTE and VARNO$IS.HEXADECIMAL..BYTE (safe procedures): the character's entry
// of the argument library's class table masked with 0x20 and 0x40; nonzero means yes.
std::uint32_t is_decimal_byte(std::uint8_t character);
std::uint32_t is_hexadecimal_byte(std::uint8_t character);
}  // namespace varno

namespace varno_run {
std::uint8_t integer_binary_byte(varno::Cell text, std::int32_t& position);
std::uint32_t integer_binary_word(varno::Cell text, std::int32_t& position);
std::uint8_t integer_octal_byte(varno::Cell text, std::int32_t& position);
std::uint32_t integer_octal_word(varno::Cell text, std::int32_t& position);
std::uint8_t integer_hexadecimal_byte(varno::Cell text, std::int32_t& position);
std::uint32_t integer_hexadecimal_word(varno::Cell text, std::int32_t& position);
std::uint8_t integer_varno_byte(varno::Cell text,
                                std::int32_t& position);  // VARNO_RUN$INTEGER.VARNO..BYTE
std::uint32_t integer_varno_word(varno::Cell text,
                                 std::int32_t& position);  // VARNO_RUN$INTEGER.VARNO..WORD

// VARNO_RUN$IS.HEXADECIMAL..BYTE (safe): the runtime library's class entry masked with 0x40.
std::uint32_t is_hexadecimal_byte(std::uint8_t character);
}  // namespace varno_run
