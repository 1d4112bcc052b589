// The step response against the circuit's own equation: every time is checked by solving
// v(t) = level with a bisection over std::exp, which shares no step with the core's closed forms
// (design_math's logarithms), and v(t) against std::exp directly.
#include "designer/core/time_domain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "designer/core/design.h"
#include "designer/core/levels.h"
#include "runtime/process/process.h"
#include "tests/support/class_tables.h"

namespace {

using design::Level;
using design::StepAsk;
using design::StepResponse;

// v(t) / step of the circuit: 1 - e^(-t/tau) charging, e^(-t/tau) for the high-pass's decay.
double circuit(double t, double tau, bool high_pass) {
  return high_pass ? std::exp(-t / tau) : 1.0 - std::exp(-t / tau);
}

// The t where the circuit's output crosses `level`, by bisection to the last bit.
double crossing(double level, double tau, bool high_pass) {
  double low = 0, high = 100 * tau;
  for (int i = 0; i < 200; ++i) {
    const double middle = (low + high) / 2;
    const bool before =
        high_pass ? circuit(middle, tau, true) > level : circuit(middle, tau, false) < level;
    (before ? low : high) = middle;
  }
  return (low + high) / 2;
}

::testing::AssertionResult near(double a, double b, double relative) {
  if (std::fabs(a - b) <= relative * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " is not " << b;
}

TEST(StepResponse, EachLevelIsReachedWhenTheCircuitReachesIt) {
  for (bool high_pass : {false, true})
    for (double tau : {1e-9, 4.7e-4, 1.0, 3.3e3}) {
      StepAsk ask;
      ask.table = true;
      ask.threshold = Level{false, 0.7};
      ask.settle = 0.001;
      const StepResponse s = design::step_response(ask, high_pass, tau, false);
      ASSERT_EQ(s.levels.size(), 5u);
      for (const design::LevelTime& l : s.levels)
        EXPECT_TRUE(near(l.t, crossing(l.level, tau, high_pass), 1e-13)) << l.level;
      // The rise from 10 % to 90 % (the fall from 90 % to 10 %).
      const double rise = high_pass ? crossing(0.1, tau, true) - crossing(0.9, tau, true)
                                    : crossing(0.9, tau, false) - crossing(0.1, tau, false);
      EXPECT_TRUE(near(s.rise, rise, 1e-12));
      EXPECT_TRUE(near(s.threshold->t, crossing(0.7, tau, high_pass), 1e-13));
      // Within 0.1 % of the end: 99.9 % of the charge, 0.1 % left of the decay.
      EXPECT_TRUE(near(s.settle->t, crossing(high_pass ? 0.001 : 0.999, tau, high_pass), 1e-12));
    }
}

TEST(StepResponse, AVoltageThresholdIsItsFractionOfTheStep) {
  StepAsk ask;
  ask.supply = 5.0;
  ask.v0 = 1.0;
  ask.threshold = Level{true, 3.5};
  EXPECT_DOUBLE_EQ(*design::threshold_fraction(ask, false), 2.5 / 4.0);
  // The high-pass's output jumps by the step (4 V) and decays to 0.
  EXPECT_DOUBLE_EQ(*design::threshold_fraction(ask, true), 3.5 / 4.0);
  // A discharge: from 5 V down to 0 V crosses 2 V at 60 %.
  ask.supply = 0.0;
  ask.v0 = 5.0;
  ask.threshold = Level{true, 2.0};
  EXPECT_DOUBLE_EQ(*design::threshold_fraction(ask, false), 0.6);
  // Beyond the step's ends, or at them, it is never crossed.
  for (double v : {5.0, 0.0, 6.0, -1.0}) {
    ask.threshold = Level{true, v};
    EXPECT_FALSE(design::threshold_fraction(ask, false)) << v;
  }
}

TEST(StepResponse, ADelayGivesTheTauThatReachesTheThresholdThen) {
  varno::start_runtime();
  for (bool high_pass : {false, true}) {
    design::Design d;
    d.c = 1e-6;
    d.filter = high_pass ? design::Filter::high_pass : design::Filter::low_pass;
    d.step.threshold = Level{false, 0.7};
    d.step.delay = 12.04e-3;
    const design::Result r = design::design(d);
    EXPECT_EQ(r.given, design::given_c | design::given_delay);
    // The tau found reaches 70 % at the delay.
    EXPECT_TRUE(near(crossing(0.7, r.tau, high_pass), 12.04e-3, 1e-13));
    EXPECT_TRUE(near(r.r, r.tau / 1e-6, 1e-15));
    EXPECT_TRUE(near(r.step->threshold->t, 12.04e-3, 1e-15));
  }
}

TEST(StepResponse, VOfTIsTheCircuitsOutput) {
  StepAsk ask;
  ask.supply = 3.3;
  ask.v0 = 1.0;
  ask.sweep = StepAsk::Sweep{0.0, 5e-3, 101};
  for (bool high_pass : {false, true}) {
    const StepResponse s = design::step_response(ask, high_pass, 1e-3, false);
    ASSERT_EQ(s.points.size(), 101u);
    EXPECT_EQ(s.points.front().t, 0.0);
    EXPECT_EQ(s.points.back().t, 5e-3);
    for (const design::TimePoint& p : s.points) {
      const double v = circuit(p.t, 1e-3, high_pass);
      EXPECT_NEAR(p.ratio, v, 1e-15);
      EXPECT_NEAR(p.volts, high_pass ? 2.3 * v : 1.0 + 2.3 * v, 1e-14);
    }
  }
  // Near t = 0 the charge keeps its digits (1 - e^-x for a small x).
  const StepResponse fine = design::step_response(
      StepAsk{false, {}, {}, 0, 0, {}, StepAsk::Sweep{0.0, 1e-9, 3}}, false, 1.0, false);
  EXPECT_TRUE(near(fine.points[1].ratio, -std::expm1(-0.5e-9), 1e-15));
}

TEST(Levels, PercentagesAndVoltagesAsPeopleWriteThem) {
  varno::start_runtime();
  double x = 0;
  struct Case {
    const char* text;
    bool percent;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"70%", true, true, 0.7},    {"0.1 %", true, true, 0.001}, {"99.9%", true, true, 0.999},
      {"70", true, false, 0},      {"%", true, false, 0},        {"-5%", true, false, 0},
      {"5V", false, true, 5},      {"3.3", false, true, 3.3},    {"-12V", false, true, -12},
      {"500mV", false, true, 0.5}, {"2.5 V", false, true, 2.5},  {"1kV", false, true, 1000},
      {"500m", false, false, 0},   {"V", false, false, 0},       {"5VV", false, false, 0},
      {"1e7V", false, false, 0},   {"0", false, true, 0},        {"1e-3V", false, true, 0.001},
  };
  for (const Case& c : cases) {
    const bool ok = c.percent ? design::read_percent(c.text, x) : design::read_volts(c.text, x);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_EQ(x, c.value) << c.text;
    }
  }
}

}  // namespace
