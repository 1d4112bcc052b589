// The designer's own logarithm, exponential and arctangent: close to the C library's, and the
// same bits on every target (the values below were computed on Linux x86-64; an arm64 or
// Windows build that differs in one bit fails here).
#include "designer/core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Within `ulps` units in the last place of `want`.
::testing::AssertionResult within_ulps(double got, double want, int ulps) {
  const double unit = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
  if (std::fabs(got - want) <= ulps * unit) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << got << " is " << std::fabs(got - want) / unit << " units from " << want;
}

TEST(DesignMath, StaysWithinTwoUnitsOfTheLibrarys) {
  for (double x = 1e-60; x < 1e60; x *= 1.0137) {
    EXPECT_TRUE(within_ulps(design_math::log(x), std::log(x), 2)) << x;
    EXPECT_TRUE(within_ulps(design_math::atan(x), std::atan(x), 2)) << x;
    EXPECT_TRUE(within_ulps(design_math::atan(-x), std::atan(-x), 2)) << x;
  }
  for (double x = -700; x < 700; x += 0.737)
    EXPECT_TRUE(within_ulps(design_math::exp(x), std::exp(x), 2)) << x;
  for (double x = -3; x < 3; x += 0.0173) {
    EXPECT_TRUE(within_ulps(design_math::log(1 + x * x), std::log(1 + x * x), 2)) << x;
    EXPECT_TRUE(within_ulps(design_math::exp(x), std::exp(x), 2)) << x;
  }
}

TEST(DesignMath, ExactWhereTheValuesAre) {
  EXPECT_EQ(design_math::log(1.0), 0.0);
  EXPECT_EQ(design_math::exp(0.0), 1.0);
  EXPECT_EQ(design_math::atan(0.0), 0.0);
  EXPECT_EQ(design_math::atan(1.0), design_math::k_pi / 4);
}

// The bits of a few results: the same on every target.
TEST(DesignMath, GivesTheSameBitsOnEveryTarget) {
  const struct {
    double (*f)(double);
    double x;
    std::uint64_t want;
  } cases[] = {
      {design_math::log, 10.0, 0x40026BB1BBB55516},
      {design_math::log, 1.234e-7, 0xC02FD0CFB6902D76},
      {design_math::log10, 2.0, 0x3FD34413509F79FE},
      {design_math::exp, 2.302585092994046, 0x4024000000000001},
      {design_math::exp10, -0.125, 0x3FE7FF2224115D9A},
      {design_math::atan, 0.3, 0x3FD2A73A661EAF06},
      {design_math::atan, 12345.678, 0x3FF921A664FE1DC4},
      {design_math::atan, 0.999, 0x3FE91DE23A8C3FA0},
  };
  for (const auto& c : cases) EXPECT_EQ(bits(c.f(c.x)), c.want) << std::hex << bits(c.f(c.x));
}

}  // namespace
