// The yield of a design: its parts drawn at random within their tolerances (--monte-carlo), the
// spread of fc they give (its 0.1 %, 50 % and 99.9 % points) and, with requirements, the share
// of the draws that meets it.
//
// The draws are the same bits on every target: the generator is xoshiro256** seeded by
// splitmix64 (integer arithmetic only), a uniform number is its top 53 bits times 2^-53 (an exact
// conversion), and the normal draws (the polar method) use design_math's logarithm and the exact
// square root. A part's value is its nominal value times 1 + t (2u - 1) for a uniform draw, or
// 1 + (t / 3) z for a normal one (the tolerance t at three standard deviations; a draw that would
// make a value not positive is drawn again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "designer/core/requirements.h"

namespace design {

struct YieldAsk {
  int draws = 0;  // 0: no Monte Carlo
  std::uint64_t seed = 1;
  bool normal = false;  // --normal: else uniform
};

struct YieldResult {
  int draws = 0;
  std::uint64_t seed = 0;
  bool normal = false;
  double fc_low = 0;            // the 0.1 % point of fc
  double fc_median = 0;         // 50 %
  double fc_high = 0;           // 99.9 %
  std::optional<double> meets;  // the share of the draws that meets the requirements
};

// The generator: xoshiro256** with its state from splitmix64 of the seed.
class Draws {
 public:
  explicit Draws(std::uint64_t seed);
  std::uint64_t next();
  // Uniform in [0, 1), 53 bits.
  double uniform();
  // Standard normal.
  double normal();

 private:
  std::uint64_t s_[4];
  std::optional<double> spare_;
};

// splitmix64's next output, advancing its state.
std::uint64_t splitmix64(std::uint64_t& state);

// The draws of a build of R and C within tolerances of r_tolerance and c_tolerance (fractions), and
// the share that meets the requirements when it bounds fc.
YieldResult monte_carlo(const YieldAsk& ask, bool high_pass, double r, double c, double r_tolerance,
                        double c_tolerance, const RequirementAsk& requirements);

// The point of sorted values at the fraction p (0..1), between neighbours by linear interpolation
// at p (n - 1).
double quantile(const double* sorted, std::size_t n, double p);

}  // namespace design
