#include "designer/core/design.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "designer/core/circuit.h"
#include "designer/core/math.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/process/process.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_design{"DESIGN", 2};
const Procedure k_best_pairs{"DESIGN.BEST.PAIRS", 8};

using design_math::k_two_pi;

// The part chosen of two candidates: the one whose fc is nearer; below on a tie.
bool above_is_nearer(const PartChoice& p) {
  if (!p.above) return false;
  if (!p.below) return true;
  return std::fabs(p.above->error) < std::fabs(p.below->error);
}

Candidate candidate(double value, double fc_of_value, double fc) {
  return {value, fc_of_value, fc_of_value / fc - 1.0};
}

// The nearest standard values of a computed R (the other part given as `other`) or C, the one
// chosen as `round` asks: the lower value gives the higher fc.
PartChoice choose_part(char part, Series series, double computed, double other, double fc,
                       Round round) {
  PartChoice p;
  p.part = part;
  p.series = series;
  const Neighbours n = neighbours_of(series, computed);
  if (n.below) p.below = candidate(*n.below, corner_frequency(*n.below, other), fc);
  if (n.above) p.above = candidate(*n.above, corner_frequency(*n.above, other), fc);
  p.chose_above = above_is_nearer(p);
  // Up: the fc at least the target's, of the lower value; down: of the higher. A side that the
  // series lacks leaves the other.
  if (round == Round::up && p.below) p.chose_above = false;
  if (round == Round::down && p.above) p.chose_above = true;
  return p;
}

std::vector<Point> responses(Filter filter, double fc, const std::vector<double>& frequencies) {
  std::vector<Point> points;
  points.reserve(frequencies.size());
  for (double f : frequencies) points.push_back(response(filter, fc, f));
  return points;
}

// `points` frequencies from `from` to `to`, evenly spaced on a log scale, each kept to 12
// significant digits (10..100k:5 gives 10, 100, 1000, ... rather than 100.00000000000004); the
// ends exact.
std::vector<double> sweep_frequencies(const Design::Sweep& s) {
  constexpr int k_sweep_digits = 12;
  std::vector<double> f(static_cast<std::size_t>(s.points));
  const double log_from = design_math::log(s.from);
  const double step = (design_math::log(s.to) - log_from) / (s.points - 1);
  for (int i = 0; i < s.points; ++i)
    f[i] = design_numbers::with_significant_digits(design_math::exp(log_from + step * i),
                                                   k_sweep_digits);
  f.front() = s.from;
  f.back() = s.to;
  return f;
}

std::vector<double> plot_frequencies(double fc) {
  const int half = k_plot_points_per_decade * k_plot_decades_each_side;
  std::vector<double> f;
  f.reserve(2 * half + 1);
  for (int k = -half; k <= half; ++k)
    f.push_back(
        k == 0 ? fc : fc * design_math::exp10(static_cast<double>(k) / k_plot_points_per_decade));
  return f;
}

// The pairs of one capacitor, its resistors in the order of their error's size: the errors fall
// as R rises (fc falls), so the resistors whose fc is at or above the design's come first in R,
// and the pairs of either side grow apart from fc step by step outward from the split.
class PairStream {
 public:
  PairStream(const std::vector<Part>& resistors, const Part& c, double fc)
      : resistors_(resistors), c_(c), fc_(fc) {
    // The first resistor whose fc lies below the design's.
    std::size_t low = 0, high = resistors.size();
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      if (pair_for(resistors[middle], c, fc).error >= 0)
        low = middle + 1;
      else
        high = middle;
    }
    below_ = low;  // resistors [0, low) give fc at or above: walked downward from low - 1
    above_ = low;  // resistors [low, n) give fc below: walked upward
  }
  bool empty() const { return below_ == 0 && above_ == resistors_.size(); }
  // The next pair, the nearest not yet taken.
  Pair peek() const {
    if (below_ == 0) return pair_for(resistors_[above_], c_, fc_);
    const Pair down = pair_for(resistors_[below_ - 1], c_, fc_);
    if (above_ == resistors_.size()) return down;
    const Pair up = pair_for(resistors_[above_], c_, fc_);
    return ranks_before(up, down) ? up : down;
  }
  void pop() {
    const Pair next = peek();
    if (below_ > 0 && resistors_[below_ - 1].value == next.r)
      --below_;
    else
      ++above_;
  }

 private:
  const std::vector<Part>& resistors_;
  Part c_;
  double fc_;
  std::size_t below_;
  std::size_t above_;
};

