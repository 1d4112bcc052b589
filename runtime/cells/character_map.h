// The character class tables: 256 masks indexed by byte value.
//
// Two tables with the same contents exist, one of the argument library (varno) and one of the
// runtime library (varno_run). Each starts all zero and is filled by its module body at start-up
// (the elaboration with flag 0 that process_main runs); the filled contents are constant data,
// made by fill_character_table when the program is compiled. Code that reads a table outside
// process_main calls `varno::start_runtime()` (runtime/process/process.h) first, which runs that
// elaboration once.
//
// Name collisions: the module body and the table builder share a recorded name
// (VARNO$CHARACTER.MAP, VARNO_RUN$CHARACTER.MAP). The module bodies are `character_map(flag)`;
// the table builders are `build_character_map()`.
#pragma once

#include <array>
#include <cstdint>

namespace varno {

using CharacterTable = std::array<std::uint32_t, 256>;

// The bits of an entry.
constexpr std::uint32_t k_class_letter = 0x1;             // A-Z a-z
constexpr std::uint32_t k_class_alphanumeric = 0x2;       // 0-9 A-Z a-z
constexpr std::uint32_t k_class_upper = 0x4;              // A-Z
constexpr std::uint32_t k_class_lower = 0x8;              // a-z
constexpr std::uint32_t k_class_printable = 0x10;         // space .. '~'
constexpr std::uint32_t k_class_decimal = 0x20;           // 0-9
constexpr std::uint32_t k_class_hexadecimal = 0x40;       // 0-9 A-F a-f
constexpr std::uint32_t k_class_octal = 0x80;             // 0-7
constexpr std::uint32_t k_class_name_start = 0x100;       // $ A-Z _ ` a-z
constexpr std::uint32_t k_class_name = 0x200;             // # $ . 0-9 A-Z _ ` a-z
constexpr std::uint32_t k_class_word = 0x400;             // ! " # $ ' * + - . / 0-9 ? A-Z \ _ ` a-z
constexpr std::uint32_t k_class_word_extended = 0x800;    // the word class and % @ ~
constexpr std::uint32_t k_class_file = 0x1000;            // # $ * . / 0-9 ? A-Z _ a-z ~
constexpr std::uint32_t k_class_file_alternate = 0x2000;  // the same characters as k_class_file
constexpr std::uint32_t k_class_path = 0x4000;            // # $ * . 0-9 ? A-Z \ _ a-z
constexpr std::uint32_t k_class_path_alternate = 0x8000;  // the same characters as k_class_path
constexpr std::uint32_t k_class_number = 0x10000;         // # . 0-9
constexpr std::uint32_t k_class_hex_number = 0x20000;     // . 0-9 A-F _ a-f
constexpr std::uint32_t k_class_text = 0x40000;           // tab, LF, FF, CR and the printables

// The decimal and hexadecimal classes as plain tests, for the readers that test digits without a
// table (the same characters as k_class_decimal and k_class_hexadecimal in both tables).
constexpr bool is_decimal_character(std::uint8_t c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_hexadecimal_character(std::uint8_t c) {
  return is_decimal_character(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The one builder behind both tables: sets all 256 entries to 0, then stores the masks.
void fill_character_table(CharacterTable& table);

}  // namespace varno

namespace varno {
// The argument library's table (read-only for everyone but its builder).
const CharacterTable& character_table();
// VARNO$CHARACTER.MAP, the table builder (safe procedure): fills the argument library's table.
void build_character_map();
// VARNO$CHARACTER.MAP, the module body: flag 0 builds the table, any other flag does nothing.
void character_map(std::uint8_t flag);
}  // namespace varno

namespace varno_run {
// The runtime library's table.
const varno::CharacterTable& character_table();
// VARNO_RUN$CHARACTER.MAP, the table builder (safe procedure).
void build_character_map();
// VARNO_RUN$CHARACTER.MAP, the module body: flag 0 builds the table, any other flag nothing.
void character_map(std::uint8_t flag);
}  // namespace varno_run
