// The step response of a first-order RC filter: the times it takes to reach given levels, the
// time a given level asks for (--delay), and v(t) over a span of time.
//
// A step from v0 to the supply (or from 0 to 1, the step's fraction) at t = 0:
//   low-pass:   v(t) = v0 + (V - v0) (1 - e^(-t/tau)); a fraction p is reached at tau ln(1/(1 - p))
//   high-pass:  v(t) = (V - v0) e^(-t/tau), the output's decay; it falls to p at tau ln(1/p)
// Both settle within a band b of their final value at tau ln(1/b). The 10-90 % rise (or the
// 90-10 % fall) takes tau ln 9.
//
// Every logarithm and exponential comes from design_math, so the times and v(t) are the same bits
// on every target. Nothing here holds state; every value is in SI units.
#pragma once

#include <optional>
#include <vector>

namespace design {

// A level of the step: a fraction of the step (70 % is 0.7) or, with a supply, a voltage.
struct Level {
  bool volts = false;
  double value = 0;
};

// What the command asks of the time domain (Design::step).
struct StepAsk {
  bool table = false;              // --step: the levels' times
  std::optional<Level> threshold;  // --threshold
  std::optional<double> supply;    // --supply, volts
  double v0 = 0;                   // --v0, volts (with a supply)
  double delay = 0;                // --delay, seconds; 0 when not given
  std::optional<double> settle;    // --settle, the band as a fraction
  // --time-sweep: `points` times from `from` to `to`, evenly spaced; without it, --step --csv and
  // the plot take 0 to 7 tau in 71 points.
  struct Sweep {
    double from = 0;
    double to = 0;
    int points = 50;
  };
  std::optional<Sweep> sweep;
  // Whether the Result gets a step response at all.
  bool asked() const { return table || threshold || settle || sweep || delay > 0; }
};

constexpr int k_step_sweep_points = 71;
constexpr double k_step_sweep_taus = 7.0;

// One time of the step response: the level as a fraction of the step (for the high-pass, the
// fraction the output has fallen to) and the time it is reached.
struct LevelTime {
  double level = 0;
  double t = 0;
};

struct TimePoint {
  double t = 0;
  double ratio = 0;  // v(t) as a fraction of the step
  double volts = 0;  // v(t) in volts, with a supply (else equal to ratio)
};

struct StepResponse {
  StepAsk ask;  // what was asked, for the front ends (the supply, the threshold as given)
  bool high_pass = false;
  double tau = 0;
  double rise = 0;  // 10-90 % (the high-pass: 90-10 % fall), tau ln 9
  std::vector<LevelTime>
      levels;  // 50 %, 63.2 %, 90 %, 99 %, 99.9 % (high-pass 50 %, 36.8 %, 10 %, 1 %, 0.1 %)
  std::optional<LevelTime> threshold;
  std::optional<LevelTime> settle;  // level: the band
  std::vector<TimePoint> points;    // v(t) over the sweep (given, or 0 to 7 tau with --step)
  std::vector<TimePoint> plot;      // v(t) over 0 to 7 tau, when the plot is drawn
};

// The fraction of the step that a threshold stands for (in the high-pass, the fraction the output
// falls to), or nothing when the output never reaches it (at or beyond the step's ends).
std::optional<double> threshold_fraction(const StepAsk& ask, bool high_pass);

// The factor t / tau of a fraction p in 0 < p < 1: ln(1/(1 - p)) for the low-pass, ln(1/p) for the
// high-pass.
double time_factor(double p, bool high_pass);

// The time constant that reaches the threshold at the delay (ask.delay > 0, the threshold reached).
double tau_for_delay(const StepAsk& ask, bool high_pass);

// v(t) as a fraction of the step.
double step_ratio(double t, double tau, bool high_pass);

// The step response of a filter of time constant tau.
StepResponse step_response(const StepAsk& ask, bool high_pass, double tau, bool plot);

}  // namespace design
