// The requirements' formulas against independent computations: the losses and bounds by
// std::pow and std::log10, the PWM's steady ripple by integrating the RC's equation numerically
// over many periods, and the worst case by every corner of the tolerances.
#include "designer/core/requirements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "designer/core/design.h"
#include "runtime/process/process.h"
#include "tests/support/class_tables.h"

namespace {

using design::LossAt;
using design::Pwm;
using design::RequirementAsk;

::testing::AssertionResult near(double a, double b, double relative) {
  if (std::fabs(a - b) <= relative * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " is not " << b;
}

double loss(bool high_pass, double fc, double f) {
  const double x = high_pass ? fc / f : f / fc;
  return 10 * std::log10(1 + x * x);
}

TEST(Requirements, TheBoundsAreTheFcsOfTheLossesAsked) {
  for (bool high_pass : {false, true}) {
    RequirementAsk ask;
    ask.attenuation = LossAt{40, 10e3};
    ask.passband = LossAt{1, 1e3};
    const design::RequirementResult s = design::requirements_bounds(ask, high_pass);
    const double attenuation_fc =
        high_pass ? 10e3 * std::sqrt(std::pow(10.0, 4.0) - 1) : 10e3 / std::sqrt(9999.0);
    const double passband_fc = high_pass ? 1e3 * std::sqrt(std::pow(10.0, 0.1) - 1)
                                         : 1e3 / std::sqrt(std::pow(10.0, 0.1) - 1);
    EXPECT_TRUE(near(high_pass ? s.fc_at_least : s.fc_at_most, attenuation_fc, 1e-14));
    EXPECT_TRUE(near(high_pass ? s.fc_at_most : s.fc_at_least, passband_fc, 1e-14));
    // At its bound, each loss is the one asked.
    EXPECT_TRUE(near(loss(high_pass, attenuation_fc, 10e3), 40, 1e-13));
    EXPECT_TRUE(near(design::loss_db(high_pass, passband_fc, 1e3), 1, 1e-13));
    // One decade between them cannot hold 39 dB of a first-order filter's slope.
    EXPECT_FALSE(s.feasible);
    EXPECT_EQ(s.fc_chosen, high_pass ? s.fc_at_least : s.fc_at_most);
    EXPECT_EQ(s.chosen_from, "attenuation");
  }
  RequirementAsk passband_only;
  passband_only.passband = LossAt{3, 100};
  const design::RequirementResult s = design::requirements_bounds(passband_only, false);
  EXPECT_TRUE(s.feasible);
  EXPECT_EQ(s.fc_chosen, s.fc_at_least);
  EXPECT_EQ(s.chosen_from, "passband");
}

// The RC low-pass under the PWM, integrated by fourth-order Runge-Kutta from the PWM's mean until
// it has settled: its swing over the last period.
double simulated_ripple(const Pwm& pwm, double tau) {
  const int steps = 400;
  const double period = 1 / pwm.f;
  const int high_steps = static_cast<int>(std::lround(pwm.duty * steps));
  const double dt = period / steps;
  double v = pwm.volts * pwm.duty;
  const int periods = static_cast<int>(std::ceil(30 * tau / period)) + 2;
  double low = 0, high = 0;
  for (int k = 0; k < periods; ++k) {
    low = v, high = v;
    for (int i = 0; i < steps; ++i) {
      const double u = i < high_steps ? pwm.volts : 0.0;
      auto slope = [&](double x) { return (u - x) / tau; };
      const double k1 = slope(v), k2 = slope(v + dt / 2 * k1), k3 = slope(v + dt / 2 * k2),
                   k4 = slope(v + dt * k3);
      v += dt / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  return high - low;
}

TEST(Requirements, ThePwmRippleIsTheSteadyStateOfTheCircuit) {
  // 10 kohm and 680 nF at 20 kHz, 5 V, 50 %: 9.19 mV.
  EXPECT_NEAR(design::pwm_ripple(Pwm{20e3, 5, 0.5}, 10e3 * 680e-9), 9.191e-3, 0.0005e-3);
  for (const Pwm& pwm : {Pwm{20e3, 5, 0.5}, Pwm{1e3, 3.3, 0.1}, Pwm{50e3, 12, 0.8}})
    for (double periods_per_tau : {0.5, 3.0, 40.0}) {
      const double tau = periods_per_tau / pwm.f;
      double vmin = 0, vmax = 0;
      const double ripple = design::pwm_ripple(pwm, tau, &vmin, &vmax);
      EXPECT_TRUE(near(ripple, simulated_ripple(pwm, tau), 1e-6)) << pwm.f << " " << tau;
      EXPECT_TRUE(near(vmax - vmin, ripple, 1e-12));
      // The steady state's mean is the PWM's: V D.
      EXPECT_GT(vmax, pwm.volts * pwm.duty);
      EXPECT_LT(vmin, pwm.volts * pwm.duty);
    }
}

TEST(Requirements, TheRipplesTauIsTheLeastThatMeetsIt) {
  const Pwm pwm{20e3, 5, 0.5};
  for (double ripple : {1e-3, 10e-3, 1.0, 4.9}) {
    const double tau = design::tau_for_ripple(pwm, ripple);
    EXPECT_LE(design::pwm_ripple(pwm, tau), ripple);
    EXPECT_GT(design::pwm_ripple(pwm, std::nextafter(tau, 0.0)), ripple * (1 - 1e-15));
    // At 50 % duty the ripple is V tanh(T / (4 tau)).
    EXPECT_TRUE(near(tau, 1 / (4 * pwm.f * std::atanh(ripple / pwm.volts)), 1e-12));
  }
}

TEST(Requirements, TheChecksTakeTheWorstCornerOfTheTolerances) {
  varno::start_runtime();
  for (bool high_pass : {false, true}) {
    design::Design d;
    d.filter = high_pass ? design::Filter::high_pass : design::Filter::low_pass;
    d.r = 10e3;
    d.c = 15e-9;
    d.r_tolerance = 0.01;
    d.c_tolerance = 0.05;
    d.requirements.attenuation = LossAt{20, high_pass ? 100.0 : 10e3};
    d.requirements.passband = LossAt{3, high_pass ? 10e3 : 100.0};
    const design::Result r = design::design(d);
    ASSERT_TRUE(r.requirements);
    ASSERT_EQ(r.requirements->checks.size(), 2u);
    double least_attenuation = 1e9, most_passband_loss = 0;
    for (double rf : {0.99, 1.01})
      for (double cf : {0.95, 1.05}) {
        const double fc = 1 / (2 * 3.141592653589793 * 10e3 * rf * 15e-9 * cf);
        least_attenuation = std::min(least_attenuation, loss(high_pass, fc, d.requirements.attenuation->f));
        most_passband_loss = std::max(most_passband_loss, loss(high_pass, fc, d.requirements.passband->f));
      }
    EXPECT_TRUE(near(r.requirements->checks[0].worst, least_attenuation, 1e-12));
    EXPECT_EQ(r.requirements->checks[0].met, least_attenuation >= 20);
    EXPECT_TRUE(near(r.requirements->checks[1].worst, most_passband_loss, 1e-12));
    EXPECT_EQ(r.requirements->checks[1].met, most_passband_loss <= 3);
  }
}

}  // namespace
