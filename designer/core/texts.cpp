/*
 * Turns a computed Result into display strings and table cells, rounding to the command's digits
 * and picking the words that say where a number came from. design_texts opens a Frame and hands
 * over to Texts::run, which tests the optionals of the Result and calls a builder for those
 * present; the builders here then dereference them without testing again. A band takes another
 * path: run calls itself for the two corners, adds the circuit of both and returns early. Where a
 * table fills `extra`, it adds one entry per row, because rows_with_extra joins the two by index.
 */
#include "designer/core/texts.h"

#include <cmath>

#include "designer/core/numbers.h"
#include "designer/core/requirements_render.h"
#include "designer/core/time_domain_render.h"
#include "designer/core/yield_render.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_design_texts{"DESIGN.TEXTS", 3};

// An error below this is the rounding of the arithmetic (an exact pair computed two ways).
constexpr double k_rounding_error = 1e-12;

using design_numbers::si_text;
using design_numbers::significant_text;

// Glyphs is filled by position, so both sets must keep the order of its fields. The ASCII degree
// text begins with a space because points() appends it directly to the number: "-45.00 deg"
// against "-45.00°".
constexpr Glyphs k_utf8{"\u03a9", "\u03c4", "\u03c9", "\u03c0", "\u00b0", "\u00b1"};
constexpr Glyphs k_ascii{"ohm", "tau", "omega", "pi", " deg", "+/-"};

using design_numbers::trimmed;

// Keeps references to the Result and the Command, so both must outlive it; here it is used only as
// a temporary within one statement.
class Texts {
 public:
  Texts(const Result& r, const Command& c, bool utf8)
      : r_(r), digits_(c.digits), utf8_(utf8), g_(glyphs(utf8)), command_(c) {}
  DesignTexts run() const;

 private:
  std::string ohms(double x) const { return si_text(x, digits_, g_.ohm, utf8_); }
  std::string farads(double x) const { return si_text(x, digits_, "F", utf8_); }
  std::string hertz(double x) const { return si_text(x, digits_, "Hz", utf8_); }
  std::string value_of(char part, double x) const { return part == 'R' ? ohms(x) : farads(x); }
  std::string percent(double fraction) const { return percent_text(fraction, digits_); }
  TextTable values() const;
  TextTable part_choice() const;
  TextTable pair_search() const;
  TextTable tolerance() const;
  TextTable points(const std::string& title, const std::vector<Point>& ps) const;
  TextTable circuit() const;
  // Takes the span from the command, not the Result, and dereferences it unchecked, so a Result
  // with sweep points must come with a command that has a sweep.
  std::string sweep_span() const {
    const Design::Sweep& s = *command_.design.sweep;
    return ", " + hertz(s.from) + " to " + hertz(s.to) + ", " +
           design_numbers::integer_text(s.points) + " points";
  }
  std::string section_text(const std::vector<Section>& sections, bool buffered) const;
  std::string filter_name() const {
    return r_.filter == Filter::low_pass ? "low-pass" : "high-pass";
  }

  const Result& r_;
  int digits_;
  bool utf8_;
  const Glyphs& g_;
  const Command& command_;
};

// The third cell names the formula that fits what was given: with C and fc given, R reads "1/(2π C
// fc)"; with C and tau, "τ/C". An R or C of zero counts as unknown and gets no row.
TextTable Texts::values() const {
  const bool given_r = r_.given & design::given_r, given_c = r_.given & design::given_c;
  const bool from_requirements = r_.given & design::given_requirements;
  // An fc chosen from requirements counts as given, so R and C get the fc formula. The fc row must
  // therefore test from_requirements before given_fc, or a chosen edge would read "given".
  const bool given_fc = r_.given & (design::given_fc | design::given_requirements),
             given_tau = r_.given & design::given_tau;
  const double wanted_fc = r_.circuit ? r_.circuit->wanted_fc : 0.0;
  const std::string pi = g_.pi;
  const std::string tau = g_.tau;
  TextTable t;
  if (r_.r > 0)
    t.rows.push_back({"R", ohms(r_.r),
                      given_r    ? "given"
                      : given_fc ? "1/(2" + pi + " C fc)"
                                 : tau + "/C"});
  if (r_.c > 0)
    t.rows.push_back({"C", farads(r_.c),
                      given_c    ? "given"
                      : given_fc ? "1/(2" + pi + " R fc)"
                                 : tau + "/R"});
  t.rows.push_back({"fc", hertz(r_.fc),
                    wanted_fc > 0
                        ? "each section's, for the chain's fc = " + hertz(wanted_fc)
                        : std::string(from_requirements   ? "the " + r_.requirements->chosen_from + "'s edge"
                                      : given_fc  ? "given"
                                      : given_tau ? "1/(2" + pi + " " + tau + ")"
                                                  : "1/(2" + pi + " R C)") +
                              ", the -3 dB frequency"});
  // The delay is tested before tau, so a tau worked out from a delay is explained by its options
  // even if the given_tau bit is set too.
  t.rows.push_back({tau, si_text(r_.tau, digits_, "s", utf8_),
                    (r_.given & design::given_delay) ? "from --delay and --threshold"
                    : given_tau                      ? "given"
                    : (given_r && given_c)           ? "R C"
                                                     : "1/(2" + pi + " fc)"});
  t.rows.push_back({g_.omega, si_text(r_.omega, digits_, "rad/s", utf8_), "2" + pi + " fc"});
  return t;
}

