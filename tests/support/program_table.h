// The 39-row message table that the tests raise from, laid out as the recorded program laid it
// out: rows 0 to 4 are a program's own messages (the RC calculation's, made with new_message as
// any program makes its own), rows 5 to 38 are the binder's table in its order. The runtime holds
// only the binder's rows; this table lets the tests name every row by its recorded number.
#pragma once

#include <cstdint>

constexpr int k_program_rows = 39;
constexpr int k_program_own_rows = 5;

// The program's own rows by name; the binder's rows are named by varno::BinderRow.
enum class ProgramRow : int {
  all_three_given = 0,
  only_resistance = 1,
  only_capacitance = 2,
  no_parameters = 3,
  only_frequency = 4,
};

// Identity of a row: a slot of the program's own for rows 0 to 4, binder_message(row - 5) above.
std::uint32_t program_message(int row);
inline std::uint32_t program_message(ProgramRow row) {
  return program_message(static_cast<int>(row));
}
