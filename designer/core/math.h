// The few functions of analysis the designer needs, in plain IEEE arithmetic.
//
// The response (gain and phase), the sweep's frequencies and the plot's coordinates come from
// these, not from the C library: every C library has its own logarithm and arctangent, which may
// differ from another's in the last bit, and the designer's records must be the same bits on every
// target (Linux x86-64 and arm64, Windows, the web page's WebAssembly). Each function uses only
// +, -, *, / and the exact steps sqrt, floor, frexp and ldexp, in a fixed order (the core is
// compiled without contraction into fused multiply-adds), so its result is a function of its
// argument alone. Accuracy: within 2 units in the last place of the true value over the ranges
// the designer uses (arguments from 1e-60 to 1e60).
#pragma once

namespace design_math {

// pi and its multiples, the doubles nearest to them.
constexpr double k_pi = 3.141592653589793;
constexpr double k_two_pi = 6.283185307179586;
constexpr double k_degrees_per_radian = 57.29577951308232;

constexpr double k_ln10 = 2.302585092994046;

// The natural logarithm of x > 0.
double log(double x);
// log(1 + x) for x > -1, without losing the digits of a small x.
double log1p(double x);
// The decimal logarithm of x > 0.
double log10(double x);
// e to the power x, for |x| < 700.
double exp(double x);
// 10 to the power x, for |x| < 300.
double exp10(double x);
// The arctangent of x, in radians (-pi/2 .. pi/2).
double atan(double x);
// e^x - 1 for |x| < 700, without losing the digits of a small x.
double expm1(double x);

}  // namespace design_math
