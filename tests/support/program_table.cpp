/*
 * Turns a recorded row number into a message identity, from five messages made once on the first
 * call or from the binder's table.
 */
#include "tests/support/program_table.h"

#include "runtime/exceptions/messages.h"

std::uint32_t program_message(int row) {
  // "capatitance" is the recorded text's own spelling.
  static const std::uint32_t own[k_program_own_rows] = {
      varno::new_message("ERROR:  All three parameters were given."),
      varno::new_message("ERROR:  Only the resistance was given."),
      varno::new_message("ERROR:  Only the capatitance was given."),
      varno::new_message("ERROR:  No parameters were set."),
      varno::new_message("ERROR:  Only the frequency was given."),
  };
  // Row 5 becomes binder row 0, and row 38 becomes row 33.
  if (row < k_program_own_rows) return own[row];
  return varno::binder_message(row - k_program_own_rows);
}
