// The yield's generator against the published splitmix64 outputs, its distributions against their
// moments, and the Monte Carlo against what the tolerances allow.
#include "designer/core/yield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "designer/core/design.h"
#include "runtime/process/process.h"
#include "tests/support/class_tables.h"

namespace {

TEST(Yield, SplitmixGivesItsPublishedOutputs) {
  std::uint64_t state = 0;
  EXPECT_EQ(design::splitmix64(state), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(design::splitmix64(state), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(design::splitmix64(state), 0x06c45d188009454fULL);
}

TEST(Yield, TheDrawsHaveTheirDistributionsMoments) {
  design::Draws draws(42);
  const int n = 200000;
  double sum = 0, squares = 0, low = 1, high = 0;
  for (int i = 0; i < n; ++i) {
    const double u = draws.uniform();
    sum += u;
    squares += u * u;
    low = std::min(low, u);
    high = std::max(high, u);
  }
  EXPECT_GE(low, 0.0);
  EXPECT_LT(high, 1.0);
  EXPECT_NEAR(sum / n, 0.5, 0.003);
  EXPECT_NEAR(squares / n - 0.25, 1.0 / 12, 0.002);
  double z_sum = 0, z_squares = 0;
  int within_three = 0;
  for (int i = 0; i < n; ++i) {
    const double z = draws.normal();
    z_sum += z;
    z_squares += z * z;
    if (std::fabs(z) < 3) ++within_three;
  }
  EXPECT_NEAR(z_sum / n, 0.0, 0.01);
  EXPECT_NEAR(z_squares / n, 1.0, 0.01);
  EXPECT_NEAR(static_cast<double>(within_three) / n, 0.9973, 0.0005);
  // The same seed, the same draws.
  design::Draws a(7), b(7);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(), b.next());
}

TEST(Yield, QuantilesInterpolateBetweenNeighbours) {
  const double sorted[] = {1, 2, 4, 8};
  EXPECT_EQ(design::quantile(sorted, 4, 0.0), 1);
  EXPECT_EQ(design::quantile(sorted, 4, 0.5), 3);  // between 2 and 4
  EXPECT_EQ(design::quantile(sorted, 4, 1.0), 8);
  EXPECT_EQ(design::quantile(sorted, 1, 0.3), 1);
}

TEST(Yield, TheDrawsStayWithinWhatTheTolerancesAllow) {
  varno::start_runtime();
  design::Design d;
  d.r = 10e3;
  d.c = 10e-9;
  d.r_tolerance = 0.01;
  d.c_tolerance = 0.05;
  d.monte_carlo = {20000, 3, false};
  const design::Result r = design::design(d);
  ASSERT_TRUE(r.monte_carlo);
  const design::YieldResult& y = *r.monte_carlo;
  EXPECT_GE(y.fc_low, r.tolerance->fc_low);
  EXPECT_LE(y.fc_high, r.tolerance->fc_high);
  EXPECT_LT(y.fc_low, y.fc_median);
  EXPECT_LT(y.fc_median, y.fc_high);
  EXPECT_NEAR(y.fc_median / r.fc, 1.0, 0.003);
  EXPECT_FALSE(y.meets);
  // Requirements every corner meets is met by every draw; one at the nominal fc by about half.
  d.requirements.attenuation =
      design::LossAt{design::loss_db(false, r.tolerance->fc_high, 100e3) - 1e-9, 100e3};
  EXPECT_EQ(*design::design(d).monte_carlo->meets, 1.0);
  d.requirements.attenuation = design::LossAt{design::loss_db(false, r.fc, 100e3), 100e3};
  EXPECT_NEAR(*design::design(d).monte_carlo->meets, 0.5, 0.02);
  // Normal draws, the tolerance at 3 sigma: about 0.27 % of the draws fall beyond the corners.
  d.requirements = {};
  d.c_tolerance = 0.0;
  d.monte_carlo = {100000, 5, true};
  const design::Result n = design::design(d);
  EXPECT_LT(n.monte_carlo->fc_low, r.tolerance->fc_high);
  EXPECT_NEAR(n.monte_carlo->fc_median / r.fc, 1.0, 0.001);
  // fc = fc0 / f_R: its 99.9 % point is at f_R's 0.1 % point, 1 - 3.09 sigma.
  EXPECT_NEAR(n.monte_carlo->fc_high / r.fc, 1 / (1 - 3.0902 * 0.01 / 3), 2e-4);
}

}  // namespace
