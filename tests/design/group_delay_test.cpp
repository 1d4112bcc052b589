// The group delay against the phase it comes from: -d(phase)/d(omega) by a central difference of
// the core's own phase (design::response), which shares no step with the closed form.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
