// The group delay against the phase it comes from: -d(phase)/d(omega) by a central difference of
// the core's own phase (design::response), which shares no step with the closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "designer/core/circuit.h"
#include "designer/core/design.h"
#include "tests/support/class_tables.h"

namespace {

constexpr double k_pi = 3.141592653589793;

TEST(GroupDelay, IsTheSlopeOfThePhase) {
  for (design::Filter filter : {design::Filter::low_pass, design::Filter::high_pass})
    for (double fc : {1e-3, 338.6, 1e6})
      for (double ratio : {1e-3, 0.1, 0.5, 1.0, 2.0, 10.0, 1e3}) {
        const double f = fc * ratio;
        const double h = f * 1e-5;
        const double slope = (design::response(filter, fc, f + h).phase_deg -
                              design::response(filter, fc, f - h).phase_deg) /
                             (2 * h);  // degrees per hertz
        const double delay = -slope * (k_pi / 180) / (2 * k_pi);
        const design::Point p = design::response(filter, fc, f);
        EXPECT_NEAR(p.group_delay, delay, 1e-8 * delay + 1e-20) << fc << " " << ratio;
        // At fc it is half the time constant.
        if (ratio == 1.0) {
          EXPECT_NEAR(p.group_delay, 0.5 / (2 * k_pi * fc), 1e-15 / fc);
        }
      }
}

// The circuit's group delay (sources, loads, ladders, buffered stages, bands) against the slope of
// its own phase, and a single unloaded section against the filter's.
TEST(GroupDelay, OfACircuitIsTheSlopeOfItsPhase) {
  using design::Circuit;
  using design::Filter;
  using design::Section;
  const Section low{Filter::low_pass, 1e3, 1e-6, false};
  const Section high{Filter::high_pass, 10e3, 100e-9, false};
  Section low_buffered = low;
  low_buffered.buffered = true;
  Section low_fast{Filter::low_pass, 100, 10e-9, true};
  const Circuit circuits[] = {
      {0, {low}, 0, 0},
      {0, {high}, 0, 0},
      {1e3, {low}, 10e3, 0},
      {0, {high}, 10e3, 1e-9},
      {0, {low, low, low}, 0, 0},
      {0, {low, low_buffered}, 0, 0},
      {50, {high, low_fast}, 1e3, 0},
      {0, {high, Section{Filter::low_pass, 100, 10e-9, false}}, 0, 0},
  };
  for (const Circuit& c : circuits)
    for (double f : {1.0, 15.0, 159.0, 1e3, 1e4, 1e5}) {
      const double h = f * 1e-5;
      const double slope = (design::circuit_response(c, f + h).phase_deg -
                            design::circuit_response(c, f - h).phase_deg) /
                           (2 * h);
      const double delay = -slope / 360;  // d(phase)/d(omega), the phase in turns per hertz
      const double got = design::circuit_response(c, f).group_delay;
      EXPECT_NEAR(got, delay, 1e-7 * std::fabs(delay) + 1e-15) << c.sections.size() << " " << f;
    }
  const double fc = 1 / (2 * k_pi * 1e3 * 1e-6);
  EXPECT_NEAR(design::circuit_response(circuits[0], 300).group_delay,
              design::response(Filter::low_pass, fc, 300).group_delay, 1e-18);
}

}  // namespace
