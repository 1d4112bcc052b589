/*
 * Lays out a solved Result as the plain-text report; the solving is done already, and the only
 * arithmetic here scales fractions to percentages and compares the tolerance limits with the
 * build's fc. Control runs from render_text() through a short-lived TextRenderer, whose run() puts
 * the summary first and then the sections the Result holds. Each section builds rows of strings,
 * and table() aligns them by counting characters rather than bytes. The Command supplies the
 * digits and the sweep's limits, so it must be the one the Result was computed from.
 */
#include <cmath>
#include <vector>

#include "designer/cli/faces.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

namespace design_cli {
namespace {

const Procedure k_render_text{"DESIGN.RENDER.TEXT", 3};

using design::Candidate;
using design::Result;
using design_numbers::si_text;
using design_numbers::significant_text;

// The glyphs of one character set.
struct Glyphs {
  const char* ohm;
  const char* tau;
  const char* omega;
  const char* pi;
  const char* degree;
  const char* plus_minus;
};
constexpr Glyphs k_utf8{"\u03a9", "\u03c4", "\u03c9", "\u03c0", "\u00b0", "\u00b1"};
// The ASCII degree text carries its own leading blank because points() appends it straight to the
// number: "-45.00 deg", against "-45.00" and the sign with no gap.
constexpr Glyphs k_ascii{"ohm", "tau", "omega", "pi", " deg", "+/-"};

// Characters (code points) of a UTF-8 text, for the columns.
std::size_t width(std::string_view s) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: the two bytes of the ohm
  // sign (CE A9) give 1. Counting bytes would leave columns with such glyphs one blank short.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Pads on the right to w characters; a text already that wide is returned whole, never cut.
std::string padded(const std::string& s, std::size_t w) {
  const std::size_t have = width(s);
  return have >= w ? s : s + std::string(w - have, ' ');
}

// Rows of cells as columns two blanks apart, each line indented by two; no blanks at line ends.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  // Grows as longer rows turn up, so rows may differ in their number of cells.
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], width(row[i]));
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += "  ";
      // The last cell of a row is left unpadded, as nothing follows it to align.
      line += i + 1 < row.size() ? padded(row[i], widths[i]) : row[i];
    }
    // Still needed when the last cells are empty, as for a candidate that is not chosen. A line of
    // blanks only becomes empty: the search gives npos, and npos + 1 wraps to 0.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

// A percentage with its sign: "+6.103 %", "-0.5305 %". An error below 1e-12 is the rounding of
// the arithmetic (an exact pair computed two ways), not of the parts: "0.000 %".
std::string percent(double fraction, int digits) {
  if (std::fabs(fraction) < 1e-12) return significant_text(0.0, digits) + " %";
  const std::string t = significant_text(fraction * 100.0, digits);
  return (t[0] == '-' ? t : "+" + t) + " %";
}

// A number without the zeros that end its fraction: "1", "0.5" (tolerances as given).
std::string trimmed(const std::string& t) {
  // Without a point the zeros are part of the value ("10" must not become "1"), and after an 'e'
  // they may belong to the exponent.
  if (t.find('.') == std::string::npos || t.find('e') != std::string::npos) return t;
  std::string s = t.substr(0, t.find_last_not_of('0') + 1);
  // "5.000" is cut to "5." first and loses its point here. The point itself stops the search, so s
  // is not empty.
  if (s.back() == '.') s.pop_back();
  return s;
}

// Keeps references to the Result and the Command, so both must outlive it; render_text() uses it
// only within one expression.
class TextRenderer {
 public:
  TextRenderer(const Result& r, const design::Command& c, bool utf8)
      : r_(r), digits_(c.digits), utf8_(utf8), g_(utf8 ? k_utf8 : k_ascii), command_(c) {}
  std::string run();

