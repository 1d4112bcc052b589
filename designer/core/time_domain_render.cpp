/*
 * Writes a StepResponse in three forms: tables to read, a JSON object and CSV lines. All three
 * take the supply as the switch between volts and fractions of the step. They differ in what they
 * show: the v(t) table appears only for a requested sweep, while the JSON and CSV write whatever
 * points the struct holds. step_texts rounds to the given digits; the other two pass their numbers
 * through json_number.
 */
#include "designer/core/time_domain_render.h"

#include "designer/core/json.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_step_texts{"DESIGN.STEP.TEXTS", 4};

using design_numbers::json_number;
using design_numbers::si_text;
using design_numbers::significant_text;

using design_numbers::trimmed;

std::string percent_of(double fraction, int digits) {
  return trimmed(significant_text(fraction * 100.0, digits)) + " %";
}

// Zero gets its text here and does not reach si_text, so it reads "0 V" at any number of digits.
std::string volts_text(double v, int digits, bool utf8) {
  if (v == 0) return "0 V";
  return si_text(v, digits, "V", utf8);
}

}  // namespace

std::vector<TextTable> step_texts(const StepResponse& s, const std::string& of, int digits,
                                  bool utf8) {
  Frame frame(k_step_texts);
  const Glyphs& g = glyphs(utf8);
  const std::string tau = g.tau;
  const StepAsk& ask = s.ask;
  auto seconds = [&](double t) { return si_text(t, digits, "s", utf8); };
  const std::string filter = s.high_pass ? "high-pass" : "low-pass";
  std::string span;
  if (ask.supply) {
    const std::string v0 = volts_text(ask.v0, digits, utf8);
    const std::string v1 = volts_text(*ask.supply, digits, utf8);
    span = s.high_pass ? "a step from " + v0 + " to " + v1 + ", the output's decay"
                       : "a step from " + v0 + " to " + v1;
  } else {
    span = s.high_pass ? "the output's decay from 100 % of the step" : "0 to 100 % of the step";
  }
  std::vector<TextTable> out;
  TextTable t;
  t.title = "step response" + of + " (" + filter + ", " + span + ")";
  if (ask.table) {
    t.rows.push_back({s.high_pass ? "90 % to 10 % fall" : "10 % to 90 % rise",
                      "t = " + seconds(s.rise), tau + " ln 9"});
    // These arrays run parallel to s.levels, in the order step_response fills it, so a level added
    // there needs an entry in each. The second formula is empty because 63.2 % (or 36.8 %) is
    // reached at tau itself.
    const char* const hows[] = {" ln 2", "", " ln 10", " ln 100", " ln 1000"};
    const char* const low_labels[] = {"50 %", "63.2 %", "90 %", "99 %", "99.9 %"};
    const char* const high_labels[] = {"down to 50 %", "down to 36.8 %", "down to 10 %",
                                       "down to 1 %", "down to 0.1 %"};
    for (std::size_t i = 0; i < s.levels.size(); ++i)
      t.rows.push_back({s.high_pass ? high_labels[i] : low_labels[i],
                        "t = " + seconds(s.levels[i].t), tau + hows[i]});
  }
  // step_response sets s.threshold only when ask.threshold is set, so the latter can be
  // dereferenced here. A voltage is followed by its share of the step: 3.5 V on a step from 0 to 5
  // V adds 70 % in brackets for the low-pass.
  if (s.threshold) {
    std::string label = "threshold ";
    if (ask.threshold->volts)
      label += volts_text(ask.threshold->value, digits, utf8) + " (" +
               percent_of(s.threshold->level, digits) + ")";
    else
      label += percent_of(s.threshold->level, digits);
    t.rows.push_back({label, "t = " + seconds(s.threshold->t),
                      s.high_pass ? tau + " ln(1/p)" : tau + " ln(1/(1 - p))"});
  }
  if (s.settle)
    t.rows.push_back({"settled within " + percent_of(s.settle->level, digits),
                      "t = " + seconds(s.settle->t), tau + " ln(1/band)"});
  // When only a sweep was asked for there are no rows, and the table is left out.
  if (!t.rows.empty()) out.push_back(t);
  if (ask.sweep) {
    TextTable v;
    v.title = "v(t)" + of + " (" + filter + "), " +
              (ask.sweep->from == 0 ? std::string("0 s") : seconds(ask.sweep->from)) + " to " +
              seconds(ask.sweep->to) + ", " + design_numbers::integer_text(ask.sweep->points) +
              " points";
    v.rows.push_back({"t", ask.supply ? "v" : "v / step"});
    for (const TimePoint& p : s.points)
      v.rows.push_back({p.t == 0 ? "0 s" : seconds(p.t), ask.supply
                                                             ? volts_text(p.volts, digits, utf8)
                                                             : significant_text(p.ratio, digits)});
    out.push_back(v);
  }
  return out;
}

