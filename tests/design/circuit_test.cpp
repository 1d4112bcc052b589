// The circuit's response (the loaded filter, buffered stages, the unbuffered ladder, the band)
// against a nodal analysis in std::complex written here, and its -3 dB frequencies against the
// closed forms where they have one.
#include "designer/core/circuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "designer/core/design.h"

namespace {

using design::Circuit;
using design::Filter;
using design::Section;
using Complex = std::complex<double>;

constexpr double k_pi = 3.141592653589793;
constexpr double k_two_pi_here = 2 * k_pi;

// The response of a run of sections by nodal analysis: node 0 is driven through the source's
// resistance (or is the input), node k the output of section k; each section is a series
// impedance from node k-1 to node k and a shunt admittance from node k to ground. The equations
// are solved by Gaussian elimination on the full matrix.
Complex run_response(const std::vector<Section>& run, double source_r, Complex load_y, double w,
                     Complex input) {
  const std::size_t n = run.size() + 1;  // nodes 0..n-1
  std::vector<std::vector<Complex>> a(n, std::vector<Complex>(n + 1, 0.0));
  // Node 0: the input through the source's resistance, or held at the input.
  if (source_r > 0) {
    a[0][0] += 1.0 / source_r;
    a[0][n] += input / source_r;
  }
  for (std::size_t k = 0; k < run.size(); ++k) {
    const Section& s = run[k];
    const Complex zc = 1.0 / Complex(0, w * s.c);
    const Complex series_y = s.kind == Filter::low_pass ? Complex(1.0 / s.r) : 1.0 / zc;
    const Complex shunt_y = s.kind == Filter::low_pass ? 1.0 / zc : Complex(1.0 / s.r);
    a[k][k] += series_y;
    a[k][k + 1] -= series_y;
    a[k + 1][k] -= series_y;
    a[k + 1][k + 1] += series_y + shunt_y;
  }
  a[n - 1][n - 1] += load_y;
  if (source_r == 0) {
    for (std::size_t j = 0; j <= n; ++j) a[0][j] = 0;
    a[0][0] = 1;
    a[0][n] = input;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t r = i + 1; r < n; ++r) {
      const Complex m = a[r][i] / a[i][i];
      for (std::size_t j = i; j <= n; ++j) a[r][j] -= m * a[i][j];
    }
  }
  std::vector<Complex> v(n);
  for (std::size_t i = n; i-- > 0;) {
    Complex sum = a[i][n];
    for (std::size_t j = i + 1; j < n; ++j) sum -= a[i][j] * v[j];
    v[i] = sum / a[i][i];
  }
  return v[n - 1];
}

Complex nodal(const Circuit& c, double f) {
  const double w = 2 * k_pi * f;
  std::vector<std::vector<Section>> runs;
  for (const Section& s : c.sections) {
    if (runs.empty() || s.buffered) runs.emplace_back();
    runs.back().push_back(s);
  }
  Complex v = 1.0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const bool last = i + 1 == runs.size();
    const Complex load = last ? Complex(c.load_r > 0 ? 1.0 / c.load_r : 0.0, w * c.load_c) : 0.0;
    v = run_response(runs[i], i == 0 ? c.source_r : 0.0, load, w, v);
  }
  return v;
}

Circuit chain(Filter kind, double r, double c, int n, bool buffered) {
  Circuit out;
  for (int i = 0; i < n; ++i) out.sections.push_back({kind, r, c, buffered && i > 0});
  return out;
}

struct CircuitCase {
  const char* name;
  Circuit circuit;
};

std::vector<CircuitCase> circuits() {
  std::vector<CircuitCase> cases;
  Circuit loaded = chain(Filter::low_pass, 10e3, 10e-9, 1, false);
  loaded.load_r = 10e3;
  cases.push_back({"Loaded", loaded});
  loaded.source_r = 1e3;
  loaded.load_c = 1e-9;
  cases.push_back({"SourceAndCapacitiveLoad", loaded});
  cases.push_back({"BufferedStages", chain(Filter::low_pass, 1e3, 1e-6, 3, true)});
  cases.push_back({"Ladder", chain(Filter::low_pass, 1e3, 1e-6, 8, false)});
  Circuit high = chain(Filter::high_pass, 4.7e3, 2.2e-7, 2, false);
  high.source_r = 600;
  high.load_r = 47e3;
  cases.push_back({"HighPassLadderLoaded", high});
  for (bool buffered : {true, false}) {
    Circuit band;
    band.sections = {{Filter::high_pass, 53e3, 1e-8, false},
                     {Filter::low_pass, 5.3e3, 1e-8, buffered}};
    band.load_r = 100e3;
    cases.push_back({buffered ? "BandBuffered" : "BandLadder", band});
  }
  return cases;
}

