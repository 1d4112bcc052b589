// The design core of zeltra-design: a first-order RC filter as people design it.
//
// A Design is what the user asked (the givens, the series, the ranges, the tolerances, the
// frequencies asked about, low- or high-pass, a sweep, whether to plot); design() gives the
// Result record: every value in SI units (ohms, farads, hertz, seconds, radians per second), the
// standard parts chosen, the response points, and the plot's curves. The front ends (the command
// line, the web page) only format a Result; nothing is computed twice.
//
//   fc = 1 / (2 pi R C),  tau = R C,  omega = 2 pi fc = 1 / tau
//   low-pass:  H(f) = 1 / (1 + j f/fc)        high-pass:  H(f) = (j f/fc) / (1 + j f/fc)
//
// Solving: any two of R, C, fc and tau give the others (fc and tau together say one thing twice
// and are refused by the option reader, as are three givens). fc or tau alone asks for the best
// pairs of standard parts. With a series, a computed R or C gets its nearest standard values
// below and above, and the one that gives the nearer fc is the part chosen.
//
// design() holds no state and writes nothing; its Result owns all it holds. It runs on the
// runtime (varno::start_runtime() or the process entry must have started it) and uses
// design_math for every function of analysis, so a Result is the same bits on every target.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/core/part_choice.h"
#include "designer/core/series.h"
#include "designer/core/requirements.h"
#include "designer/core/time_domain.h"
#include "designer/core/yield.h"

namespace design {

enum class Filter : std::uint8_t { low_pass, high_pass };

// A closed range of values.
struct Range {
  double low = 0;
  double high = 0;
};

// The default ranges of the pair search: 100 ohms to 1 megohm, 100 pF to 10 uF.
constexpr Range k_default_resistor_range{100.0, 1e6};
constexpr Range k_default_capacitor_range{1e-10, 1e-5};
constexpr int k_default_pairs = 5;
constexpr int k_default_sweep_points = 50;

struct Design {
  // The givens, SI units; 0 means not given.
  double r = 0;
  double c = 0;
  double fc = 0;
  double tau = 0;
  Filter filter = Filter::low_pass;
  // Standard parts: the series of a computed R (and of the pair search's resistors), of a
  // computed C (none: the resistors' series) and of the pair search's capacitors (none: E6).
  Series r_series = Series::none;
  Series c_series = Series::none;
  Range r_range = k_default_resistor_range;
  Range c_range = k_default_capacitor_range;
  int pairs = k_default_pairs;
  // Tolerances of R and C as fractions (0.01 for 1 %); none when not given.
  std::optional<double> r_tolerance;
  std::optional<double> c_tolerance;
  // The frequencies asked about (hertz), in the order given.
  std::vector<double> at;
  // A sweep: `points` frequencies from `from` to `to`, evenly spaced on a log scale.
  struct Sweep {
    double from = 0;
    double to = 0;
    int points = k_default_sweep_points;
  };
  std::optional<Sweep> sweep;
  // The plot's curves are computed when asked for.
  bool plot = false;

  // The circuit around the filter (circuit.h): a source's resistance and a load (0: none), the
  // number of identical sections and whether buffers part them (--stages buffered, --ladder
  // not), a band-pass of a high-pass at band.low then a low-pass at band.high, and the input's
  // amplitude in volts (0: none) for the output's amplitude.
  double source_r = 0;
  double load_r = 0;
  double load_c = 0;
  int sections = 1;
  bool buffered = true;
  std::optional<Range> band;
  double vin = 0;
  // The time domain (time_domain.h): the step's levels, a threshold, a delay that gives tau (as
  // --tau does), the settling band, v(t).
  StepAsk step;

  // Requirements (requirements.h): losses at frequencies, a PWM's ripple. Without an fc of
  // its own (-F, --tau, --delay, or R and C) the design takes the fc it chooses.
  RequirementAsk requirements;

  // The part choice (part_choice.h): rounding, the pair picked, the impedance preferred.
  PartAsk part;