 private:
  std::string ohms(double x) const { return si_text(x, digits_, g_.ohm, utf8_); }
  std::string farads(double x) const { return si_text(x, digits_, "F", utf8_); }
  std::string hertz(double x) const { return si_text(x, digits_, "Hz", utf8_); }
  std::string value_of(char part, double x) const { return part == 'R' ? ohms(x) : farads(x); }
  std::string summary() const;
  std::string part_choice() const;
  std::string pair_search() const;
  std::string tolerance() const;
  std::string points(const std::string& title, const std::vector<design::Point>& ps) const;
  std::string filter_name() const {
    return r_.filter == design::Filter::low_pass ? "low-pass" : "high-pass";
  }

  const Result& r_;
  int digits_;
  bool utf8_;
  Glyphs g_;
  const design::Command& command_;
};

// The third column tells where each value came from: "given", or the formula that fits the givens.
// With R and fc given, the C row reads 1/(2 pi R fc); with R and tau given, it reads tau/R.
std::string TextRenderer::summary() const {
  const bool given_r = r_.given & design::given_r, given_c = r_.given & design::given_c;
  const bool given_fc = r_.given & design::given_fc, given_tau = r_.given & design::given_tau;
  const std::string pi = g_.pi;
  const std::string tau = g_.tau;
  std::vector<std::vector<std::string>> rows;
  // R and C are 0 when fc or tau alone was given, and their rows are then left out.
  if (r_.r > 0)
    rows.push_back({"R", "= " + ohms(r_.r),
                    given_r    ? "given"
                    : given_fc ? "1/(2" + pi + " C fc)"
                               : tau + "/C"});
  if (r_.c > 0)
    rows.push_back({"C", "= " + farads(r_.c),
                    given_c    ? "given"
                    : given_fc ? "1/(2" + pi + " R fc)"
                               : tau + "/R"});
  rows.push_back({"fc", "= " + hertz(r_.fc),
                  std::string(given_fc    ? "given"
                              : given_tau ? "1/(2" + pi + " " + tau + ")"
                                          : "1/(2" + pi + " R C)") +
                      ", the -3 dB frequency"});
  rows.push_back({tau, "= " + si_text(r_.tau, digits_, "s", utf8_),
                  given_tau              ? "given"
                  : (given_r && given_c) ? "R C"
                                         : "1/(2" + pi + " fc)"});
  rows.push_back({g_.omega, "= " + si_text(r_.omega, digits_, "rad/s", utf8_), "2" + pi + " fc"});
  return "RC " + filter_name() + " filter\n" + table(rows);
}

// Requires r_.part, which run() checks. The heading shows the exact computed value; the rows show
// the standard values on either side of it.
std::string TextRenderer::part_choice() const {
  const design::PartChoice& p = *r_.part;
  const std::string series(design::series_name(p.series));
  const double computed = p.part == 'R' ? r_.r : r_.c;
  std::string out = "\n" + series + (p.part == 'R' ? " resistors" : " capacitors") +
                    " nearest to " + std::string(1, p.part) + " = " + value_of(p.part, computed) +
                    ":\n";
  std::vector<std::vector<std::string>> rows;
  auto row = [&](const char* side, const Candidate& c, bool chosen) {
    rows.push_back({side, value_of(p.part, c.value), "fc = " + hertz(c.fc),
                    percent(c.error, digits_), chosen ? "chosen" : ""});
  };
  // Either side can be absent. A lone candidate is still marked: design() sets chose_above when
  // only the upper one exists and leaves it false when only the lower one does.
  if (p.below) row("below", *p.below, !p.chose_above);
  if (p.above) row("above", *p.above, p.chose_above);
  if (rows.empty()) return out + "  none: the series has no part near it\n";
  return out + table(rows);
}

