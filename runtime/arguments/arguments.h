// The argument library's command line: signatures and parameters, the argument cursor,
// unquoting and binding.
//
// A program declares its command line as a Signature (one `signature` call) with one Parameter
// record per accepted argument (one `parameter` call each, in positional order), then calls the
// binder `argument_positional`, which fills a parallel array of value cells from the process
// arguments. ROOT, for example:
//
//   varno::Signature sig;                 // all in ROOT's frame; their owners are its drain
//   varno::Parameter params[2];
//   OwnedCell values[2];                  // all empty before binding
//   varno::signature(sig, constant_cell("OHM"), 2, params, 0,
//                    constant_cell("The current through R at V."));
//   varno::parameter(sig, immediate_cell("V"), varno::ParameterKind::value,
//                    immediate_cell("0"), constant_cell("Voltage    in volts"));
//   ... the same for "R" ...
//   varno::argument_positional(argc, argv, sig, 2, values);
//
// Ownership:
// - Every cell field of Signature and Parameter owns its value (OwnedCell): the declaring
//   procedures store copies of the cells they are given, so the caller's constants are never
//   shared. Destroying a record releases its cells. Copying a record copies its cells (the
//   signature's parameter array address is shared, not copied).
// - The value array is the caller's: `value_count` OwnedCells, one per parameter in declaration
//   order (at least the signature's count; the binder passes the number on and bounds everything
//   by the signature's count). The binder stores copies; an empty cell means "not given" until
//   the defaults are applied. When binding raises, the values bound so far stay in the array.
// - Cell arguments are borrowed unless stated otherwise; results are new cells owned by the
//   caller. `unquote_string` takes over the cell it is given.
//
// Every failure raises an ordinary exception with a message of the binder's table (BinderRow in
// runtime/exceptions/messages.h: rows 0-4 for binding, 7-17 for unquoting) and the empty subject.
//
// Parameter numbers are 1-based positions in the signature (0: none). The records keep the
// original field layout, whose count and positions are 8 bits: a signature holds at most 255
// parameters (VARNO$PARAMETER refuses a 256th with "ERROR:  Too many arguments,").
#pragma once

#include <cstdint>
#include <string>

#include "runtime/cells/cell.h"