  // The yield (yield.h): parts drawn within the tolerances.
  YieldAsk monte_carlo;
};

// Which of R, C, fc and tau the user gave.
enum Given : std::uint8_t {
  given_r = 1,
  given_c = 2,
  given_fc = 4,
  given_tau = 8,
  // tau from the time a threshold is reached (--delay): in place of given_tau.
  given_delay = 16,
  // fc chosen from requirements: in place of given_fc.
  given_requirements = 32,
};

// A standard part near a computed value: its value and the fc it gives, and that fc's error
// against the design's fc (a fraction: +0.061 is 6.1 % high).
struct Candidate {
  double value = 0;
  double fc = 0;
  double error = 0;
};

// The nearest standard values of the computed part.
struct PartChoice {
  char part = 'R';  // 'R' or 'C'
  Series series = Series::none;
  std::optional<Candidate> below;
  std::optional<Candidate> above;
  bool chose_above = false;  // the part chosen: the one whose fc is nearer (below on a tie)
};

// A pair of standard parts and the fc it gives, with that fc's error against the design's fc.
struct Pair {
  double r = 0;
  double c = 0;
  double fc = 0;
  double error = 0;
  // The parts' mantissas in their series (100..988): pairs of equal mantissas and product differ
  // only by a decade shift of R against C.
  std::uint16_t r_mantissa = 0;
  std::uint16_t c_mantissa = 0;
  // The pair search's other pairs of the same line: R x 10^k with C / 10^k, rising in R.
  struct Alternative {
    double r = 0;
    double c = 0;
  };
  std::vector<Alternative> alternatives;
};

// The response at one frequency.
struct Point {
  double f = 0;
  double gain_db = 0;
  double gain_ratio = 0;
  double phase_deg = 0;
  // The group delay -d(phase)/d(omega), seconds: tau / (1 + (f/fc)^2) for either filter.
  double group_delay = 0;
};

// The fc range that parts within their tolerances allow.
struct ToleranceRange {
  double r_tolerance = 0;
  double c_tolerance = 0;
  double fc_low = 0;   // R and C at their highest
  double fc_high = 0;  // at their lowest
};

// What the filter is built of: the standard parts chosen, or the exact values when none are.
struct Build {
  bool standard = false;
  double r = 0;
  double c = 0;
  double fc = 0;
};

// The circuit a design is built into (circuit.h computes its response): a source's resistance,
// RC sections (a low-pass: R in series, C to ground; a high-pass: C in series, R to ground),
// unity-gain buffers before some of them, and a load (a resistance with a capacitance across it).
struct Section {
  Filter kind = Filter::low_pass;
  double r = 0;
  double c = 0;
  bool buffered = false;  // a unity-gain buffer drives it (never the first section)
};

struct Circuit {
  double source_r = 0;  // the source's resistance, 0 for an ideal source
  std::vector<Section> sections;
  double load_r = 0;  // the load's resistance, 0 for none (an open output)
  double load_c = 0;  // the load's capacitance, 0 for none
};

// The circuit the filter is built into, when the design has one (a source, a load, more than one
// section, a ladder or a band): built of the build's parts (the standard ones when chosen), its
// passband gain, its -3 dB frequencies and its response at the frequencies asked about.
struct CircuitResult {
  Circuit circuit;
  // -F with more than one section: the chain's fc asked for; the sections were designed for
  // the fc each must have for it (Result::fc).
  double wanted_fc = 0;
  double section_fc = 0;  // 1/(2 pi R C) of each section (of a band: 0)
  double passband_ratio = 0;
  double passband_db = 0;
  double fc = 0;  // the -3 dB frequency of a low- or high-pass (0 when it has none)
  // A band: its centre frequency and its two -3 dB frequencies (below the centre's gain).
  double centre = 0;
  double fc_low = 0;
  double fc_high = 0;
  std::vector<Point> at;
  std::vector<Point> sweep;
};

struct Result {
  Filter filter = Filter::low_pass;
  std::uint8_t given = 0;  // Given bits
  // The exact design. R and C are 0 when only fc or tau was given (the pairs stand for them).
  double r = 0;
  double c = 0;
  double fc = 0;
  double tau = 0;
  double omega = 0;
  std::optional<PartChoice> part;
  // The pair search (fc or tau alone): its series and ranges, the best pairs first.
  struct PairSearch {
    Series r_series = Series::none;
    Series c_series = Series::none;
    Range r_range;
    Range c_range;
    std::vector<Pair> best;
    // The part choice: the rounding, the pair picked (from 1; 0 when not asked for).
    Round round = Round::nearest;
    int pick = 0;
  };
  std::optional<PairSearch> pairs;
  std::optional<Build> build;  // absent when nothing can be built (no pair in the ranges)
  std::optional<ToleranceRange> tolerance;  // of the build
  // The response at the frequencies asked about and over the sweep: of the exact design, and of
  // the standard parts when the build has them (same frequencies).
  std::vector<Point> at;
  std::vector<Point> at_parts;
  std::vector<Point> sweep;
  std::vector<Point> sweep_parts;
  // The plot: three decades each side of fc, 40 points a decade.
  std::vector<Point> plot;
  std::vector<Point> plot_parts;