std::string TextRenderer::pair_search() const {
  const Result::PairSearch& s = *r_.pairs;
  std::string out = "\nbest pairs for fc = " + hertz(r_.fc) + ", R from " +
                    std::string(design::series_name(s.r_series)) + " (" + ohms(s.r_range.low) +
                    " to " + ohms(s.r_range.high) + "), C from " +
                    std::string(design::series_name(s.c_series)) + " (" + farads(s.c_range.low) +
                    " to " + farads(s.c_range.high) + "):\n";
  if (s.best.empty()) return out + "  none: no part of a series lies in its range\n";
  std::vector<std::vector<std::string>> rows;
  // The rank is just the position, from 1: best_pairs() already delivers the pairs in order, so
  // they must not be reordered here.
  int rank = 0;
  for (const design::Pair& p : s.best)
    rows.push_back({design_numbers::integer_text(++rank), "R = " + ohms(p.r), "C = " + farads(p.c),
                    "fc = " + hertz(p.fc), percent(p.error, digits_)});
  return out + table(rows);
}

// Reads r_.build unchecked, because design() sets a tolerance only when there is a build. The
// percentages are relative to the build's fc, not the design's. With 5 % on both parts, fc_low /
// fc is 1/1.05^2 = 0.9070 and fc_high / fc is 1/0.95^2 = 1.108, so four digits give -9.297 % to
// +10.80 %: the span is not symmetric.
std::string TextRenderer::tolerance() const {
  const design::ToleranceRange& t = *r_.tolerance;
  const std::string pm = g_.plus_minus;
  const double fc = r_.build->fc;
  return "\ntolerance R " + pm + trimmed(significant_text(t.r_tolerance * 100.0, digits_)) +
         " %, C " + pm + trimmed(significant_text(t.c_tolerance * 100.0, digits_)) + " %" +
         (r_.build->standard ? " (the standard parts)" : "") + ":\n  fc from " + hertz(t.fc_low) +
         " to " + hertz(t.fc_high) + " (" + percent(t.fc_low / fc - 1.0, digits_) + " to " +
         percent(t.fc_high / fc - 1.0, digits_) + ")\n";
}

std::string TextRenderer::points(const std::string& title,
                                 const std::vector<design::Point>& ps) const {
  std::vector<std::vector<std::string>> rows;
  // The header goes through table() as an ordinary row, so its words count towards the column
  // widths.
  rows.push_back({"f", "gain", "ratio", "phase"});
  for (const design::Point& p : ps)
    rows.push_back({hertz(p.f), significant_text(p.gain_db, digits_) + " dB",
                    significant_text(p.gain_ratio, digits_),
                    significant_text(p.phase_deg, digits_) + g_.degree});
  return "\n" + title + ":\n" + table(rows);
}

std::string TextRenderer::run() {
  std::string out = summary();
  if (r_.part) out += part_choice();
  if (r_.pairs) out += pair_search();
  if (r_.tolerance) out += tolerance();
  // Names the build's own fc, since the parts' curves follow that and not the exact one. It stays
  // empty for a build of exact values, for which design() fills no parts' points.
  const std::string parts_title = r_.build && r_.build->standard
                                      ? " of the standard parts (fc = " + hertz(r_.build->fc) + ")"
                                      : "";
  if (!r_.at.empty()) {
    out += points("response (" + filter_name() + ")", r_.at);
    if (!r_.at_parts.empty()) out += points("response" + parts_title, r_.at_parts);
  }
  if (!r_.sweep.empty()) {
    // The Result keeps only the sweep's points, so its limits come from the Command. The optional
    // is set whenever r_.sweep has points, provided both belong to the same run.
    const design::Design::Sweep& s = *command_.design.sweep;
    const std::string span = ", " + hertz(s.from) + " to " + hertz(s.to) + ", " +
                             design_numbers::integer_text(s.points) + " points";
    out += points("sweep (" + filter_name() + ")" + span, r_.sweep);
    if (!r_.sweep_parts.empty()) out += points("sweep" + parts_title + span, r_.sweep_parts);
  }
  return out;
}

}  // namespace

std::string render_text(const Result& r, const design::Command& c, bool utf8) {
  Frame frame(k_render_text);
  return TextRenderer(r, c, utf8).run();
}

}  // namespace design_cli