// The phases as angles: equal modulo a turn.
double turn_difference(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

TEST(CircuitResponse, IsTheNodalAnalysisAtEveryFrequency) {
  for (const CircuitCase& c : circuits()) {
    SCOPED_TRACE(c.name);
    for (double f = 0.1; f < 1e7; f *= 1.7) {
      const design::Point p = design::circuit_response(c.circuit, f);
      const Complex h = nodal(c.circuit, f);
      EXPECT_NEAR(p.gain_ratio, std::abs(h), 1e-12 * std::abs(h)) << f;
      EXPECT_NEAR(p.gain_db, 20 * std::log10(std::abs(h)), 1e-10) << f;
      EXPECT_NEAR(turn_difference(p.phase_deg, std::arg(h) * 180 / k_pi), 0.0, 1e-9) << f;
    }
  }
}

TEST(CircuitResponse, GroupDelayIsTheNodalPhasesSlope) {
  // -d arg H / dw = -Im(H'/H), H' by a central difference of the nodal analysis (whose phase
  // loses digits where the phase hardly moves: far in a high-pass's passband, the difference is
  // good to about 1e-7 / w).
  for (const CircuitCase& c : circuits()) {
    SCOPED_TRACE(c.name);
    for (double f = 0.1; f < 1e7; f *= 1.7) {
      const double h = f * 1e-5;
      const Complex slope =
          (nodal(c.circuit, f + h) - nodal(c.circuit, f - h)) / (2 * k_two_pi_here * h);
      const double delay = -(slope / nodal(c.circuit, f)).imag();
      EXPECT_NEAR(design::circuit_response(c.circuit, f).group_delay, delay,
                  1e-6 * std::fabs(delay) + 1e-7 / (k_two_pi_here * f))
          << f;
    }
  }
  // There the delay is exact all the same: 9.6125313239637999e-11 s at 819,346.57 Hz, from a
  // 50-digit evaluation of the same ladder's phase.
  const Circuit high = circuits()[4].circuit;
  EXPECT_NEAR(design::circuit_response(high, 819346.57258147618).group_delay,
              9.6125313239637999e-11, 1e-24);
  // One section alone: tau / (1 + (w tau)^2).
  const Circuit one = chain(Filter::low_pass, 1e3, 1e-6, 1, false);
  EXPECT_NEAR(design::circuit_response(one, 159.15494309189535).group_delay, 0.5e-3, 1e-18);
}

TEST(CircuitResponse, PhaseIsContinuousFromThePassband) {
  // Eight low-pass sections go to -720 degrees, one high-pass ladder of two to 0 from +180.
  const Circuit ladder = chain(Filter::low_pass, 1e3, 1e-6, 8, false);
  double before = 0;
  for (double f = 0.01; f < 1e8; f *= 1.1) {
    const double phase = design::circuit_response(ladder, f).phase_deg;
    EXPECT_LT(std::fabs(phase - before), 30.0) << f;
    EXPECT_LE(phase, 0.0);
    EXPECT_GE(phase, -720.0);
    before = phase;
  }
  EXPECT_NEAR(
      design::circuit_response(chain(Filter::high_pass, 1e3, 1e-6, 2, false), 1e-3).phase_deg,
      180.0, 0.01);
}

TEST(CircuitResponse, HalfPowerFrequencyIsWhereTheNodalGainIsSqrtTwoDown) {
  for (const CircuitCase& c : circuits()) {
    SCOPED_TRACE(c.name);
    const double ratio = design::passband_ratio(c.circuit);
    const std::vector<std::pair<double, bool>> searches =
        design::is_band(c.circuit)
            ? std::vector<std::pair<double, bool>>{{design::centre_frequency(c.circuit), false},
                                                   {design::centre_frequency(c.circuit), true}}
            : std::vector<std::pair<double, bool>>{
                  {design::centre_frequency(c.circuit),
                   c.circuit.sections.front().kind == Filter::low_pass}};
    for (const auto& [from, falling] : searches) {
      const double f = design::half_power_frequency(c.circuit, ratio, from, falling);
      ASSERT_GT(f, 0);
      EXPECT_NEAR(std::norm(nodal(c.circuit, f)), ratio * ratio / 2, 1e-13 * ratio * ratio);
      // A band's corners lie each on its side of the centre.
      if (design::is_band(c.circuit)) {
        EXPECT_EQ(falling, f > from);
      }
    }
  }
}

TEST(CircuitResponse, PassbandGainIsTheResistiveDivider) {
  Circuit c = chain(Filter::low_pass, 10e3, 10e-9, 2, false);
  c.source_r = 1e3;
  c.load_r = 10e3;
  c.load_c = 1e-9;
  EXPECT_DOUBLE_EQ(design::passband_ratio(c), 10e3 / 31e3);
  Circuit h = chain(Filter::high_pass, 10e3, 10e-9, 1, false);
  h.source_r = 1e3;
  h.load_r = 10e3;
  EXPECT_DOUBLE_EQ(design::passband_ratio(h), 5e3 / 6e3);
}

TEST(CircuitResponse, CornersOfTheClosedForms) {
  // n buffered stages: fc sqrt(2^(1/n) - 1). Two unbuffered equal sections: 1/(1 + 3 s tau +
  // s^2 tau^2), whose x = w tau solves x^4 + 7 x^2 - 1 = 0. One section into a load R: the
  // parallel R's corner.
  const double r = 1e3, c = 1e-6, fc = 1 / (2 * k_pi * r * c);
  for (int n = 1; n <= 8; ++n) {
    const Circuit stages = chain(Filter::low_pass, r, c, n, true);
    EXPECT_NEAR(design::half_power_frequency(stages, 1.0, fc, true),
                fc * std::sqrt(std::pow(2.0, 1.0 / n) - 1), 1e-12 * fc);
    const Circuit high = chain(Filter::high_pass, r, c, n, true);
    EXPECT_NEAR(design::half_power_frequency(high, 1.0, fc, false),
                fc / std::sqrt(std::pow(2.0, 1.0 / n) - 1),
                1e-12 * fc / std::sqrt(std::pow(2.0, 1.0 / n) - 1));
  }
  const double x = std::sqrt((-7 + std::sqrt(53.0)) / 2);
  EXPECT_NEAR(design::half_power_frequency(chain(Filter::low_pass, r, c, 2, false), 1.0, fc, true),
              x * fc, 1e-12 * fc);
  Circuit loaded = chain(Filter::low_pass, 10e3, 10e-9, 1, false);
  loaded.load_r = 10e3;
  EXPECT_NEAR(design::half_power_frequency(loaded, 0.5, 1e3, true), 1 / (2 * k_pi * 5e3 * 10e-9),
              1e-9);
}

}  // namespace
