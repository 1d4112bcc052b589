#include "runtime/forms/internal/powers_of_ten.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varno;

namespace {

// The real formatter scales by these constants where it once called pow; they must be pow's
// results bit for bit, and pow must give 0 and infinity just outside their range.
TEST(PowersOfTen, TheTableIsWhatPowComputes) {
#if defined(_WIN32)
  // The table holds glibc's values; MinGW-w64's pow is off from them by up to tens of units in
  // the last place (10^-30 by 17), which is why the forms do not call it.
  GTEST_SKIP() << "MinGW-w64's pow is not the pow the table was made with";
#elif defined(__EMSCRIPTEN__)
  // So is musl's, the C library of the WebAssembly build (10^126 is a unit above glibc's).
  GTEST_SKIP() << "musl's pow is not the pow the table was made with";
#endif
  for (int e = forms::k_power_low; e <= forms::k_power_high; ++e) {
    volatile double exponent = e;  // computed by the library at run time, not by the compiler
    double expected = std::pow(10.0, exponent);
    EXPECT_EQ(forms::k_powers_of_ten[static_cast<std::size_t>(e - forms::k_power_low)], expected)
        << "10^" << e;
  }
  volatile double below = forms::k_power_low - 1, above = forms::k_power_high + 1;
  EXPECT_EQ(std::pow(10.0, below), 0.0);
  EXPECT_TRUE(std::isinf(std::pow(10.0, above)));
}

}  // namespace
