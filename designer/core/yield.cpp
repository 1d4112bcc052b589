/*
 * Builds a design many times with randomly varied parts and reports how its corner frequency
 * spreads. monte_carlo seeds one Draws, turns its numbers into factors for R and C, and from each
 * product tau derives fc and checks the requirements. The fcs are then sorted, since quantile
 * works on ordered values. The seed fixes the generator's whole sequence, so the number and order
 * of calls on Draws matter to the result.
 */
#include "designer/core/yield.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "designer/core/math.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_monte_carlo{"DESIGN.MONTE.CARLO", 7};

std::uint64_t rotl(std::uint64_t x, int k) {
  // k must lie in 1..63: a shift by 64 would be undefined.
  return (x << k) | (x >> (64 - k));
}

}  // namespace

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

Draws::Draws(std::uint64_t seed) {
  std::uint64_t state = seed;
  // The generator would stay at zero forever from an all-zero state. Consecutive splitmix64
  // outputs differ, so at most one word can be zero, whatever the seed.
  for (std::uint64_t& s : s_) s = splitmix64(state);
}

std::uint64_t Draws::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Draws::uniform() {
  // The top 53 bits, exact as a double, times 2^-53 (exact).
  return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double Draws::normal() {
  if (spare_) {
    const double z = *spare_;
    spare_.reset();
    return z;
  }
  // The polar method: a point in the unit disc (not its centre) gives two normal draws.
  while (true) {
    const double x = 2.0 * uniform() - 1.0, y = 2.0 * uniform() - 1.0;
    const double s = x * x + y * y;
    // Outside the disc the logarithm is not negative, and at the centre it and the division have
    // no finite value.
    if (s >= 1.0 || s == 0.0) continue;
    const double m = std::sqrt(-2.0 * design_math::log(s) / s);
    // The second draw waits for the next call, which then consumes no uniforms.
    spare_ = y * m;
    return x * m;
  }
}

// n must be at least 1. With n = 10000 and p = 0.001, at is 9.999, so the result lies 0.999 of the
// way from sorted[9] to sorted[10].
double quantile(const double* sorted, std::size_t n, double p) {
  if (n == 1) return sorted[0];
  const double at = p * static_cast<double>(n - 1);
  const double below = std::floor(at);
  const std::size_t i = static_cast<std::size_t>(below);
  // p = 1 lands on the last value, which has no upper neighbour.
  if (i + 1 >= n) return sorted[n - 1];
  const double fraction = at - below;
  return sorted[i] + (sorted[i + 1] - sorted[i]) * fraction;
}

YieldResult monte_carlo(const YieldAsk& ask, bool high_pass, double r, double c, double r_tolerance,
                        double c_tolerance, const RequirementAsk& requirements) {
  Frame frame(k_monte_carlo);
  Draws draws(ask.seed);
  // A part's factor: 1 + t (2u - 1), or 1 + (t / 3) z drawn again until it is positive.
  auto factor = [&](double t) {
    // With t = 0.05 and a uniform draw of 0.25 the factor is 0.975.
    if (!ask.normal) return 1.0 + t * (2.0 * draws.uniform() - 1.0);
    while (true) {
      const double f = 1.0 + (t / 3.0) * draws.normal();
      if (f > 0) return f;
    }
  };
  // ask.draws must be at least 1 here, as quantile reads an element.
  std::vector<double> fcs(static_cast<std::size_t>(ask.draws));
  int met = 0;
  for (double& fc : fcs) {
    const double tau = (r * factor(r_tolerance)) * (c * factor(c_tolerance));
    fc = 1.0 / (design_math::k_two_pi * tau);
    bool ok = true;
    // The comparisons are negated so that a NaN counts as a miss.
    if (requirements.attenuation && !(loss_db(high_pass, fc, requirements.attenuation->f) >= requirements.attenuation->db))
      ok = false;
    if (requirements.passband && !(loss_db(high_pass, fc, requirements.passband->f) <= requirements.passband->db))
      ok = false;
    if (requirements.ripple && requirements.pwm && !(pwm_ripple(*requirements.pwm, tau) <= *requirements.ripple)) ok = false;
    if (ok) ++met;
  }
  std::sort(fcs.begin(), fcs.end());
  YieldResult y;
  y.draws = ask.draws;
  y.seed = ask.seed;
  y.normal = ask.normal;
  y.fc_low = quantile(fcs.data(), fcs.size(), 0.001);
  y.fc_median = quantile(fcs.data(), fcs.size(), 0.5);
  y.fc_high = quantile(fcs.data(), fcs.size(), 0.999);
  if (requirements.bounds()) y.meets = static_cast<double>(met) / static_cast<double>(ask.draws);
  return y;
}

}  // namespace design