  // The circuit around the filter (when Design asks for one), and a band's two corners (then the
  // fields above are empty: the corners hold each section's design).
  std::optional<CircuitResult> circuit;
  std::vector<Result> band;  // {high-pass corner, low-pass corner}
  double vin = 0;            // the input's amplitude (volts; 0 none)
  // The step response of the exact design, and of the standard parts when the build has them;
  // present when the Design asks for the time domain.
  std::optional<StepResponse> step;
  std::optional<StepResponse> step_parts;

  // The requirements' range of fc, its choice and the build's checks, when one was given.
  std::optional<RequirementResult> requirements;

  // The Monte Carlo draws of the build within its tolerances, when asked for.
  std::optional<YieldResult> monte_carlo;
};

// The points of the plot's curves: fc / 1000 to fc x 1000.
constexpr int k_plot_points_per_decade = 40;
constexpr int k_plot_decades_each_side = 3;

// Solves the design. The Design is one that the option reader accepted (values positive and
// finite, givens a combination that says one thing).
Result design(const Design& d);

// Whether the design asks for a circuit around the filter (a source, a load, more than one
// section, a ladder or a band): Result::circuit.
bool has_circuit(const Design& d);

// The response of a filter with corner fc at frequency f.
Point response(Filter filter, double fc, double f);
// The fc of R and C.
double corner_frequency(double r, double c);

// The best `count` pairs (R from r_series in r_range, C from c_series in c_range) for the
// frequency fc, by the size of their fc's error, then by R, then by C.
std::vector<Pair> best_pairs(double fc, Series r_series, Range r_range, Series c_series,
                             Range c_range, int count);
// A pair's fc, 1 / (2 pi (R C)) with the product of product_of(), and its error against fc (the
// one computation that ranks pairs: pairs of equal product have equal errors and rank by R).
Pair pair_for(const Part& r, const Part& c, double fc);
// Whether a ranks before b.
bool ranks_before(const Pair& a, const Pair& b);
// Every pair of the series in their ranges, in the order of ranks_before, handed to `take` until
// it answers false.
void visit_pairs(double fc, Series r_series, Range r_range, Series c_series, Range c_range,
                 const std::function<bool(const Pair&)>& take);
// The best `count` lines of distinct pairs (part_choice.cpp): the pairs that differ only by a
// decade shift of R against C are one line, its shown pair the one whose R the impedance prefers
// (without one, the least R), the others its alternatives; with Round::up only pairs whose fc is
// at least fc, with Round::down at most.
std::vector<Pair> distinct_pairs(double fc, Series r_series, Range r_range, Series c_series,
                                 Range c_range, int count, const PartAsk& ask);

}  // namespace design