// The circuit of `sections` with the design's source and load, and its response.
CircuitResult circuit_result(const Design& d, const std::vector<Section>& sections) {
  CircuitResult out;
  Circuit& c = out.circuit;
  c.source_r = d.source_r;
  c.load_r = d.load_r;
  c.load_c = d.load_c;
  c.sections = sections;
  out.passband_ratio = passband_ratio(c);
  out.passband_db = 20.0 * design_math::log10(out.passband_ratio);
  if (is_band(c)) {
    out.centre = centre_frequency(c);
    out.fc_low = half_power_frequency(c, out.passband_ratio, out.centre, false);
    out.fc_high = half_power_frequency(c, out.passband_ratio, out.centre, true);
  } else {
    out.fc = half_power_frequency(c, out.passband_ratio, centre_frequency(c),
                                  c.sections.front().kind == Filter::low_pass);
  }
  for (double f : d.at) out.at.push_back(circuit_response(c, f));
  if (d.sweep)
    for (double f : sweep_frequencies(*d.sweep)) out.sweep.push_back(circuit_response(c, f));
  return out;
}

Result design_one(const Design& d);

}  // namespace

double corner_frequency(double r, double c) {
  return 1.0 / (k_two_pi * r * c);
}

Point response(Filter filter, double fc, double f) {
  const double x = f / fc;
  Point p;
  p.f = f;
  // |H| and 20 log10 |H| from the smaller of x and 1/x, so that neither overflows nor loses the
  // digits of a gain near 0 dB.
  const bool low_pass = filter == Filter::low_pass;
  const bool passband = low_pass ? x <= 1.0 : x >= 1.0;
  const double u = passband ? (low_pass ? x : 1.0 / x) : (low_pass ? 1.0 / x : x);
  // u <= 1 in the passband; in the stopband u = 1 / (distance in f/fc), H = u / sqrt(1 + u^2).
  const double root = std::sqrt(1.0 + u * u);
  const double tail = -10.0 * (design_math::log1p(u * u) / design_math::k_ln10);
  if (passband) {
    p.gain_ratio = 1.0 / root;
    p.gain_db = tail;
  } else {
    p.gain_ratio = u / root;
    p.gain_db = 20.0 * design_math::log10(u) + tail;
  }
  // Low-pass: -atan(f/fc); high-pass: 90 deg - atan(f/fc) = atan(fc/f).
  p.phase_deg = low_pass ? -design_math::atan(x) * design_math::k_degrees_per_radian
                         : design_math::atan(1.0 / x) * design_math::k_degrees_per_radian;
  // The high-pass's phase is the low-pass's plus 90 degrees: the same slope, the same delay.
  p.group_delay = 1.0 / (k_two_pi * fc * (1.0 + x * x));
  return p;
}

Pair pair_for(const Part& r, const Part& c, double fc) {
  const double f = 1.0 / (k_two_pi * product_of(r, c));
  Pair p;
  p.r = r.value;
  p.c = c.value;
  p.fc = f;
  p.error = f / fc - 1.0;
  p.r_mantissa = r.mantissa;
  p.c_mantissa = c.mantissa;
  return p;
}

bool ranks_before(const Pair& a, const Pair& b) {
  const double ea = std::fabs(a.error), eb = std::fabs(b.error);
  if (ea != eb) return ea < eb;
  if (a.r != b.r) return a.r < b.r;
  return a.c < b.c;
}

