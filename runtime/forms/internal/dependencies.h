// What the forms library takes from the number readers and the string library, each behind one
// function: the integer readers at position 0 (the whole text is the constant) and the case maps.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"
#include "runtime/cells/strings.h"
#include "runtime/numbers/integers.h"

namespace varno_run::forms {
// VARNO_RUN$INTEGER.VARNO..BYTE with position 0.
inline std::uint8_t read_byte_constant(varno::Cell text) {
  std::int32_t position = 0;
  return integer_varno_byte(text, position);
}
// VARNO_RUN$INTEGER.VARNO..WORD with position 0.
inline std::uint32_t read_word_constant(varno::Cell text) {
  std::int32_t position = 0;
  return integer_varno_word(text, position);
}
// VARNO_RUN$UP.S / VARNO_RUN$LO.S: a new cell (owned by the caller), case-mapped.
inline varno::Cell upper_case(varno::Cell s) {
  return up_s(s);
}
inline varno::Cell lower_case(varno::Cell s) {
  return lo_s(s);
}
}  // namespace varno_run::forms
