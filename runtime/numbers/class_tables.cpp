// The class tables the number readers consult.
//
// Stand-in until the string library's character maps are available: the two entries the readers
// test (bit 5 decimal digit, bit 6 hexadecimal digit) for every byte, the same for both libraries.
#include <array>

#include "runtime/numbers/number_text.h"

namespace numbers {
namespace {

constexpr std::array<std::uint32_t, 256> build_digit_classes() {
  std::array<std::uint32_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = k_decimal_class | k_hexadecimal_class;
  for (int c = 'A'; c <= 'F'; ++c) table[c] = k_hexadecimal_class;
  for (int c = 'a'; c <= 'f'; ++c) table[c] = k_hexadecimal_class;
  return table;
}

constexpr std::array<std::uint32_t, 256> k_digit_classes = build_digit_classes();

}  // namespace

const std::uint32_t* varno_classes() {
  return k_digit_classes.data();
}
const std::uint32_t* varno_run_classes() {
  return k_digit_classes.data();
}

}  // namespace numbers