void visit_pairs(double fc, Series r_series, Range r_range, Series c_series, Range c_range,
                 const std::function<bool(const Pair&)>& take) {
  Frame frame(k_best_pairs);
  const std::vector<Part> resistors = parts_between(r_series, r_range.low, r_range.high);
  const std::vector<Part> capacitors = parts_between(c_series, c_range.low, c_range.high);
  if (resistors.empty()) return;
  // One stream per capacitor; the heap holds each stream's next pair, the nearest on top.
  std::vector<PairStream> streams;
  streams.reserve(capacitors.size());
  for (const Part& c : capacitors) streams.emplace_back(resistors, c, fc);
  auto later = [&](std::size_t a, std::size_t b) {
    return ranks_before(streams[b].peek(), streams[a].peek());
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  for (std::size_t i = 0; i < streams.size(); ++i) heap.push(i);
  while (!heap.empty()) {
    const std::size_t i = heap.top();
    heap.pop();
    if (!take(streams[i].peek())) return;
    streams[i].pop();
    if (!streams[i].empty()) heap.push(i);
  }
}

std::vector<Pair> best_pairs(double fc, Series r_series, Range r_range, Series c_series,
                             Range c_range, int count) {
  std::vector<Pair> best;
  if (count <= 0) return best;
  visit_pairs(fc, r_series, r_range, c_series, c_range, [&](const Pair& p) {
    best.push_back(p);
    return static_cast<int>(best.size()) < count;
  });
  return best;
}

namespace {

// Returns what is asked once its indirect forms are read: a delay to a threshold gives tau, as
// --tau would, and requirements gives fc when nothing else does. `requirements` gets the requirements'
// bounds, and `fc_from_requirements` says whether its choice became fc.
Design what_is_asked(const Design& asked, std::optional<RequirementResult>& requirements, bool& fc_from_requirements) {
  Design d = asked;
  const bool high_pass = d.filter == Filter::high_pass;
  if (d.step.delay > 0) d.tau = tau_for_delay(d.step, high_pass);
  if (d.requirements.asked()) {
    requirements = requirements_bounds(d.requirements, high_pass);
    const bool has_fc = d.fc > 0 || d.tau > 0 || (d.r > 0 && d.c > 0);
    if (has_fc || requirements->fc_chosen == 0) {
      requirements->fc_chosen = 0;
      requirements->chosen_from.clear();
    } else {
      d.fc = requirements->fc_chosen;
      fc_from_requirements = true;
    }
  }
  return d;
}

// The corner follows from what is given: R and C, one of them with fc or tau, or fc or tau alone.
void solve_corner(Result& r, const Design& d) {
  switch (r.given) {
    case given_r | given_c:
      r.r = d.r;
      r.c = d.c;
      r.tau = d.r * d.c;
      r.fc = corner_frequency(d.r, d.c);
      r.omega = 1.0 / r.tau;
      break;
    case given_r | given_fc:
    case given_c | given_fc:
      r.fc = d.fc;
      r.tau = 1.0 / (k_two_pi * d.fc);
      r.omega = k_two_pi * d.fc;
      r.r = d.r > 0 ? d.r : 1.0 / (k_two_pi * d.c * d.fc);
      r.c = d.c > 0 ? d.c : 1.0 / (k_two_pi * d.r * d.fc);
      break;
    case given_r | given_tau:
    case given_c | given_tau:
      r.tau = d.tau;
      r.fc = 1.0 / (k_two_pi * d.tau);
      r.omega = 1.0 / d.tau;
      r.r = d.r > 0 ? d.r : d.tau / d.c;
      r.c = d.c > 0 ? d.c : d.tau / d.r;
      break;
    case given_fc:
    case given_tau:
      r.fc = d.fc > 0 ? d.fc : 1.0 / (k_two_pi * d.tau);
      r.tau = d.tau > 0 ? d.tau : 1.0 / (k_two_pi * d.fc);
      r.omega = d.tau > 0 ? 1.0 / d.tau : k_two_pi * d.fc;
      break;
    default:
      break;  // the option reader accepts no other combination
  }
}

// The build comes from a pair search when only the corner is given, else from the standard part
// nearest to the computed R or C when a series is asked.
void choose_build(Result& r, const Design& d) {
  const Series computed_c_series = d.c_series != Series::none ? d.c_series : d.r_series;
  if (r.given == given_fc || r.given == given_tau) {
    Result::PairSearch search;
    search.r_series = d.r_series != Series::none ? d.r_series : Series::e24;
    search.c_series = d.c_series != Series::none ? d.c_series : Series::e6;
    search.r_range = d.r_range;
    search.c_range = d.c_range;
    search.best = distinct_pairs(r.fc, search.r_series, search.r_range, search.c_series,
                                 search.c_range, d.pairs, d.part);
    search.round = d.part.round;
    search.pick = d.part.pick;
    // The pair picked is the first without --pick; there is none when the search found fewer.
    const std::size_t picked = d.part.pick > 0 ? static_cast<std::size_t>(d.part.pick - 1) : 0;
    if (picked < search.best.size()) {
      const Pair& p = search.best[picked];
      r.build = Build{true, p.r, p.c, p.fc};
    }
    r.pairs = std::move(search);
  } else if (r.r > 0 && r.c > 0) {
    const bool r_computed = (r.given & given_r) == 0;
    const bool c_computed = (r.given & given_c) == 0;
    if (r_computed && d.r_series != Series::none)
      r.part = choose_part('R', d.r_series, r.r, r.c, r.fc, d.part.round);
    else if (c_computed && computed_c_series != Series::none)
      r.part = choose_part('C', computed_c_series, r.c, r.r, r.fc, d.part.round);
    Build b{false, r.r, r.c, r.fc};
    if (r.part && (r.part->below || r.part->above)) {
      const Candidate& chosen = r.part->chose_above ? *r.part->above : *r.part->below;
      b.standard = true;
      (r.part->part == 'R' ? b.r : b.c) = chosen.value;
      b.fc = chosen.fc;
    }
    r.build = b;
  }
}

// The parts' tolerances spread the build's fc between its worst cases.
void add_tolerance(Result& r, const Design& d) {
  if (!r.build || !(d.r_tolerance || d.c_tolerance)) return;
  ToleranceRange t;
  t.r_tolerance = d.r_tolerance.value_or(0.0);
  t.c_tolerance = d.c_tolerance.value_or(0.0);
  t.fc_low =
      corner_frequency(r.build->r * (1.0 + t.r_tolerance), r.build->c * (1.0 + t.c_tolerance));
  t.fc_high =
      corner_frequency(r.build->r * (1.0 - t.r_tolerance), r.build->c * (1.0 - t.c_tolerance));
  r.tolerance = t;
}

// The responses come at the asked frequencies, over the sweep and over the plot, each also for
// the standard parts when the build has them.
void add_responses(Result& r, const Design& d) {
  const bool parts_curve = r.build && r.build->standard;
  r.at = responses(d.filter, r.fc, d.at);
  if (parts_curve) r.at_parts = responses(d.filter, r.build->fc, d.at);
  if (d.sweep) {
    const std::vector<double> f = sweep_frequencies(*d.sweep);
    r.sweep = responses(d.filter, r.fc, f);
    if (parts_curve) r.sweep_parts = responses(d.filter, r.build->fc, f);
  }
  if (d.plot) {
    const std::vector<double> f = plot_frequencies(r.fc);
    r.plot = responses(d.filter, r.fc, f);
    if (parts_curve) r.plot_parts = responses(d.filter, r.build->fc, f);
  }
}

// The circuit repeats the build's section as many times as asked.
void add_circuit(Result& r, const Design& d) {
  if (!r.build || !has_circuit(d)) return;
  std::vector<Section> sections;
  for (int i = 0; i < d.sections; ++i)
    sections.push_back({d.filter, r.build->r, r.build->c, d.buffered && i > 0});
  r.circuit = circuit_result(d, sections);
  r.circuit->section_fc = r.build->fc;
}

// The step response comes from the exact design, and also from the standard parts when the build
// has them.
void add_step(Result& r, const Design& d) {
  if (!d.step.asked()) return;
  const bool high_pass = d.filter == Filter::high_pass;
  r.step = step_response(d.step, high_pass, r.tau, d.plot);
  if (r.build && r.build->standard)
    r.step_parts = step_response(d.step, high_pass, r.build->r * r.build->c, d.plot);
}

// The requirements checks the build, at its worst cases when the tolerances give them.
void check_requirements(Result& r, const Design& d, std::optional<RequirementResult> requirements) {
  if (!requirements) return;
  if (r.build) {
    const double fc_low = r.tolerance ? r.tolerance->fc_low : r.build->fc;
    const double fc_high = r.tolerance ? r.tolerance->fc_high : r.build->fc;
    requirements_check(*requirements, d.requirements, d.filter == Filter::high_pass, r.build->fc, fc_low, fc_high);
  }
  r.requirements = std::move(requirements);
}

// The yield draws the build's parts within their tolerances.
void add_monte_carlo(Result& r, const Design& d) {
  if (d.monte_carlo.draws > 0 && r.build && r.tolerance)
    r.monte_carlo =
        monte_carlo(d.monte_carlo, d.filter == Filter::high_pass, r.build->r, r.build->c,
                    r.tolerance->r_tolerance, r.tolerance->c_tolerance, d.requirements);
}

Result design_one(const Design& asked) {
  std::optional<RequirementResult> requirements;
  bool fc_from_requirements = false;
  const Design d = what_is_asked(asked, requirements, fc_from_requirements);
  Result r;
  r.filter = d.filter;
  r.given = static_cast<std::uint8_t>((d.r > 0 ? given_r : 0) | (d.c > 0 ? given_c : 0) |
                                      (d.fc > 0 ? given_fc : 0) | (d.tau > 0 ? given_tau : 0));
  solve_corner(r, d);
  choose_build(r, d);
  add_tolerance(r, d);
  add_responses(r, d);
  add_circuit(r, d);
  r.vin = d.vin;
  add_step(r, d);
  if (d.step.delay > 0) r.given = static_cast<std::uint8_t>((r.given & ~given_tau) | given_delay);
  check_requirements(r, d, std::move(requirements));
  add_monte_carlo(r, d);
  if (fc_from_requirements) r.given = static_cast<std::uint8_t>((r.given & ~given_fc) | given_requirements);
  return r;
}

// A band: its high-pass at the low end and its low-pass at the high end, each designed alone
// from the R or C given (or as a pair search), then built into one circuit.
Result design_band(const Design& d) {
  Result r;
  r.filter = Filter::low_pass;
  r.given = static_cast<std::uint8_t>((d.r > 0 ? given_r : 0) | (d.c > 0 ? given_c : 0));
  r.vin = d.vin;
  for (const Filter kind : {Filter::high_pass, Filter::low_pass}) {
    Design corner;
    corner.r = d.r;
    corner.c = d.c;
    corner.fc = kind == Filter::high_pass ? d.band->low : d.band->high;
    corner.filter = kind;
    corner.r_series = d.r_series;
    corner.c_series = d.c_series;
    corner.r_range = d.r_range;
    corner.c_range = d.c_range;
    corner.pairs = d.pairs;
    corner.part = d.part;
    corner.r_tolerance = d.r_tolerance;
    corner.c_tolerance = d.c_tolerance;
    r.band.push_back(design_one(corner));
  }
  const std::optional<Build>& high_pass = r.band[0].build;
  const std::optional<Build>& low_pass = r.band[1].build;
  if (!high_pass || !low_pass) return r;
  std::vector<Section> sections;
  for (int i = 0; i < 2 * d.sections; ++i) {
    const bool high = i < d.sections;
    const Build& b = high ? *high_pass : *low_pass;
    sections.push_back(
        {high ? Filter::high_pass : Filter::low_pass, b.r, b.c, d.buffered && i > 0});
  }
  r.circuit = circuit_result(d, sections);
  // The page's plot of a band: the circuit's response around its centre.
  if (d.plot) {
    r.fc = r.circuit->centre;
    for (double f : plot_frequencies(r.fc))
      r.plot.push_back(circuit_response(r.circuit->circuit, f));
  }
  return r;
}

}  // namespace

bool has_circuit(const Design& d) {
  return d.source_r > 0 || d.load_r > 0 || d.load_c > 0 || d.sections > 1 || !d.buffered || d.band;
}

Result design(const Design& d) {
  Frame frame(k_design);
  if (d.band) return design_band(d);
  if (d.fc > 0 && d.sections > 1) {
    // The sections' fc for the chain's: the chain of sections of fc = 1 Hz, alone, has its
    // corner at k hertz, and scaling every section's fc scales the chain's.
    Circuit unit;
    for (int i = 0; i < d.sections; ++i)
      unit.sections.push_back({d.filter, 1.0, 1.0 / k_two_pi, d.buffered && i > 0});
    const double k =
        half_power_frequency(unit, passband_ratio(unit), 1.0, d.filter == Filter::low_pass);
    Design sections = d;
    sections.fc = d.fc / k;
    Result r = design_one(sections);
    if (r.circuit) r.circuit->wanted_fc = d.fc;
    return r;
  }
  return design_one(d);
}

}  // namespace design