namespace varno {

// Kind codes with a treatment of their own in the binder; every other code is a plain value. The
// named kinds and types below are the same codes for a declaration by name.
constexpr std::uint32_t k_kind_switch = 273;             // the keyword alone binds "1"
constexpr std::uint32_t k_kind_unquoted = 83;            // a quoted value is unquoted at the end
constexpr std::uint32_t k_kind_unquoted_alt = 546;       // as 83
constexpr std::uint32_t k_kind_list = 819;               // values accumulate, joined by ";"
constexpr std::uint32_t k_kind_list_alt = 1365;          // as 819
constexpr std::uint32_t k_kind_unquoted_default = 1092;  // the default is unquoted before use

// What the binder does with a parameter's argument, by name (the codes above and 50, the plain
// value that the project's programs declare).
enum class ParameterKind : std::uint32_t {
  value = 50,                                  // the argument as typed
  switch_keyword = k_kind_switch,              // the keyword alone binds "1"
  unquoted = k_kind_unquoted,                  // a quoted value is unquoted when binding ends
  list = k_kind_list,                          // values accumulate, joined by ";"
  unquoted_default = k_kind_unquoted_default,  // the default is unquoted before use
};
// The parameter's type code: kept in the record (its low 3 bits), not consulted by the binder.
// 3 is the code of a number, as the project's programs declare their numeric parameters.
enum class ParameterType : std::uint8_t { number = 3 };

// One declared parameter (fields in the record's order).
struct Parameter {
  std::uint32_t kind = 0;     // read by the binder as signed 16 bits when <= 65535, else as 0
  OwnedCell key;              // the keyword as declared ("R")
  OwnedCell alternate;        // kept, not consulted by the binder
  OwnedCell default_value;    // given to an unset parameter when binding ends
  OwnedCell description;      // one line for help texts
  std::uint8_t type : 3 = 0;  // low 3 bits of the type code; kept, not consulted
  std::uint8_t marked : 1 = 0;
  std::uint8_t : 4;
  std::uint8_t position = 0;  // 1-based place in the signature
  std::uint16_t reserved = 0;
};

// A program's command line (fields in the record's order).
struct Signature {
  OwnedCell name;                   // the program's recorded name, "OHM" for instance
  OwnedCell description;            // one line describing the program
  std::uint8_t count = 0;           // parameters declared so far
  std::uint8_t option = 0;          // kept, not consulted by the binder
  Parameter* parameters = nullptr;  // the caller's array of parameter records (borrowed)
};

// The argument cursor: process-wide, unguarded, all zero until the first opening.
struct ArgumentCursor {
  std::int32_t index;         // the next argument to deliver; 1 after opening
  std::int32_t count;         // the argument count given at opening
  const char* const* vector;  // the argument texts given at opening (borrowed)
};
const ArgumentCursor& argument_cursor();

// VARNO$SIGNATURE: count = 0; name and description = copies; the array address and the option
// byte are stored. The capacity is not stored: the caller must not declare more parameters than
// its array holds.
void signature(Signature& signature, Cell name, std::int32_t capacity, Parameter* parameters,
               std::uint8_t option, Cell description);

// VARNO$PARAMETER: count + 1; fills element count (1-based) with position = count, copies of the
// key, default, description and alternate cells, the kind, the low 3 bits of the type and the
// low bit of `marked`. `unused` is not read. The count and positions are 8 bits: a parameter
// beyond the 255th raises "ERROR:  Too many arguments," (line 0) and changes nothing.
constexpr std::uint8_t k_max_parameters = 255;
void parameter(Signature& signature, Cell key, std::int32_t type, std::uint32_t kind,
               Cell default_value, Cell description, Cell alternate, std::int32_t marked,
               std::int32_t unused);
// The same declaration by name, without the arguments that the binder never reads: no alternate,
// not marked. The cells are borrowed (the record keeps copies).
inline void parameter(Signature& signature, Cell key, ParameterKind kind, Cell default_value,
                      Cell description, ParameterType type = ParameterType::number) {
  parameter(signature, key, static_cast<std::int32_t>(type), static_cast<std::uint32_t>(kind),
            default_value, description, 0, 0, 0);
}

// A help text made from the signature, for a program that wants one: a line with the name and
// the description, then one line per parameter in declaration order, "  -KEY VALUE", the
// description and "(default: ...)" when it has one (a switch shows no VALUE), the descriptions
// aligned. Every line ends with "\n". Nothing of the signature changes.
std::string help_text(const Signature& signature);

// VARNO$OPEN.ARGUMENT: stores the count and the vector (borrowed; it must outlive the cursor's
// use) and sets the index to 1, so that argument 0 (the program's path) is never delivered.
void open_argument(std::int32_t count, const char* const* vector);

// VARNO$NEXT.ARGUMENT: the next argument as a new cell (owned by the caller), or the empty string
// at the end. An empty argument is delivered as the two-character string of two double quotes
// (0x22220010), so that it is told apart from the end and unquotes to the empty string.
Cell next_argument();

// VARNO$UNQUOTE..STRING: takes over `quoted` (the caller gives up that cell, even when the call
// raises) and returns the text between its delimiters with the escapes replaced (a new cell owned
// by the caller); `rest` receives the text after the closing delimiter (its old value released).
// The first character is the delimiter. Escapes: a doubled delimiter stands for one; "^ddd"
// (three decimal digits, at most 255) for that byte; "^^" for '^'; '^' and a character from '>'
// to ']' for that character AND 31; "^#hh_hh..#" for the bytes of the hexadecimal pairs (single
// underscores may separate pairs).
Cell unquote_string(Cell quoted, OwnedCell& rest);

// VARNO$ARGUMENT.POSITIONAL: binds the process arguments to the signature's parameters (keyword
// "-KEY value", abbreviated and case-insensitive; a switch's keyword alone; positional values in
// declaration order; lists; a lone "-" makes the next argument a value) and then applies the
// defaults. Returns 1 whenever it returns; every failure raises.
std::uint8_t argument_positional(std::int32_t argc, const char* const* argv,
                                 const Signature& signature, std::int32_t value_count,
                                 OwnedCell* values);

// VARNO$KEYWORD.PARAMETER: the parameter that `keyword` (the typed argument with its leading
// '-') names: the text after the first character, upper-cased, matches every key that begins with
// it. A key equal to it wins over prefixes. Returns 0 when nothing matches. Raises "Duplicate
// keys in list." when two keys equal it and "Ambiguous keyword." when it abbreviates two or more
// keys and equals none.
std::int32_t keyword_parameter(const Signature& signature, Cell keyword);

// VARNO$SET.POSITIONAL: binds a copy of `value` to parameter k. A list joins it to its old value
// with ";" and answers k; any other parameter must still be empty and answers k + 1. Raises "Too
// many arguments," when k is beyond the signature and "Argument set twice." for a set parameter.
std::int32_t set_positional(const Signature& signature, Cell value, std::int32_t k,
                            std::int32_t value_count, OwnedCell* values);

// VARNO$ARGUMENT.DEFAULT: every empty value with a non-empty default receives a copy of the
// default (kind 1092: its unquoted text); then the values of kinds 273, 83 and 546 that begin
// with a double or a single quote are replaced by their unquoted text.
void argument_default(const Signature& signature, std::int32_t value_count, OwnedCell* values);

// VARNO$ROOT.ARGUMENT, the library's module body: nothing at start-up (flag 0); with a nonzero
// low byte it drains the library's two module-level heaps (path lists, then strings).
void root_argument(std::uint8_t flag);

}  // namespace varno
