// The runtime's message tables and exception identities. A program brings its own messages
// (new_message below); these tables hold only the runtime's.
//
// An identity below 65536 is a standard code (a row of the standard table). An identity of 65536
// or more is the address of a message slot (a 32-bit word in static low memory holding the cell
// of the text), with bit 0 set when the site raises it as a fault (kind 1) and bit 1 a recorded
// flag that nothing acts on. 0xFFFFFFFC names the empty message. The identity is the slot, not the
// text: equal texts in two slots are two exceptions. Message cells are constants (never released).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/cells/cell.h"

namespace varno {

constexpr std::uint32_t k_fault_bit = 1;
constexpr std::uint32_t k_flag_bit = 2;
constexpr std::uint32_t k_empty_message = 0xFFFFFFFCu;

constexpr int k_binder_rows = 34;
constexpr int k_standard_rows = 55;
constexpr int k_runtime_rows = 109;

// Standard codes (rows of the standard table) that the runtime raises by number.
namespace standard_code {
constexpr std::uint32_t log2_of_zero = 11;          // "ERROR:  Log2 of zero."
constexpr std::uint32_t index_under_zero = 12;      // "ERROR:  Function index under 0."
constexpr std::uint32_t index_not_positive = 13;    // "ERROR:  Function index <= 0."
constexpr std::uint32_t memory_heap_overflow = 36;  // "FAULT:  Memory heap overflow."
constexpr std::uint32_t protected_memory = 42;      // "FAULT:  Tried to address protected memory."
}  // namespace standard_code

// Rows of the binder's table, the messages of the argument binder and of the readers that share
// its rows (the table's texts are in messages.cpp, one row per line).
enum class BinderRow : int {
  expected_final_argument = 0,
  too_many_arguments = 1,
  argument_set_twice = 2,
  duplicate_keys = 3,
  ambiguous_keyword = 4,
  radix_two_or_eight = 5,
  character_past_the_string = 6,
  quote_too_short = 7,
  no_text_after_escape = 8,
  expected_decimal_digits = 9,
  decimal_code_too_big = 10,
  leading_underscore_in_hexadecimal = 11,
  expected_hexadecimal_pairs = 12,
  no_closing_pound = 13,
  expected_hexadecimal_digit = 14,
  trailing_underscore_in_hexadecimal = 15,
  invalid_control_character = 16,
  missing_delimiter = 17,
  missing_decimal_constant = 18,
  trailing_underscore_on_integer = 19,
  decimal_constant_too_big = 20,
  negative_constant_too_big = 21,
  invalid_unary_prefix = 22,
  junk_after_constant_integer = 23,
  binary_constant_too_big = 24,
  no_digits = 25,
  junk_after_integer_constant = 26,
  octal_constant_too_big = 27,
  hexadecimal_constant_too_big = 28,
  missing_lead_digit_in_real = 29,
  missing_hexadecimal_number = 30,
  signed_integer_overflow = 31,
  trailing_underscore_on_constant = 32,
  missing_decimal_number = 33,
};

// The rows of the runtime table that the runtime raises by name (the table has 109; the others
// are read only through their identities).
enum class RuntimeRow : int {
  truncate_before_first_digit = 6,
  mixed_lead_characters = 7,
  no_signs_in_form = 8,
  no_dollar_signs_in_form = 9,
  place_is_zero = 10,
  literal_missing_at_end = 11,
  only_one_hash = 18,
  hash_must_follow_command = 19,
  misplaced_dollar_or_star = 23,
  misplaced_m = 24,
  misplaced_s = 25,
  misplaced_n = 26,
  misplaced_z = 27,
  misplaced_d = 28,
  more_than_one_t = 29,
  t_after_hash = 30,
  multiple_points = 31,
  over_one_m_in_scientific = 32,
  over_one_s_in_scientific = 33,
  leading_z_in_scientific = 35,
  nyi_denormal = 36,
  nyi_many_fraction_digits = 37,
  variable_fraction_digits = 38,
  invalid_floating_point_format = 39,
  nyi_denormal_sign = 40,
  expected_hexadecimal_mantissa = 42,
  expected_p = 43,
  junk_at_end_of_form = 44,
  expected_h = 45,
  empty_search_pattern = 48,
  decimal_constant_too_big = 56,
  cannot_allocate_big_string = 65,
  huge_hunk_not_aligned = 66,
  mixed_radix_in_form = 72,
  decimals_not_rounded = 73,
  hexadecimals_not_rounded = 74,
  mixed_radix = 75,
  octals_not_rounded = 76,
  binaries_not_rounded = 77,
  t_left_of_radix_digit = 78,
  t_right_of_z_rounding = 79,
  n_mixed_with_z_rounding = 80,
  z_right_of_t_truncation = 81,
  no_more_memory = 82,
  append_result_too_long_fault = 84,
  nyi_append_to_null = 85,
  append_result_too_long = 86,
  nyi_right_append_null = 87,
  copy_hunk_size_under_zero = 89,
  copy_hunk_size_over_block = 90,
  variable_fraction_field = 92,
  radix_out_of_range = 93,
};

// Identity of a row of the binder's table and of the runtime table; add k_fault_bit where the
// site raises it as a fault. The int forms read any row (the tables' own tests use them).
std::uint32_t binder_message(int row);
std::uint32_t runtime_message(int row);
inline std::uint32_t binder_message(BinderRow row) {
  return binder_message(static_cast<int>(row));
}
inline std::uint32_t runtime_message(RuntimeRow row) {
  return runtime_message(static_cast<int>(row));
}
// Shorthand for a fault raise of a slot.
inline std::uint32_t as_fault(std::uint32_t identity) {
  return identity | k_fault_bit;
}

// A message of the program's own: a new slot in static low memory holding the constant cell of
// `text` (copied; the caller's text may go), whose address is the identity to raise (as_fault()
// of it for a fault). The slot is never released, and each call makes a new one, a new
// exception even for an equal text: make each message once, for instance in a static.
//   static const std::uint32_t k_zero = new_message("ERROR:  The resistance is zero.");
std::uint32_t new_message(std::string_view text);

// The message cell for an identity (flag bits ignored): standard row, slot contents, or empty.
Cell message_of(std::uint32_t identity);
// The text of a standard code's row.
Cell standard_message(std::uint32_t code);

}  // namespace varno

namespace varno_run {
std::uint32_t except_();   // VARNO_RUN$EXCEPT$: 39, the recorded count (see messages.cpp)
std::uint32_t notice();    // VARNO_RUN$NOTICE: 55
std::uint32_t except__();  // VARNO_RUN$$EXCEPT$: 109
}  // namespace varno_run
