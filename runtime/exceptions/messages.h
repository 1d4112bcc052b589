// The three message tables and exception identities.
//
// An identity below 65536 is a standard code (a row of the standard table). An identity of 65536
// or more is the address of a message slot (a 32-bit word in static low memory holding the cell
// of the text), with bit 0 set when the site raises it as a fault (kind 1) and bit 1 a recorded
// flag that nothing acts on. 0xFFFFFFFC names the empty message. The identity is the slot, not the
// text: equal texts in two slots are two exceptions. Message cells are constants (never released).
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

constexpr std::uint32_t k_fault_bit = 1;
constexpr std::uint32_t k_flag_bit = 2;
constexpr std::uint32_t k_empty_message = 0xFFFFFFFCu;

constexpr int k_program_rows = 39;
constexpr int k_standard_rows = 55;
constexpr int k_runtime_rows = 109;

// Identity of a row of the program table (rows 0-4 the RC calculation's, 5-38 the argument
// library's) and of the runtime table; add k_fault_bit where the site raises it as a fault.
std::uint32_t program_message(int row);
std::uint32_t runtime_message(int row);
// Shorthand for a fault raise of a slot.
inline std::uint32_t as_fault(std::uint32_t identity) {
  return identity | k_fault_bit;
}

// The message cell for an identity (flag bits ignored): standard row, slot contents, or empty.
Cell message_of(std::uint32_t identity);
// The text of a standard code's row.
Cell standard_message(std::uint32_t code);

namespace varno_run {
std::uint32_t except_();   // VARNO_RUN$EXCEPT$: 39
std::uint32_t notice();    // VARNO_RUN$NOTICE: 55
std::uint32_t except__();  // VARNO_RUN$$EXCEPT$: 109
}  // namespace varno_run
