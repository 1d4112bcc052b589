/*
 * Computes the times and the curve of a first-order step, low-pass or high-pass, from its time
 * constant. step_response fills the fixed levels, then the threshold and settling times if asked
 * for, then the sampled points. tau_for_delay runs the threshold relation backwards, to find the
 * tau that a delay calls for. Both rely on threshold_fraction, which first reduces a threshold in
 * volts to a fraction of the step.
 */
#include "designer/core/time_domain.h"

#include <cmath>

#include "designer/core/math.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_step_response{"DESIGN.STEP.RESPONSE", 4};

// ln 9, the 10-90 % rise in time constants.
constexpr double k_ln9 = 2.1972245773362196;

std::vector<TimePoint> points_over(const StepAsk& ask, bool high_pass, double tau, double from,
                                   double to, int count) {
  std::vector<TimePoint> points;
  points.reserve(static_cast<std::size_t>(count));
  const double supply = ask.supply.value_or(1.0);
  const double v0 = ask.supply ? ask.v0 : 0.0;
  // A count of 1 yields just `to`, so the division by count - 1 = 0 is not reached.
  for (int i = 0; i < count; ++i) {
    // The ends exact; between them from + (to - from) i / (count - 1).
    const double t = i == count - 1 ? to : from + (to - from) * i / (count - 1);
    TimePoint p;
    p.t = t;
    p.ratio = step_ratio(t, tau, high_pass);
    p.volts = high_pass ? (supply - v0) * p.ratio : v0 + (supply - v0) * p.ratio;
    if (!ask.supply) p.volts = p.ratio;
    points.push_back(p);
  }
  return points;
}

}  // namespace

// log1p keeps its accuracy for a small p, where forming 1 - p would round digits away.
double time_factor(double p, bool high_pass) {
  return high_pass ? -design_math::log(p) : -design_math::log1p(-p);
}

double step_ratio(double t, double tau, bool high_pass) {
  const double x = -t / tau;
  return high_pass ? design_math::exp(x) : -design_math::expm1(x);
}

std::optional<double> threshold_fraction(const StepAsk& ask, bool high_pass) {
  if (!ask.threshold) return std::nullopt;
  double p = ask.threshold->value;
  if (ask.threshold->volts) {
    if (!ask.supply) return std::nullopt;
    // From 1 V to 5 V, a 3 V threshold is (3 - 1) / 4 = 0.5 for the low-pass but 3 / 4 = 0.75 for
    // the high-pass, whose output starts at the span and decays to 0.
    const double span = *ask.supply - ask.v0;
    if (span == 0) return std::nullopt;
    p = high_pass ? ask.threshold->value / span : (ask.threshold->value - ask.v0) / span;
  }
  // The negated form refuses a NaN too.
  if (!(p > 0 && p < 1)) return std::nullopt;
  return p;
}

// With p = 0.5 the factor is ln 2 = 0.693, so a delay of 1 ms needs a tau of about 1.443 ms.
double tau_for_delay(const StepAsk& ask, bool high_pass) {
  return ask.delay / time_factor(*threshold_fraction(ask, high_pass), high_pass);
}

StepResponse step_response(const StepAsk& ask, bool high_pass, double tau, bool plot) {
  Frame frame(k_step_response);
  StepResponse s;
  s.ask = ask;
  s.high_pass = high_pass;
  s.tau = tau;
  s.rise = tau * k_ln9;
  // Each level's time is tau ln(1/q), q the part of the step still to go (the low-pass) or left
  // (the high-pass): q exact as written, so 90 % takes tau ln 10 to the last bit. 63.2 % (36.8 %
  // of the decay) is tau itself: q = 1/e.
  constexpr double k_one_over_e = 0.36787944117144233;
  struct Row {
    double low_level, high_level, q;
  };
  constexpr Row k_rows[] = {{0.5, 0.5, 0.5},
                            {0.6321205588285577, k_one_over_e, k_one_over_e},
                            {0.9, 0.1, 0.1},
                            {0.99, 0.01, 0.01},
                            {0.999, 0.001, 0.001}};
  // The exact comparison works because the row holds this very constant; that level takes tau
  // itself, free of the logarithm's rounding.
  for (const Row& row : k_rows)
    s.levels.push_back({high_pass ? row.high_level : row.low_level,
                        row.q == k_one_over_e ? tau : tau * -design_math::log(row.q)});
  if (const std::optional<double> p = threshold_fraction(ask, high_pass))
    s.threshold = LevelTime{*p, tau * time_factor(*p, high_pass)};
  if (ask.settle) s.settle = LevelTime{*ask.settle, tau * -design_math::log(*ask.settle)};
  // A sweep wins over the table's default span; with neither, `points` stays empty.
  if (ask.sweep)
    s.points = points_over(ask, high_pass, tau, ask.sweep->from, ask.sweep->to, ask.sweep->points);
  else if (ask.table)
    s.points = points_over(ask, high_pass, tau, 0.0, k_step_sweep_taus * tau, k_step_sweep_points);
  if (plot)
    s.plot = points_over(ask, high_pass, tau, 0.0, k_step_sweep_taus * tau, k_step_sweep_points);
  return s;
}

}  // namespace design