// The opening brace has no indent and the closing one no line feed, so the caller can place the
// object after a member name. `indent` is that of the line holding the name.
std::string step_json(const StepResponse& s, const std::string& indent) {
  const StepAsk& ask = s.ask;
  auto member = [](const char* name, const std::string& value) {
    return json_string(name) + ": " + value;
  };
  auto level_time = [&](const char* level_name, const LevelTime& l) {
    std::string text = "{";
    text += member(level_name, json_number(l.level));
    text += ", ";
    text += member("t_s", json_number(l.t));
    return text + "}";
  };
  const std::string inner = indent + "  ";
  std::vector<std::string> members;
  members.push_back(member("tau_s", json_number(s.tau)));
  members.push_back(member(s.high_pass ? "fall_90_10_s" : "rise_10_90_s", json_number(s.rise)));
  // Without a supply both voltages are null, since v0 then has no part in the curve.
  members.push_back(member("supply_V", ask.supply ? json_number(*ask.supply) : "null"));
  members.push_back(member("v0_V", ask.supply ? json_number(ask.v0) : "null"));
  std::string levels = "[";
  // s.levels is filled whatever was asked, so this test is what keeps the array at [] when the
  // table was not requested.
  if (ask.table) {
    for (std::size_t i = 0; i < s.levels.size(); ++i) {
      levels += i ? ",\n" : "\n";
      levels += inner + "  " + level_time("level", s.levels[i]);
    }
    levels += "\n" + inner;
  }
  members.push_back(member("levels", levels + "]"));
  if (s.threshold) {
    members.push_back(
        member("threshold",
               "{" + member("level", json_number(s.threshold->level)) + ", " +
                   member("V", ask.threshold->volts ? json_number(ask.threshold->value) : "null") +
                   ", " + member("t_s", json_number(s.threshold->t)) + "}"));
  } else {
    members.push_back(member("threshold", "null"));
  }
  members.push_back(member("settle", s.settle ? level_time("band", *s.settle) : "null"));
  std::string points = "[";
  // The separator comes before a point, so no comma follows the last one; an empty list closes at
  // once as [].
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    const TimePoint& p = s.points[i];
    points += (i ? ",\n" : "\n") + inner + "  {" + member("t_s", json_number(p.t)) + ", " +
              member("v_ratio", json_number(p.ratio)) + ", " +
              member("v_V", ask.supply ? json_number(p.volts) : "null") + "}";
  }
  members.push_back(member("points", points + (s.points.empty() ? "]" : "\n" + inner + "]")));
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i)
    out += inner + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
  return out + indent + "}";
}

// The curves are paired by index and only the times of s are written, so `parts`, when given,
// needs at least as many points as s, taken at the same times. Its column follows the supply of s.
std::string step_csv(const StepResponse& s, const StepResponse* parts) {
  const bool volts = s.ask.supply.has_value();
  std::string out = volts ? "t_s,v_V" : "t_s,v_ratio";
  if (parts != nullptr) out += volts ? ",parts_v_V" : ",parts_v_ratio";
  out += "\n";
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    out += json_number(s.points[i].t) + "," +
           json_number(volts ? s.points[i].volts : s.points[i].ratio);
    if (parts != nullptr) {
      out += ',';
      out += json_number(volts ? parts->points[i].volts : parts->points[i].ratio);
    }
    out += "\n";
  }
  return out;
}

}  // namespace design
