// What the forms library takes from the number readers and the string library, each behind one
// function.
//
// REPLACE when the numbers and foundation branches land: read_byte_constant and
// read_word_constant become calls of varno_run::integer_varno_byte / integer_varno_word with
// position 0 (runtime/numbers/integers.h); upper_case and lower_case become varno_run::up_s /
// lo_s (runtime/cells/strings.h). Until then the bodies in dependencies.cpp are small stand-ins.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

namespace varno_run::forms {
// VARNO_RUN$INTEGER.VARNO..BYTE with position 0: the whole text is an 8-bit integer constant.
std::uint8_t read_byte_constant(Cell text);
// VARNO_RUN$INTEGER.VARNO..WORD with position 0: the whole text is a 32-bit integer constant.
std::uint32_t read_word_constant(Cell text);
// VARNO_RUN$UP.S / VARNO_RUN$LO.S: a new cell (owned by the caller), case-mapped.
Cell upper_case(Cell s);
Cell lower_case(Cell s);
}  // namespace varno_run::forms
