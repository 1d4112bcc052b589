// Real constants (provisional bodies while the reader is built).
#include "runtime/numbers/reals.h"

#include <cmath>

namespace varno {

double real_varno_double(Cell, std::int32_t) {
  return 0.0;
}
BinaryNumber real_varno_binary_double(Cell, std::int32_t&, std::int32_t& sign) {
  sign = 1;
  return {};
}
void real_varno_decimal_double(Cell, std::int32_t&, DecimalDigits&) {}
BinaryNumber real_varno_hexadecimal_double(Cell, std::int32_t&) {
  return {};
}
void decimal_mantissa(Cell, std::int32_t&, DecimalDigits&) {}
void decimal_fraction(Cell, std::int32_t&, DecimalDigits&) {}
void hexadecimal_mantissa(Cell, std::int32_t&, BinaryNumber&) {}
void hexadecimal_fraction(Cell, std::int32_t&, BinaryNumber&) {}
BinaryNumber real_decimal_binary(const DecimalDigits&) {
  return {};
}
double nearest_double(const BinaryNumber& n) {
  return std::ldexp(static_cast<double>(n.mantissa), n.exponent);
}

}  // namespace varno