TextTable Texts::part_choice() const {
  const PartChoice& p = *r_.part;
  const double computed = p.part == 'R' ? r_.r : r_.c;
  TextTable t;
  t.title = std::string(series_name(p.series)) + (p.part == 'R' ? " resistors" : " capacitors") +
            " nearest to " + std::string(1, p.part) + " = " + value_of(p.part, computed);
  auto row = [&](const char* side, const Candidate& c, bool chosen) {
    t.rows.push_back(
        {side, value_of(p.part, c.value), hertz(c.fc), percent(c.error), chosen ? "chosen" : ""});
  };
  // A standard value that is the computed one (to the arithmetic's rounding, as percent_text
  // shows it) is neither below nor above it.
  auto side = [](const char* name, const Candidate& c) {
    return std::fabs(c.error) < k_rounding_error ? "exact" : name;
  };
  // Either neighbour may be absent; with neither, the table has no rows and t.none says why. The
  // mark follows chose_above alone, so at most one row is "chosen".
  if (p.below) row(side("below", *p.below), *p.below, !p.chose_above);
  if (p.above) row(side("above", *p.above), *p.above, p.chose_above);
  t.none = "the series has no part near it";
  return t;
}

TextTable Texts::pair_search() const {
  const Result::PairSearch& s = *r_.pairs;
  TextTable t;
  t.title = "best pairs for fc = " + hertz(r_.fc) + ", R from " +
            std::string(series_name(s.r_series)) + " (" + ohms(s.r_range.low) + " to " +
            ohms(s.r_range.high) + "), C from " + std::string(series_name(s.c_series)) + " (" +
            farads(s.c_range.low) + " to " + farads(s.c_range.high) + ")";
  // The part choice: the rounding, the pair picked, each line's alternatives.
  if (s.round != Round::nearest)
    t.title += s.round == Round::up ? ", fc at least the target's" : ", fc at most the target's";
  // A rank beyond the list is reported in the title: pick 5 with 3 pairs adds "; no pair 5 to
  // pick", and no row is marked. For an empty list t.none does the explaining.
  if (s.pick > static_cast<int>(s.best.size()) && !s.best.empty())
    t.title += "; no pair " + design_numbers::integer_text(s.pick) + " to pick";
  int rank = 0;
  for (const Pair& p : s.best) {
    t.rows.push_back({design_numbers::integer_text(++rank), ohms(p.r), farads(p.c), hertz(p.fc),
                      percent(p.error)});
    // Once a pick is asked for, unpicked rows get an empty sixth cell as well, which keeps the
    // rows equally wide.
    if (s.pick > 0) t.rows.back().push_back(rank == s.pick ? "picked" : "");
    std::string alternatives;
    for (const Pair::Alternative& a : p.alternatives)
      alternatives += (alternatives.empty() ? "or " : ", ") + ohms(a.r) + " with " + farads(a.c);
    // Added even for a pair without alternatives; skipping it would shift later alternatives onto
    // the wrong row in rows_with_extra.
    t.extra.push_back({});
    if (!alternatives.empty()) t.extra.back().push_back(alternatives);
  }
  t.none = s.round == Round::nearest ? "no part of a series lies in its range"
                                     : "no pair in the ranges rounds " +
                                           std::string(s.round == Round::up ? "up" : "down");
  return t;
}

// Reads r_.build too, so a Result with a tolerance must carry its build. Errors are ratios less
// one: a lowest fc of 900 Hz against 1000 Hz gives 0.9 - 1 = -0.1, shown as minus 10 %.
TextTable Texts::tolerance() const {
  const ToleranceRange& range = *r_.tolerance;
  const std::string pm = g_.plus_minus;
  const double fc = r_.build->fc;
  TextTable t;
  t.title = "tolerance R " + pm + trimmed(significant_text(range.r_tolerance * 100.0, digits_)) +
            " %, C " + pm + trimmed(significant_text(range.c_tolerance * 100.0, digits_)) + " %" +
            (r_.build->standard ? " (the standard parts)" : "");
  t.rows.push_back({hertz(range.fc_low), hertz(range.fc_high), percent(range.fc_low / fc - 1.0),
                    percent(range.fc_high / fc - 1.0)});
  // What the errors are against: the parts' fc, and the target's when the parts are standard.
  std::vector<std::string>& row = t.rows.back();
  // The fifth cell ends the row unless the parts are standard; then three more make eight. Writing
  // through `row` is valid because t.rows does not grow after the reference was taken.
  row.push_back(hertz(fc));
  if (r_.build->standard) {
    row.push_back(percent(range.fc_low / r_.fc - 1.0));
    row.push_back(percent(range.fc_high / r_.fc - 1.0));
    row.push_back(hertz(r_.fc));
  }
  return t;
}

