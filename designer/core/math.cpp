#include "designer/core/math.h"

#include <cmath>

namespace design_math {
namespace {

// ln 2 in two parts: the high part has its low 32 bits zero, so that k * high is exact for the
// exponents a double has.
constexpr double k_ln2_high = 6.93147180369123816490e-01;
constexpr double k_ln2_low = 1.90821492927058770002e-10;
constexpr double k_ln2 = 0.6931471805599453;
constexpr double k_sqrt_half = 0.7071067811865476;
constexpr double k_sqrt3 = 1.7320508075688772;
constexpr double k_tan_pi_12 = 0.2679491924311227;  // 2 - sqrt(3)
constexpr double k_pi_6 = 0.5235987755982989;
constexpr double k_pi_2 = 1.5707963267948966;

// log(1 + f) for f in [sqrt(1/2) - 1, sqrt(2) - 1): with s = f / (2 + f), log(1 + f) = 2 atanh(s)
// = 2s + s R, R = 2 s^2/3 + 2 s^4/5 + ..., |s| <= 0.1716. Since 2s = f - s f and s f = hf (1 - s)
// with hf = f^2 / 2, it is f - (hf - s (hf + R)): f itself is exact, so the rounding errors stay
// in the small correction (fdlibm's arrangement).
double log1p_reduced(double f) {
  const double s = f / (2.0 + f);
  const double z = s * s;
  // 2/3, 2/5, 2/7, ...: the series of 2 atanh(s)/s - 2, in z, to z^12 (z <= 0.0295).
  double r = 2.0 / 25.0;
  r = r * z + 2.0 / 23.0;
  r = r * z + 2.0 / 21.0;
  r = r * z + 2.0 / 19.0;
  r = r * z + 2.0 / 17.0;
  r = r * z + 2.0 / 15.0;
  r = r * z + 2.0 / 13.0;
  r = r * z + 2.0 / 11.0;
  r = r * z + 2.0 / 9.0;
  r = r * z + 2.0 / 7.0;
  r = r * z + 2.0 / 5.0;
  r = r * z + 2.0 / 3.0;
  r = r * z;
  const double hf = 0.5 * f * f;
  // 2s = f - s f, so log(1 + f) = 2s + s R = f - (s f - s R) = f - (hf - s (hf + R)).
  return f - (hf - s * (hf + r));
}

// The arctangent of t in [0, 2 - sqrt(3)]: t - t^3/3 + t^5/5 - ..., to t^33 (t^2 <= 0.0718).
double atan_reduced(double t) {
  const double z = t * t;
  double r = -1.0 / 33.0;
  r = r * z + 1.0 / 31.0;
  r = r * z - 1.0 / 29.0;
  r = r * z + 1.0 / 27.0;
  r = r * z - 1.0 / 25.0;
  r = r * z + 1.0 / 23.0;
  r = r * z - 1.0 / 21.0;
  r = r * z + 1.0 / 19.0;
  r = r * z - 1.0 / 17.0;
  r = r * z + 1.0 / 15.0;
  r = r * z - 1.0 / 13.0;
  r = r * z + 1.0 / 11.0;
  r = r * z - 1.0 / 9.0;
  r = r * z + 1.0 / 7.0;
  r = r * z - 1.0 / 5.0;
  r = r * z + 1.0 / 3.0;
  return t - t * (z * r);
}

}  // namespace

double log(double x) {
  int k = 0;
  double m = std::frexp(x, &k);  // x = m 2^k, m in [1/2, 1)
  if (m < k_sqrt_half) {
    m *= 2.0;
    k -= 1;
  }
  const double f = m - 1.0;  // exact: m is within a factor 2 of 1
  const double dk = static_cast<double>(k);
  return dk * k_ln2_high + (log1p_reduced(f) + dk * k_ln2_low);
}

double log1p(double x) {
  // Within the reduced range the series takes x itself; beyond it 1 + x keeps all that counts.
  if (x >= k_sqrt_half - 1.0 && x < 0.41421356237309503) return log1p_reduced(x);
  return log(1.0 + x);
}

double log10(double x) {
  return log(x) / k_ln10;
}

double exp(double x) {
  // x = k ln2 + r, |r| <= ln2 / 2; e^x = 2^k e^r.
  const double k = std::floor(x / k_ln2 + 0.5);
  const double r = (x - k * k_ln2_high) - k * k_ln2_low;
  // e^r by its series to r^14 / 14! (|r| <= 0.347).
  double p = 1.0 / 87178291200.0;
  p = p * r + 1.0 / 6227020800.0;
  p = p * r + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * (r * r) + r;
  return std::ldexp(1.0 + p, static_cast<int>(k));
}

double exp10(double x) {
  return exp(x * k_ln10);
}

double atan(double x) {
  if (x < 0) return -atan(-x);
  double t = x;
  double base = 0.0;
  bool inverted = false;
  if (t > 1.0) {
    t = 1.0 / t;
    inverted = true;
  }
  if (t > k_tan_pi_12) {
    // atan(t) = pi/6 + atan((t sqrt3 - 1) / (t + sqrt3)).
    t = (t * k_sqrt3 - 1.0) / (t + k_sqrt3);
    base = k_pi_6;
  }
  const double angle = base + atan_reduced(t);
  return inverted ? k_pi_2 - angle : angle;
}

double expm1(double x) {
  // Within ln2 / 2 of 0, exp's own series without its 1; beyond it e^x - 1 loses nothing.
  if (!(std::fabs(x) < 0.34657359027997264)) return exp(x) - 1.0;
  double p = 1.0 / 87178291200.0;
  p = p * x + 1.0 / 6227020800.0;
  p = p * x + 1.0 / 479001600.0;
  p = p * x + 1.0 / 39916800.0;
  p = p * x + 1.0 / 3628800.0;
  p = p * x + 1.0 / 362880.0;
  p = p * x + 1.0 / 40320.0;
  p = p * x + 1.0 / 5040.0;
  p = p * x + 1.0 / 720.0;
  p = p * x + 1.0 / 120.0;
  p = p * x + 1.0 / 24.0;
  p = p * x + 1.0 / 6.0;
  p = p * x + 0.5;
  return p * (x * x) + x;
}

}  // namespace design_math
