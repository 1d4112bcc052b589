// The part choice against a search of every pair: the lines of distinct pairs (decade shifts of R
// against C found by the values' ratios, not by the core's mantissas), the rounding's side, the
// impedance's preferred pair and the pair picked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "designer/core/design.h"
#include "runtime/process/process.h"
#include "tests/support/class_tables.h"

namespace {

using design::Pair;
using design::PartAsk;
using design::Round;
using design::Series;

// Whether two pairs differ only by R x 10^k against C / 10^k (k not 0).
bool decade_shift(const Pair& a, const Pair& b) {
  // The nearest whole decade between the resistors: 16k against 1.6k gives k = 1, and the
  // capacitors must then stand in the ratio 1/10, as 10 nF against 100 nF do.
  const double k = std::round(std::log10(a.r / b.r));
  // Resistors of the same decade step are no shift, so a pair is never a shift of itself.
  if (k == 0) return false;
  // Decimal part values are not exact in binary, so both ratios are held to 1e-12 and not to
  // equality.
  return std::fabs(a.r / b.r / std::pow(10.0, k) - 1) < 1e-12 &&
         std::fabs(a.c / b.c * std::pow(10.0, k) - 1) < 1e-12;
}

// Every pair, ranked, grouped into lines by decade_shift, kept by the rounding's side.
std::vector<std::vector<Pair>> lines_of_every_pair(double fc, Series rs, design::Range rr,
                                                   Series cs, design::Range cr, Round round) {
  std::vector<Pair> all;
  for (const design::Part& r : design::parts_between(rs, rr.low, rr.high))
    for (const design::Part& c : design::parts_between(cs, cr.low, cr.high)) {
      Pair p;
      p.r = r.value;
      p.c = c.value;
      p.fc = 1 / (2 * 3.141592653589793 * r.value * c.value);
      // The error is relative and signed: above zero the pair's fc is too high, which is the side
      // Round::up keeps.
      p.error = p.fc / fc - 1;
      // The slack keeps a pair that hits fc exactly but lands a rounding error below it.
      if (round == Round::up && p.error < -1e-12) continue;
      if (round == Round::down && p.error > 1e-12) continue;
      all.push_back(p);
    }
  // Shifts of one pair share the same RC but for the last bits, so errors within 1e-12 count as
  // equal and the smaller R goes first.
  std::stable_sort(all.begin(), all.end(), [](const Pair& a, const Pair& b) {
    if (std::fabs(std::fabs(a.error) - std::fabs(b.error)) > 1e-12)
      return std::fabs(a.error) < std::fabs(b.error);
    return a.r < b.r;
  });
  std::vector<std::vector<Pair>> lines;
  for (const Pair& p : all) {
    bool joined = false;
    // Comparing with the front is enough, since two shifts of the same pair are shifts of each
    // other.
    for (auto& line : lines)
      if (decade_shift(line.front(), p)) {
        line.push_back(p);
        joined = true;
        break;
      }
    // Pairs arrive ranked, so the lines come out ordered by their best error, each with its least
    // R in front.
    if (!joined) lines.push_back({p});
  }
  return lines;
}

TEST(PartChoice, TheLinesAreTheDistinctPairsOfASearchOfEveryPair) {
  varno::start_runtime();
  const struct {
    double fc;
    Series r_series, c_series;
    design::Range r_range, c_range;
    Round round;
  } cases[] = {
      {1000, Series::e24, Series::e6, design::k_default_resistor_range,
       design::k_default_capacitor_range, Round::nearest},
      {1000, Series::e24, Series::e6, design::k_default_resistor_range,
       design::k_default_capacitor_range, Round::up},
      {50, Series::e12, Series::e12, design::k_default_resistor_range,
       design::k_default_capacitor_range, Round::down},
      {12345.678, Series::e96, Series::e6, {1000, 200000}, {1e-10, 1e-7}, Round::nearest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fc);
    const auto lines =
        lines_of_every_pair(c.fc, c.r_series, c.r_range, c.c_series, c.c_range, c.round);
    PartAsk ask;
    // No impedance is asked here, so the pair expected in front of each line is the one with the
    // least R.
    ask.round = c.round;
    const std::vector<Pair> best =
        design::distinct_pairs(c.fc, c.r_series, c.r_range, c.c_series, c.c_range, 12, ask);
    // This stops the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(best.size(), std::min<std::size_t>(12, lines.size()));
    for (std::size_t i = 0; i < best.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(best[i].r, lines[i][0].r);
      EXPECT_EQ(best[i].c, lines[i][0].c);
      // The front of a line is the pair shown, so the alternatives are one fewer and alternative k
      // - 1 matches member k.
      ASSERT_EQ(best[i].alternatives.size(), lines[i].size() - 1);
      for (std::size_t k = 1; k < lines[i].size(); ++k) {
        EXPECT_EQ(best[i].alternatives[k - 1].r, lines[i][k].r);
        EXPECT_EQ(best[i].alternatives[k - 1].c, lines[i][k].c);
      }
      if (c.round == Round::up) {
        EXPECT_GE(best[i].fc, c.fc);
      }
      if (c.round == Round::down) {
        EXPECT_LE(best[i].fc, c.fc);
      }
    }
  }
}

TEST(PartChoice, TheImpedanceChoosesTheShownPairOfALine) {
  varno::start_runtime();
  PartAsk ask;
  // The range spans less than one decade, so at most one pair of a line can have its R inside it.
  ask.impedance = PartAsk::Impedance{10e3, 47e3};
  const std::vector<Pair> best =
      design::distinct_pairs(1000, Series::e24, design::k_default_resistor_range, Series::e6,
                             design::k_default_capacitor_range, 5, ask);
  ASSERT_EQ(best.size(), 5u);
  EXPECT_EQ(best[0].r, 16e3);  // of 160, 1.6k, 16k and 160k
  for (const Pair& p : best) {
    EXPECT_GE(p.r, 10e3);
    EXPECT_LE(p.r, 47e3);
    // The pair shown must not be listed again among its own alternatives.
    for (const Pair::Alternative& a : p.alternatives) EXPECT_NE(a.r, p.r);
  }
}

TEST(PartChoice, RoundingAndPickingChooseTheBuild) {
  varno::start_runtime();
  // A computed C: up takes the smaller capacitor (fc above), down the larger.
  for (Round round : {Round::nearest, Round::up, Round::down}) {
    design::Design d;
    // With R and fc given, C comes out at 15.915 nF, between the E12 values 15 nF (1061 Hz) and 18
    // nF (884 Hz).
    d.r = 10e3;
    d.fc = 1000;
    d.r_series = Series::e12;
    d.part.round = round;
    const design::Result r = design::design(d);
    ASSERT_TRUE(r.build);
    if (round == Round::up) {
      EXPECT_GE(r.build->fc, 1000);
    }
    if (round == Round::down) {
      EXPECT_LE(r.build->fc, 1000);
    }
    if (round == Round::nearest) {
      EXPECT_EQ(r.build->c, 15e-9);  // +6.1 % against -11.6 %
    }
  }
  design::Design d;
  d.fc = 1000;
  // Picks count from 1, so pick 3 is best[2]. With no R or C given, the build comes from the pair
  // search.
  d.part.pick = 3;
  const design::Result r = design::design(d);
  ASSERT_EQ(r.pairs->best.size(), 5u);
  EXPECT_EQ(r.build->r, r.pairs->best[2].r);
  EXPECT_EQ(r.build->c, r.pairs->best[2].c);
  // A pick beyond the pairs found builds nothing.
  d.r_range = {100, 120};
  // One capacitor value is left, so there are only as many pairs as resistor values from 100 to
  // 120 ohms.
  d.c_range = {1e-6, 1e-6};
  d.pairs = 5;
  // The pick stays within the five pairs asked for, so it is the number found that rules it out.
  d.part.pick = 4;
  EXPECT_FALSE(design::design(d).build);
}

}  // namespace