TextTable Texts::points(const std::string& title, const std::vector<Point>& ps) const {
  TextTable t;
  t.title = title;
  t.rows.push_back({"f", "gain", "ratio", "phase"});
  if (r_.vin > 0) t.rows.back().push_back("output");
  // The header takes entry 0 of `extra`, so entry i belongs to row i throughout. The output column
  // is tested again in the loop to match the header's width.
  t.extra.push_back({"delay"});
  for (const Point& p : ps) {
    t.rows.push_back({hertz(p.f), significant_text(p.gain_db, digits_) + " dB",
                      significant_text(p.gain_ratio, digits_),
                      significant_text(p.phase_deg, digits_) + g_.degree});
    if (r_.vin > 0) t.rows.back().push_back(si_text(r_.vin * p.gain_ratio, digits_, "V", utf8_));
    t.extra.push_back({si_text(p.group_delay, digits_, "s", utf8_)});
  }
  return t;
}

// "2 low-pass sections, buffered", "1 high-pass then 1 low-pass section, unbuffered".
std::string Texts::section_text(const std::vector<Section>& sections, bool buffered) const {
  int low = 0, high = 0;
  // The conditional yields one of the two counters itself, which is then incremented. Only totals
  // are kept, so a mixed chain is described high-pass first whatever its order.
  for (const Section& s : sections) ++(s.kind == Filter::low_pass ? low : high);
  auto count = [](int n, const char* kind) { return design_numbers::integer_text(n) + " " + kind; };
  std::string out;
  if (high > 0 && low > 0)
    out = count(high, "high-pass") + " then " + count(low, "low-pass");
  else
    out = high > 0 ? count(high, "high-pass") : count(low, "low-pass");
  // One of each kind stays singular, as in "1 high-pass then 1 low-pass section"; other chains of
  // two or more take the plural.
  out += sections.size() > 1 && (high != 1 || low != 1) ? " sections" : " section";
  if (sections.size() > 1) out += buffered ? ", buffered" : ", unbuffered (a ladder)";
  return out;
}

TextTable Texts::circuit() const {
  const CircuitResult& cr = *r_.circuit;
  const Circuit& c = cr.circuit;
  // The second section's flag speaks for the whole chain; the size test keeps a single section
  // from being read past its end.
  const bool buffered = c.sections.size() > 1 && c.sections[1].buffered;
  TextTable t;
  t.title = "circuit: " + section_text(c.sections, buffered);
  if (c.source_r > 0) t.title += ", source " + ohms(c.source_r);
  if (c.load_r > 0) t.title += ", load " + ohms(c.load_r);
  if (c.load_c > 0) t.title += (c.load_r > 0 ? " with " : ", load ") + farads(c.load_c);
  const std::string ratio = "(ratio " + significant_text(cr.passband_ratio, digits_) + ")";
  // A band has two cut-offs and takes its gain at the centre, so it returns before the single-fc
  // rows. A cut-off of zero stands for no -3 dB point and shows as "none".
  if (!r_.band.empty()) {
    t.rows.push_back({"gain", significant_text(cr.passband_db, digits_) + " dB",
                      "at the centre, " + hertz(cr.centre) + " " + ratio});
    t.rows.push_back({"fc low", cr.fc_low > 0 ? hertz(cr.fc_low) : "none",
                      "the -3 dB frequencies, below the centre's gain"});
    t.rows.push_back({"fc high", cr.fc_high > 0 ? hertz(cr.fc_high) : "none", ""});
    return t;
  }
  // Needs at least one section. The first one's kind decides where the passband gain is taken, and
  // its R and C are printed for the whole chain.
  const bool low_pass = c.sections.front().kind == Filter::low_pass;
  t.rows.push_back(
      {"R, C", ohms(c.sections.front().r) + ", " + farads(c.sections.front().c),
       std::string(c.sections.size() > 1 ? "each section's, fc = " : "the section's, fc = ") +
           hertz(cr.section_fc)});
  t.rows.push_back({"gain", significant_text(cr.passband_db, digits_) + " dB",
                    std::string(low_pass ? "at DC " : "at high frequencies ") + ratio});
  t.rows.push_back({"fc", cr.fc > 0 ? hertz(cr.fc) : "none",
                    std::string("the -3 dB frequency, below the ") +
                        (low_pass ? "DC" : "high-frequency") + " gain"});
  return t;
}

