// STAND-INS, TO BE REPLACED: small local versions of the string library, the 8-bit integer reader
// and the heap drains, one function each, until the foundation and numbers branches provide the
// real procedures. Each names the procedure it stands in for. Only arguments.cpp includes this.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/cells/cell.h"

namespace varno::stand_in {

// Stands in for VARNO$C.TO.STRING: the bytes before the NUL as a new cell.
inline Cell c_to_string(const char* text) {
  return new_cell(std::string_view(text));
}

// Stands in for VARNO_RUN$UP.S: 'a'-'z' turned to 'A'-'Z', a new cell.
inline Cell up_s(Cell c) {
  std::string s = cell_string(c);
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return new_cell(s);
}

// Stands in for the inline "left n of s" (n >= 0 here).
inline Cell left(Cell c, std::int32_t n) {
  std::string s = cell_string(c);
  return new_cell(std::string_view(s).substr(0, static_cast<std::size_t>(n)));
}

// Stands in for the inline "tail of s after n" (n >= 0 here).
inline Cell tail(Cell c, std::int32_t n) {
  std::string s = cell_string(c);
  if (static_cast<std::size_t>(n) >= s.size()) return 0;
  return new_cell(std::string_view(s).substr(static_cast<std::size_t>(n)));
}

// Stands in for the inline concatenation "a & b".
inline Cell concatenate(Cell a, Cell b) {
  return new_cell(cell_string(a) + cell_string(b));
}

// Stands in for VARNO$INTEGER.VARNO..BYTE, for the only texts this library hands it: '#' and
// two hexadecimal digits, position 0.
inline std::uint8_t integer_varno_byte(Cell text, std::int32_t& position) {
  auto digit = [](std::uint8_t ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    return (ch | 0x20) - 'a' + 10;
  };
  position = cell_length(text) + 1;
  return static_cast<std::uint8_t>(digit(cell_char_at(text, 2)) * 16 +
                                   digit(cell_char_at(text, 3)));
}

// Stands in for the heap record of the argument library's heaps: a count and the first of the
// ring of link blocks.
struct Heap {
  std::uint32_t count;
  std::uint32_t first;
};

// Stand in for VARNO$DRAIN..HEAP..PATH.LIST and VARNO$DRAIN..HEAP..STRING. The library's heaps
// are never filled, so a heap with a count of 0 is the only case; anything else is left alone.
inline void drain_heap_path_list(Heap*) {}
inline void drain_heap_string(Heap*) {}

}  // namespace varno::stand_in
