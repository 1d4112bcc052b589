#include "designer/core/circuit.h"

#include <cmath>

#include "designer/core/math.h"

namespace design {
namespace {

using design_math::k_degrees_per_radian;
using design_math::k_two_pi;

struct Complex {
  double re = 0;
  double im = 0;
};

Complex plus(Complex a, Complex b) {
  return {a.re + b.re, a.im + b.im};
}

Complex times(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Where a circuit is evaluated: at an angular frequency, or at one of its ends (DC: capacitors
// open; high frequencies: capacitors shorted).
enum class Where : std::uint8_t { omega, dc, high };

// The series element of a section and its shunt admittance; `infinite` when the shunt is a short
// (a capacitor at high frequencies).
struct Elements {
  Complex series;
  Complex shunt;
  bool open_series = false;  // a capacitor at DC
  bool shorted_shunt = false;
};

Elements elements(const Section& s, Where where, double w) {
  Elements e;
  if (s.kind == Filter::low_pass) {
    e.series = {s.r, 0};
    if (where == Where::high)
      e.shorted_shunt = true;
    else
      e.shunt = {0, where == Where::dc ? 0.0 : w * s.c};
  } else {
    if (where == Where::dc)
      e.open_series = true;
    else
      e.series = {0, where == Where::high ? 0.0 : -1.0 / (w * s.c)};
    e.shunt = {1.0 / s.r, 0};
  }
  return e;
}

// The denominators A + B Y of the circuit's runs (a run's response is their inverse), or false
// when the circuit has no output there (a capacitor open in series, a short across the path).
struct Denominators {
  bool zero = false;  // the response is 0
  std::vector<Complex> runs;
};

Denominators denominators(const Circuit& c, Where where, double w) {
  Denominators out;
  // The chain's first row [A B] of its ABCD matrix.
  Complex a{1, 0}, b{c.source_r, 0};
  for (std::size_t i = 0; i < c.sections.size(); ++i) {
    const Section& s = c.sections[i];
    if (i > 0 && s.buffered) {
      out.runs.push_back(a);  // a buffer's input draws no current
      a = {1, 0};
      b = {0, 0};
    }
    const Elements e = elements(s, where, w);
    if (e.open_series || e.shorted_shunt) {
      out.zero = true;
      return out;
    }
    b = plus(times(a, e.series), b);  // [A B] x [1 Z; 0 1]
    a = plus(a, times(b, e.shunt));   // [A B] x [1 0; Y 1]
  }
  Complex load{c.load_r > 0 ? 1.0 / c.load_r : 0.0, 0};
  if (c.load_c > 0) {
    if (where == Where::high) {
      out.zero = true;
      return out;
    }
    load.im = where == Where::dc ? 0.0 : w * c.load_c;
  }
  out.runs.push_back(plus(a, times(b, load)));
  return out;
}

// |z|^2 scaled by 2^-2k so that it neither overflows nor underflows, and that k.
double scaled_norm(Complex z, int& k) {
  const double m = std::fmax(std::fabs(z.re), std::fabs(z.im));
  std::frexp(m, &k);
  const double re = std::ldexp(z.re, -k), im = std::ldexp(z.im, -k);
  return re * re + im * im;
}

// The argument of z in degrees, (-180, 180].
double argument_degrees(Complex z) {
  constexpr double k_half_turn = 180.0;
  if (z.re > 0) return design_math::atan(z.im / z.re) * k_degrees_per_radian;
  if (z.re < 0) {
    const double a = design_math::atan(z.im / z.re) * k_degrees_per_radian;
    return z.im >= 0 ? a + k_half_turn : a - k_half_turn;
  }
  return z.im > 0 ? 90.0 : z.im < 0 ? -90.0 : 0.0;
}

// The phase that the sections would have each alone (and the load's capacitance with the last
// section's R): within a half turn of the circuit's, so it picks the turn of the exact phase.
double isolated_phase(const Circuit& c, double f) {
  double phase = 0;
  for (const Section& s : c.sections) {
    const double x = f * (k_two_pi * s.r * s.c);
    phase += s.kind == Filter::low_pass ? -design_math::atan(x) * k_degrees_per_radian
                                        : design_math::atan(1.0 / x) * k_degrees_per_radian;
  }
  if (c.load_c > 0 && !c.sections.empty())
    phase -=
        design_math::atan(f * (k_two_pi * c.sections.back().r * c.load_c)) * k_degrees_per_radian;
  return phase;
}

// |H|^2 at angular frequency w, or at an end.
double norm_at(const Circuit& c, Where where, double w) {
  const Denominators d = denominators(c, where, w);
  if (d.zero) return 0;
  double norm = 1;
  int scale = 0;
  for (const Complex& z : d.runs) {
    int k = 0;
    norm /= scaled_norm(z, k);
    scale += k;
  }
  return std::ldexp(norm, -2 * scale);
}

// The group delay of the circuit: -d(arg H)/d(omega) = the sum over its runs of d(arg D)/d(omega)
// = Im(D'/D), with each denominator D and its derivative D' carried through the same chain
// (a value and its derivative in omega at each step).
double group_delay_at(const Circuit& c, double w) {
  struct Dual {
    Complex v, d;
  };
  auto add = [](Dual a, Dual b) { return Dual{plus(a.v, b.v), plus(a.d, b.d)}; };
  auto mul = [](Dual a, Dual b) {
    return Dual{times(a.v, b.v), plus(times(a.d, b.v), times(a.v, b.d))};
  };
  double delay = 0;
  auto run_delay = [&](Dual z) {
    // Im(D' conj(D)) / |D|^2, scaled so that neither overflows.
    int k = 0;
    const double norm = scaled_norm(z.v, k);
    const double re = std::ldexp(z.v.re, -k), im = std::ldexp(z.v.im, -k);
    const double dre = std::ldexp(z.d.re, -k), dim = std::ldexp(z.d.im, -k);
    delay += (re * dim - im * dre) / norm;
  };
  Dual a{{1, 0}, {0, 0}}, b{{c.source_r, 0}, {0, 0}};
  for (std::size_t i = 0; i < c.sections.size(); ++i) {
    const Section& s = c.sections[i];
    if (i > 0 && s.buffered) {
      run_delay(a);
      a = {{1, 0}, {0, 0}};
      b = {{0, 0}, {0, 0}};
    }
    Dual series, shunt;
    if (s.kind == Filter::low_pass) {
      series = {{s.r, 0}, {0, 0}};
      shunt = {{0, w * s.c}, {0, s.c}};
    } else {
      series = {{0, -1.0 / (w * s.c)}, {0, 1.0 / (w * w * s.c)}};
      shunt = {{1.0 / s.r, 0}, {0, 0}};
    }
    b = add(mul(a, series), b);
    a = add(a, mul(b, shunt));
  }
  Dual load{{c.load_r > 0 ? 1.0 / c.load_r : 0.0, 0}, {0, 0}};
  if (c.load_c > 0) load = {{load.v.re, w * c.load_c}, {0, c.load_c}};
  run_delay(add(a, mul(b, load)));
  return delay;
}

}  // namespace

Point circuit_response(const Circuit& c, double f) {
  const double w = k_two_pi * f;
  const Denominators d = denominators(c, Where::omega, w);
  Point p;
  p.f = f;
  double log_norm = 0;  // log10 |D|^2 of all runs
  double ratio = 1;
  int scale = 0;
  double phase = 0;
  for (const Complex& z : d.runs) {
    int k = 0;
    const double n = scaled_norm(z, k);
    log_norm += design_math::log10(n) + 2.0 * k * (design_math::log(2.0) / design_math::k_ln10);
    ratio /= std::sqrt(n);
    scale += k;
    phase -= argument_degrees(z);
  }
  p.gain_ratio = std::ldexp(ratio, -scale);
  p.gain_db = -10.0 * log_norm;
  // The exact phase's turn: the one nearest to the sections' phases alone.
  const double turns = std::floor((isolated_phase(c, f) - phase) / 360.0 + 0.5);
  p.phase_deg = phase + 360.0 * turns;
  p.group_delay = group_delay_at(c, w);
  return p;
}

bool is_band(const Circuit& c) {
  bool low = false, high = false;
  for (const Section& s : c.sections) (s.kind == Filter::low_pass ? low : high) = true;
  return low && high;
}

double centre_frequency(const Circuit& c) {
  if (c.sections.empty()) return 0;
  if (!is_band(c)) return 1.0 / (k_two_pi * c.sections.front().r * c.sections.front().c);
  double low = 0, high = 0;
  for (const Section& s : c.sections) {
    const double fc = 1.0 / (k_two_pi * s.r * s.c);
    (s.kind == Filter::high_pass ? low : high) = fc;
  }
  return std::sqrt(low * high);
}

double passband_ratio(const Circuit& c) {
  if (c.sections.empty()) return 0;
  if (is_band(c)) return std::sqrt(norm_at(c, Where::omega, k_two_pi * centre_frequency(c)));
  const Where end = c.sections.front().kind == Filter::low_pass ? Where::dc : Where::high;
  return std::sqrt(norm_at(c, end, 0));
}

double half_power_frequency(const Circuit& c, double ratio, double from, bool falling) {
  const double level = ratio * ratio / 2.0;
  auto above = [&](double f) { return norm_at(c, Where::omega, k_two_pi * f) > level; };
  constexpr int k_most_doublings = 100;
  // `in` is a frequency above the level, `out` one below it.
  double in = from, out = from;
  const bool start_above = above(from);
  // Stepping up from above the level where the gain falls (or from below where it rises) meets
  // the crossing; otherwise it lies the other way.
  const bool up = start_above == falling;
  double f = from;
  int steps = 0;
  while (above(f) == start_above) {
    if (++steps > k_most_doublings) return 0;
    f = up ? f * 2.0 : f / 2.0;
  }
  (start_above ? out : in) = f;
  (start_above ? in : out) = up ? f / 2.0 : f * 2.0;
  while (true) {
    const double middle = std::sqrt(in * out);
    if (middle == in || middle == out) break;
    (above(middle) ? in : out) = middle;
  }
  // The nearer of the two neighbours to the level.
  const double n_in = norm_at(c, Where::omega, k_two_pi * in);
  const double n_out = norm_at(c, Where::omega, k_two_pi * out);
  return n_in - level <= level - n_out ? in : out;
}

}  // namespace design