DesignTexts Texts::run() const {
  DesignTexts out;
  if (!r_.band.empty()) {
    // A band: each corner's own texts, then the circuit of both.
    out.title = "RC band-pass filter: a high-pass, then a low-pass";
    const char* names[2] = {"high-pass corner", "low-pass corner"};
    // The band must hold its two corners high-pass first, since names are matched by index. A
    // corner comes back with an ordinary filter title, which is replaced; its own empty band ends
    // the recursion.
    for (int i = 0; i < 2; ++i) {
      DesignTexts corner = Texts(r_.band[i], command_, utf8_).run();
      corner.title = names[i];
      out.band.push_back(std::move(corner));
    }
    if (r_.circuit) {
      out.circuit = circuit();
      if (!r_.circuit->at.empty())
        out.responses.push_back(points("response of the circuit", r_.circuit->at));
      if (!r_.circuit->sweep.empty())
        out.responses.push_back(points("sweep of the circuit" + sweep_span(), r_.circuit->sweep));
    }
    return out;
  }
  out.title = "RC " + filter_name() + " filter";
  out.values = values();
  if (r_.part) out.part = part_choice();
  if (r_.pairs) out.pairs = pair_search();
  if (r_.tolerance) out.tolerance = tolerance();
  const std::string parts_title = r_.build && r_.build->standard
                                      ? " of the standard parts (fc = " + hertz(r_.build->fc) + ")"
                                      : "";
  // Responses are told apart by title and position only, so the order of the pushes matters: asked
  // frequencies before the sweep, exact before standard parts, the filter before its circuit.
  if (!r_.at.empty()) {
    out.responses.push_back(points("response (" + filter_name() + ")", r_.at));
    if (!r_.at_parts.empty())
      out.responses.push_back(points("response" + parts_title, r_.at_parts));
  }
  if (!r_.sweep.empty()) {
    const std::string span = sweep_span();
    out.responses.push_back(points("sweep (" + filter_name() + ")" + span, r_.sweep));
    if (!r_.sweep_parts.empty())
      out.responses.push_back(points("sweep" + parts_title + span, r_.sweep_parts));
  }
  if (r_.circuit) {
    out.circuit = circuit();
    const std::string of =
        r_.build && r_.build->standard ? " of the circuit (the standard parts)" : " of the circuit";
    if (!r_.circuit->at.empty()) out.responses.push_back(points("response" + of, r_.circuit->at));
    if (!r_.circuit->sweep.empty())
      out.responses.push_back(points("sweep" + of + sweep_span(), r_.circuit->sweep));
  }
  if (r_.requirements) out.requirements = requirements_texts(r_, digits_, utf8_);
  if (r_.monte_carlo) out.monte_carlo = yield_texts(r_, digits_, utf8_);
  if (r_.step) {
    // The parts' tables follow the exact ones in the same vector, with their own tau in the title
    // because their times scale with it.
    out.step = step_texts(*r_.step, "", digits_, utf8_);
    if (r_.step_parts) {
      const std::vector<TextTable> parts =
          step_texts(*r_.step_parts,
                     " of the standard parts, " + std::string(g_.tau) + " = " +
                         si_text(r_.step_parts->tau, digits_, "s", utf8_),
                     digits_, utf8_);
      out.step.insert(out.step.end(), parts.begin(), parts.end());
    }
  }
  return out;
}

}  // namespace

// Works on a copy, so the table keeps its rows and extra cells apart for a front end that shows
// only the rows. Rows beyond the end of `extra` stay as they are.
std::vector<std::vector<std::string>> TextTable::rows_with_extra() const {
  std::vector<std::vector<std::string>> out = rows;
  for (std::size_t i = 0; i < out.size() && i < extra.size(); ++i)
    out[i].insert(out[i].end(), extra[i].begin(), extra[i].end());
  return out;
}

const Glyphs& glyphs(bool utf8) {
  return utf8 ? k_utf8 : k_ascii;
}

std::string percent_text(double fraction, int digits) {
  // Without this a difference of -3e-16 would show as a tiny negative percentage. Zero carries no
  // sign.
  if (std::fabs(fraction) < k_rounding_error) return significant_text(0.0, digits) + " %";
  const std::string t = significant_text(fraction * 100.0, digits);
  // A minus comes with the number, a plus has to be added: 0.025 gives "+2.500 %" at four digits.
  return (t[0] == '-' ? t : "+" + t) + " %";
}

// A band's corners go through Texts::run and not through here, so one Frame covers the whole
// conversion.
DesignTexts design_texts(const Result& r, const Command& c, bool utf8) {
  Frame frame(k_design_texts);
  return Texts(r, c, utf8).run();
}

}  // namespace design
