#include "designer/core/texts.h"

#include <cmath>

#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_design_texts{"DESIGN.TEXTS", 3};

using design_numbers::si_text;
using design_numbers::significant_text;

constexpr Glyphs k_utf8{"\u03a9", "\u03c4", "\u03c9", "\u03c0", "\u00b0", "\u00b1"};
constexpr Glyphs k_ascii{"ohm", "tau", "omega", "pi", " deg", "+/-"};

// A number without the zeros that end its fraction: "1", "0.5" (tolerances as given).
std::string trimmed(const std::string& t) {
  if (t.find('.') == std::string::npos || t.find('e') != std::string::npos) return t;
  std::string s = t.substr(0, t.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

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
  std::string filter_name() const {
    return r_.filter == Filter::low_pass ? "low-pass" : "high-pass";
  }

  const Result& r_;
  int digits_;
  bool utf8_;
  const Glyphs& g_;
  const Command& command_;
};

TextTable Texts::values() const {
  const bool given_r = r_.given & design::given_r, given_c = r_.given & design::given_c;
  const bool given_fc = r_.given & design::given_fc, given_tau = r_.given & design::given_tau;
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
                    std::string(given_fc    ? "given"
                                : given_tau ? "1/(2" + pi + " " + tau + ")"
                                            : "1/(2" + pi + " R C)") +
                        ", the -3 dB frequency"});
  t.rows.push_back({tau, si_text(r_.tau, digits_, "s", utf8_),
                    given_tau              ? "given"
                    : (given_r && given_c) ? "R C"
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
  if (p.below) row("below", *p.below, !p.chose_above);
  if (p.above) row("above", *p.above, p.chose_above);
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
  int rank = 0;
  for (const Pair& p : s.best)
    t.rows.push_back({design_numbers::integer_text(++rank), ohms(p.r), farads(p.c), hertz(p.fc),
                      percent(p.error)});
  t.none = "no part of a series lies in its range";
  return t;
}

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
  return t;
}

TextTable Texts::points(const std::string& title, const std::vector<Point>& ps) const {
  TextTable t;
  t.title = title;
  t.rows.push_back({"f", "gain", "ratio", "phase"});
  for (const Point& p : ps)
    t.rows.push_back({hertz(p.f), significant_text(p.gain_db, digits_) + " dB",
                      significant_text(p.gain_ratio, digits_),
                      significant_text(p.phase_deg, digits_) + g_.degree});
  return t;
}

DesignTexts Texts::run() const {
  DesignTexts out;
  out.title = "RC " + filter_name() + " filter";
  out.values = values();
  if (r_.part) out.part = part_choice();
  if (r_.pairs) out.pairs = pair_search();
  if (r_.tolerance) out.tolerance = tolerance();
  const std::string parts_title = r_.build && r_.build->standard
                                      ? " of the standard parts (fc = " + hertz(r_.build->fc) + ")"
                                      : "";
  if (!r_.at.empty()) {
    out.responses.push_back(points("response (" + filter_name() + ")", r_.at));
    if (!r_.at_parts.empty())
      out.responses.push_back(points("response" + parts_title, r_.at_parts));
  }
  if (!r_.sweep.empty()) {
    const Design::Sweep& s = *command_.design.sweep;
    const std::string span = ", " + hertz(s.from) + " to " + hertz(s.to) + ", " +
                             design_numbers::integer_text(s.points) + " points";
    out.responses.push_back(points("sweep (" + filter_name() + ")" + span, r_.sweep));
    if (!r_.sweep_parts.empty())
      out.responses.push_back(points("sweep" + parts_title + span, r_.sweep_parts));
  }
  return out;
}

}  // namespace

const Glyphs& glyphs(bool utf8) {
  return utf8 ? k_utf8 : k_ascii;
}

std::string percent_text(double fraction, int digits) {
  if (std::fabs(fraction) < 1e-12) return significant_text(0.0, digits) + " %";
  const std::string t = significant_text(fraction * 100.0, digits);
  return (t[0] == '-' ? t : "+" + t) + " %";
}

DesignTexts design_texts(const Result& r, const Command& c, bool utf8) {
  Frame frame(k_design_texts);
  return Texts(r, c, utf8).run();
}

}  // namespace design
