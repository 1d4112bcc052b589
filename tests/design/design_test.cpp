// The design core's solving, parts, pairs, tolerance and response against the formulas, computed
// here again in plain double arithmetic, and the pair search against a search of every pair.
#include "designer/core/design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/class_tables.h"

using namespace varno;

namespace {

using design::Design;
using design::Result;
using design::Series;

// The expected values are built from this constant and the plain formulas, independently of the
// core's own arithmetic.
constexpr double k_pi = 3.141592653589793;

// |a - b| <= 1e-15 |b|.
::testing::AssertionResult near_exact(double a, double b) {
  // The bound is relative, a few units in the last place of a double. It demands an exact 0 when b
  // is 0, and a NaN on either side fails because the comparison is then false.
  if (std::fabs(a - b) <= 1e-15 * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " is not " << b;
}

// A 0 means that the quantity is not given, so each call names its givens by what it leaves
// nonzero. Everything else keeps the defaults of Design.
Result solved(double r, double c, double fc, double tau) {
  Design d;
  d.r = r;
  d.c = c;
  d.fc = fc;
  d.tau = tau;
  return design::design(d);
}

// Each R and C fixes an fc and a tau, and the design is then solved again from the different pairs
// of givens. For example, 15,915.49 ohms and 1 nF make tau 15.9 microseconds and fc 10 kHz.
TEST(Solving, EveryPairOfGivensMeetsTheFormulas) {
  const double resistances[] = {1e-3, 1, 4700, 15915.494309189533, 1e6, 3.3e9};
  const double capacitances[] = {2.2e-12, 1e-9, 1e-7, 4.7e-5, 1e-2};
  for (double r : resistances)
    for (double c : capacitances) {
      SCOPED_TRACE(std::to_string(r) + " " + std::to_string(c));
      const double fc = 1.0 / (2.0 * k_pi * r * c);
      const double tau = r * c;
      // R and C.
      Result x = solved(r, c, 0, 0);
      EXPECT_TRUE(near_exact(x.fc, fc));
      EXPECT_TRUE(near_exact(x.tau, tau));
      EXPECT_TRUE(near_exact(x.omega, 2.0 * k_pi * fc));
      // R and fc: C = 1 / (2 pi R fc).
      x = solved(r, 0, fc, 0);
      // The expected C is worked out from the rounded fc rather than compared with c, since the
      // rounding in fc would use up part of the narrow bound.
      EXPECT_TRUE(near_exact(x.c, 1.0 / (2.0 * k_pi * r * fc)));
      EXPECT_TRUE(near_exact(x.tau, 1.0 / (2.0 * k_pi * fc)));
      EXPECT_TRUE(near_exact(x.omega, 2.0 * k_pi * fc));
      // C and fc.
      x = solved(0, c, fc, 0);
      EXPECT_TRUE(near_exact(x.r, 1.0 / (2.0 * k_pi * c * fc)));
      // R and tau, C and tau.
      x = solved(r, 0, 0, tau);
      EXPECT_TRUE(near_exact(x.c, tau / r));
      EXPECT_TRUE(near_exact(x.fc, 1.0 / (2.0 * k_pi * tau)));
      EXPECT_TRUE(near_exact(x.omega, 1.0 / tau));
      x = solved(0, c, 0, tau);
      EXPECT_TRUE(near_exact(x.r, tau / c));
      // fc or tau alone: the pair search, with tau and omega.
      x = solved(0, 0, fc, 0);
      EXPECT_TRUE(near_exact(x.tau, 1.0 / (2.0 * k_pi * fc)));
      // fc alone fixes the product of R and C but neither of them, so R stays 0 and the result
      // offers pairs instead.
      EXPECT_EQ(x.r, 0);
      ASSERT_TRUE(x.pairs.has_value());
      x = solved(0, 0, 0, tau);
      EXPECT_TRUE(near_exact(x.fc, 1.0 / (2.0 * k_pi * tau)));
    }
}

// The flags record the inputs, not what was solved: C and tau leave the R flag unset although R is
// computed from them.
TEST(Solving, RecordsWhatWasGiven) {
  EXPECT_EQ(solved(1, 1, 0, 0).given, design::given_r | design::given_c);
  EXPECT_EQ(solved(0, 1, 0, 1).given, design::given_c | design::given_tau);
  EXPECT_EQ(solved(0, 0, 5, 0).given, design::given_fc);
}

TEST(Parts, AComputedCapacitorGetsItsNeighboursAndTheNearerFcIsChosen) {
  Design d;
  // The exact C is 15.9 nF, which lies between the E12 values 15 nF and 18 nF.
  d.r = 10000;
  d.fc = 1000;
  d.r_series = Series::e12;  // a computed C takes --series when --cap-series is not given
  const Result x = design::design(d);
  ASSERT_TRUE(x.part.has_value());
  const design::PartChoice& p = *x.part;
  EXPECT_EQ(p.part, 'C');
  EXPECT_EQ(p.series, Series::e12);
  ASSERT_TRUE(p.below && p.above);
  // Compared without a bound: a part's value must be the very double that the literal gives.
  EXPECT_EQ(p.below->value, 15e-9);
  EXPECT_EQ(p.above->value, 18e-9);
  EXPECT_TRUE(near_exact(p.below->fc, 1.0 / (2.0 * k_pi * 10000 * 15e-9)));
  // The error is the relative shift of fc against the one asked for: 15 nF gives 1,061 Hz, so
  // 0.061.
  EXPECT_TRUE(near_exact(p.below->error, p.below->fc / 1000 - 1));
  EXPECT_FALSE(p.chose_above);  // +6.1 % against -11.6 %
  ASSERT_TRUE(x.build.has_value());
  EXPECT_TRUE(x.build->standard);
  // The given R goes into the build as it is; the series applies to the computed part.
  EXPECT_EQ(x.build->r, 10000);
  EXPECT_EQ(x.build->c, 15e-9);
  EXPECT_EQ(x.build->fc, p.below->fc);
}

TEST(Parts, ACapacitorSeriesGoesBeforeTheSeriesForAComputedCapacitor) {
  Design d;
  d.r = 10000;
  d.fc = 1000;
  d.r_series = Series::e24;
  // With both series set, the computed C follows this one. E6 has no 18 nF, so the upper neighbour
  // becomes 22 nF, where E24 would have given 16 nF.
  d.c_series = Series::e6;
  const Result x = design::design(d);
  ASSERT_TRUE(x.part.has_value());
  EXPECT_EQ(x.part->series, Series::e6);
  EXPECT_EQ(x.part->below->value, 15e-9);
  EXPECT_EQ(x.part->above->value, 22e-9);
  // With R and C given the series have nothing to choose.
  d.fc = 0;
  // fc is cleared first, so that R and C are the two givens and no part is left to compute.
  d.c = 1.5e-8;
  EXPECT_FALSE(design::design(d).part.has_value());
}

TEST(Parts, AComputedResistorTakesTheResistorSeries) {
  Design d;
  d.c = 1e-7;
  // Both neighbours are 200 ohms away from 4,500, so the distance in ohms can't decide. The choice
  // rests on the shift of fc, which is smaller for the larger resistor.
  d.tau = 4.5e-4;  // R = 4.5 k: E24 has 4.3 k and 4.7 k
  d.r_series = Series::e24;
  const Result x = design::design(d);
  ASSERT_TRUE(x.part.has_value());
  EXPECT_EQ(x.part->part, 'R');
  EXPECT_EQ(x.part->below->value, 4300);
  EXPECT_EQ(x.part->above->value, 4700);
  // 4.7 k: fc 4.26 % low; 4.3 k: 4.65 % high.
  EXPECT_TRUE(x.part->chose_above);
  EXPECT_EQ(x.build->r, 4700);
  // Without a series nothing is chosen and the build is the exact design.
  d.r_series = Series::none;
  // The build is still present without a series. It is marked as not standard and has the fc of
  // the exact design.
  const Result plain = design::design(d);
  EXPECT_FALSE(plain.part.has_value());
  EXPECT_FALSE(plain.build->standard);
  EXPECT_EQ(plain.build->fc, plain.fc);
}

// Every pair of the two series in their ranges, ranked as the core ranks them.
std::vector<design::Pair> all_pairs_ranked(double fc, Series rs, design::Range rr, Series cs,
                                           design::Range cr) {
  // Pricing each pair with pair_for and sorting with ranks_before shares the core's error and
  // order, so a difference from best_pairs points to the search itself. std::sort doesn't keep
  // equal elements in order, so comparing item by item relies on ranks_before settling ties.
  std::vector<design::Pair> pairs;
  for (const design::Part& r : design::parts_between(rs, rr.low, rr.high))
    for (const design::Part& c : design::parts_between(cs, cr.low, cr.high))
      pairs.push_back(design::pair_for(r, c, fc));
  std::sort(pairs.begin(), pairs.end(), design::ranks_before);
  return pairs;
}

// The cases vary the density of the series, the ranges and the count, from a handful of pairs to
// the best 100 of a large set.
TEST(PairSearch, FindsWhatASearchOfEveryPairFinds) {
  const struct {
    double fc;
    Series r_series;
    Series c_series;
    design::Range r_range;
    design::Range c_range;
    int count;
  } cases[] = {
      {1000, Series::e24, Series::e6, design::k_default_resistor_range,
       design::k_default_capacitor_range, 5},
      {50, Series::e96, Series::e12, design::k_default_resistor_range,
       design::k_default_capacitor_range, 100},
      {12345.678, Series::e192, Series::e6, {1000, 20000}, {1e-9, 1e-8}, 40},
      {1.5e6, Series::e12, Series::e24, {10, 1e4}, {1e-12, 1e-9}, 30},
      {7, Series::e6, Series::e6, {100, 150}, {1e-6, 2e-6}, 100},  // fewer pairs than asked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fc);
    const std::vector<design::Pair> all =
        all_pairs_ranked(c.fc, c.r_series, c.r_range, c.c_series, c.c_range);
    const std::vector<design::Pair> best =
        design::best_pairs(c.fc, c.r_series, c.r_range, c.c_series, c.c_range, c.count);
    // The last case has at most two resistors and two capacitors in range, so it returns far fewer
    // than the 100 asked for. The size is asserted first because the loop indexes both lists.
    ASSERT_EQ(best.size(), std::min<std::size_t>(all.size(), c.count));
    for (std::size_t i = 0; i < best.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(best[i].r, all[i].r);
      EXPECT_EQ(best[i].c, all[i].c);
      // The errors must agree to the last bit, since a tiny difference could reorder pairs that
      // ought to tie.
      EXPECT_EQ(best[i].error, all[i].error);
    }
  }
}

// Pairs of one product, in any decade or order of mantissas, have one error: they rank by R.
TEST(PairSearch, PairsOfOneProductRankByResistance) {
  const std::vector<design::Pair> best =
      design::best_pairs(50, Series::e24, design::k_default_resistor_range, Series::e6,
                         design::k_default_capacitor_range, 3);
  ASSERT_EQ(best.size(), 3u);
  // A tie has to be exact for the resistance to decide the order, hence no tolerance here.
  EXPECT_EQ(best[0].error, best[1].error);
  EXPECT_EQ(best[1].error, best[2].error);
  EXPECT_LT(best[0].r, best[1].r);
  EXPECT_LT(best[1].r, best[2].r);
  // A part holds three digits, a decade and its value: 470 with decade 3 is 4.70e3. Multiplying
  // the rounded values could give two slightly different products for 4.7 k with 2.2 nF and 2.2 k
  // with 4.7 nF, but product_of must give one and the same.
  const design::Part r1{470, 3, 4700}, c1{220, -9, 2.2e-9}, r2{220, 3, 2200}, c2{470, -9, 4.7e-9};
  EXPECT_EQ(design::product_of(r1, c1), design::product_of(r2, c2));
  EXPECT_TRUE(near_exact(design::product_of(r1, c1), 4700 * 2.2e-9));
}

TEST(PairSearch, NoPartsInARangeGiveNoPairsAndNoBuild) {
  Design d;
  d.fc = 1000;
  // E24 steps from 100 to 110, so this range holds no resistor. The search still reports its
  // outcome and the series it used, with an empty list and therefore nothing to build.
  d.r_range = {101, 109};  // no E24 resistor between
  const Result x = design::design(d);
  ASSERT_TRUE(x.pairs.has_value());
  EXPECT_TRUE(x.pairs->best.empty());
  EXPECT_FALSE(x.build.has_value());
  EXPECT_EQ(x.pairs->r_series, Series::e24);  // the defaults
  EXPECT_EQ(x.pairs->c_series, Series::e6);
}

// The exact C is 159 nF and E6 supplies 150 nF, so the build sits at about 1,061 Hz and the bounds
// are taken around that, not around the 1,000 Hz asked for.
TEST(Tolerance, BoundsTheFcOfTheBuild) {
  Design d;
  d.r = 1000;
  d.fc = 1000;
  d.r_series = Series::e6;
  d.r_tolerance = 0.01;
  d.c_tolerance = 0.1;
  const Result x = design::design(d);
  ASSERT_TRUE(x.tolerance.has_value());
  const double c = x.build->c;  // 150 nF
  EXPECT_EQ(c, 1.5e-7);
  // Larger parts lower fc, so the low bound takes both at their upper limit: 1.01 times 1.1 is
  // 1.111, about 955 Hz. The high bound takes both at their lower limit, 0.99 times 0.9, about
  // 1,191 Hz.
  EXPECT_TRUE(near_exact(x.tolerance->fc_low, 1.0 / (2.0 * k_pi * (1000 * 1.01) * (c * 1.1))));
  EXPECT_TRUE(near_exact(x.tolerance->fc_high, 1.0 / (2.0 * k_pi * (1000 * 0.99) * (c * 0.9))));
}

TEST(Response, MeetsTheTransferFunction) {
  const double fc = 338.62753849339435;
  for (double f : {1e-3, 1.0, 50.0, 338.62753849339435, 1000.0, 2e4, 1e9}) {
    SCOPED_TRACE(f);
    // The formulas depend on f and fc only through this ratio. The frequencies run from far below
    // fc to far above it and include fc itself, where the ratio is 1.
    const double x = f / fc;
    const design::Point lp = design::response(design::Filter::low_pass, fc, f);
    EXPECT_NEAR(lp.gain_ratio, 1.0 / std::sqrt(1 + x * x), 1e-15);
    EXPECT_NEAR(lp.gain_db, 20 * std::log10(1.0 / std::sqrt(1 + x * x)), 1e-12);
    EXPECT_NEAR(lp.phase_deg, -std::atan(x) * 180 / k_pi, 1e-12);
    const design::Point hp = design::response(design::Filter::high_pass, fc, f);
    EXPECT_NEAR(hp.gain_ratio, x / std::sqrt(1 + x * x), 1e-15);
    EXPECT_NEAR(hp.gain_db, 20 * std::log10(x / std::sqrt(1 + x * x)), 1e-12);
    // The high-pass phase leads the low-pass one by 90 degrees at every frequency, falling from 90
    // towards 0.
    EXPECT_NEAR(hp.phase_deg, 90 - std::atan(x) * 180 / k_pi, 1e-12);
  }
  // At fc: -3.0103 dB and -45 degrees (+45 for a high-pass); far past it, 20 dB a decade.
  const design::Point at_fc = design::response(design::Filter::low_pass, fc, fc);
  EXPECT_NEAR(at_fc.gain_db, -3.0102999566398120, 1e-14);
  EXPECT_NEAR(at_fc.phase_deg, -45, 1e-13);
  // Both points lie far above fc, where each decade costs close to 20 dB.
  const double decade = design::response(design::Filter::low_pass, fc, 1e4 * fc).gain_db -
                        design::response(design::Filter::low_pass, fc, 1e3 * fc).gain_db;
  // -20 dB, and the 10 log10((1 + 1e-6) / (1 + 1e-8)) that the exact curve still adds.
  EXPECT_NEAR(decade, -20 + 4.2995e-6, 1e-9);
}

TEST(Response, FarFromFcNeitherOverflowsNorLosesTheGain) {
  // The ratio f / fc is 1e30 here: thirty decades at 20 dB each make -600 dB, and the gain ratio
  // of about 1e-30 must not become 0.
  const design::Point far = design::response(design::Filter::low_pass, 1e-15, 1e15);
  EXPECT_NEAR(far.gain_db, -600, 1e-9);
  EXPECT_GT(far.gain_ratio, 0);
  // Near 0 dB the gain keeps its digits: -10 log10(1 + 1e-60) = -4.343e-60 dB.
  const design::Point near_dc = design::response(design::Filter::low_pass, 1e15, 1e-15);
  // In a double, 1 + 1e-60 is exactly 1, so taking the logarithm of that sum would give 0 dB. The
  // narrow bound demands a method that keeps the small term.
  EXPECT_NEAR(near_dc.gain_db, -4.3429448190325182e-60, 1e-74);
}

TEST(Sweep, SpansItsEndsEvenlyOnALogScale) {
  Design d;
  d.r = 1000;
  d.c = 1e-6;
  // Lowest frequency, highest frequency and number of points. Five points over four decades are a
  // factor of 10 apart.
  d.sweep = Design::Sweep{10, 1e5, 5};
  const Result x = design::design(d);
  ASSERT_EQ(x.sweep.size(), 5u);
  const double expected[] = {10, 100, 1000, 10000, 100000};
  // The points must be the exact decades, with no rounding left over from the logarithmic steps.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(x.sweep[i].f, expected[i]);
  EXPECT_TRUE(x.sweep_parts.empty());  // no standard parts
  d.sweep = Design::Sweep{1, 3, 1000};
  const Result y = design::design(d);
  ASSERT_EQ(y.sweep.size(), 1000u);
  EXPECT_EQ(y.sweep.front().f, 1);
  EXPECT_EQ(y.sweep.back().f, 3);
  // 1,000 points make 999 steps, so neighbours differ by the factor 3^(1/999), about 1.0011. The
  // order is checked strictly, which also rules out duplicate points.
  for (std::size_t i = 1; i < y.sweep.size(); ++i) {
    EXPECT_LT(y.sweep[i - 1].f, y.sweep[i].f);
    EXPECT_NEAR(y.sweep[i].f / y.sweep[i - 1].f, std::pow(3.0, 1.0 / 999), 1e-11);
  }
}

TEST(Plot, HasFortyPointsADecadeWithFcInTheMiddle) {
  Design d;
  d.r = 4700;
  d.c = 1e-7;
  d.plot = true;
  const Result x = design::design(d);
  // Six decades, from fc / 1000 to 1000 fc, at 40 points each make 240 steps and 241 points. That
  // puts fc at index 120, where it must be exact.
  ASSERT_EQ(x.plot.size(), 241u);
  EXPECT_EQ(x.plot[120].f, x.fc);
  // The bounds at both ends are scaled to about 1e-15 of the frequency there, which is why they
  // differ by a factor of a million.
  EXPECT_NEAR(x.plot.front().f, x.fc / 1000, x.fc * 1e-18);
  EXPECT_NEAR(x.plot.back().f, x.fc * 1000, x.fc * 1e-12);
  EXPECT_TRUE(x.plot_parts.empty());
}

}  // namespace
