/*
 * Presents an already computed requirements result in two independent forms, tables of text cells
 * and a JSON object. Nothing is solved here: limits, feasibility and verdicts are read from the
 * result, and only wording, units and layout are decided. The table path needs the whole design
 * result, because titles depend on the filter, the build and the tolerance, while the JSON path
 * needs the requirements part alone. Both treat a cutoff of zero or less as absent, and both
 * switch between volts for ripple and decibels for the other kinds.
 */
#include "designer/core/requirements_render.h"

#include "designer/core/json.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_requirements_texts{"DESIGN.REQUIREMENTS.TEXTS", 3};

using design_numbers::json_number;
using design_numbers::si_text;
using design_numbers::significant_text;

using design_numbers::trimmed;

// These words become the "kind" values in the JSON, for bounds and checks alike, so rewording one
// changes the output format; the tables use their own phrases.
const char* kind_name(RequirementCheck::Kind k) {
  switch (k) {
    case RequirementCheck::Kind::attenuation:
      return "attenuation";
    case RequirementCheck::Kind::passband:
      return "passband";
    case RequirementCheck::Kind::ripple:
      return "ripple";
  }
  return "";
}

}  // namespace

// Builds up to four tables in a fixed order: bounds, fc range, checks, PWM. Each is left out when
// its data is absent, so the list can be empty. r.requirements must be set, as it is dereferenced
// at once.
std::vector<TextTable> requirements_texts(const Result& r, int digits, bool utf8) {
  Frame frame(k_requirements_texts);
  const RequirementResult& s = *r.requirements;
  auto hertz = [&](double x) { return si_text(x, digits, "Hz", utf8); };
  auto volts = [&](double x) { return si_text(x, digits, "V", utf8); };
  // Limits go through trimmed and computed losses through db_shown, which leaves the number as
  // significant_text gives it.
  auto db = [&](double x) { return trimmed(significant_text(x, digits)) + " dB"; };
  auto db_shown = [&](double x) { return significant_text(x, digits) + " dB"; };
  std::vector<TextTable> out;
  const std::string filter = r.filter == Filter::low_pass ? "low-pass" : "high-pass";
  // The requirement of each bound, as the checks (when there are some) or the bounds name it.
  auto requirement = [&](RequirementCheck::Kind k, double required, double f) {
    switch (k) {
      case RequirementCheck::Kind::attenuation:
        return "at least " + db(required) + " down at " + hertz(f);
      case RequirementCheck::Kind::passband:
        return "at most " + db(required) + " down at " + hertz(f);
      case RequirementCheck::Kind::ripple:
        return "ripple at most " + volts(required) + " peak to peak";
    }
    // A std::string and not "", because the lambda's return type is deduced and every return has
    // to agree on it.
    return std::string();
  };
  if (!s.bounds.empty()) {
    TextTable t;
    t.title = "requirements (" + filter + ")";
    for (const RequirementBound& b : s.bounds)
      t.rows.push_back({requirement(b.kind, b.required, b.f),
                        std::string(b.at_most ? "fc at most " : "fc at least ") + hertz(b.fc)});
    out.push_back(t);
    TextTable range;
    range.title = "fc that meets the requirements";
    // Infeasible comes first, since both limits may be positive there too: at least 2000 Hz with
    // at most 1000 Hz must read as "none", not as a range. After that a limit above zero counts as
    // present, and the last branch is left with the upper limit alone.
    if (!s.feasible)
      range.rows.push_back({"none: it would be at least " + hertz(s.fc_at_least) + " and at most " +
                            hertz(s.fc_at_most) + " (a first-order filter falls 20 dB a decade)"});
    else if (s.fc_at_least > 0 && s.fc_at_most > 0)
      range.rows.push_back({"from " + hertz(s.fc_at_least) + " to " + hertz(s.fc_at_most)});
    else if (s.fc_at_least > 0)
      range.rows.push_back({"from " + hertz(s.fc_at_least) + " up"});
    else
      range.rows.push_back({"up to " + hertz(s.fc_at_most)});
    if (s.fc_chosen > 0)
      range.rows.push_back(
          {"chosen: " + hertz(s.fc_chosen) + ", the " + s.chosen_from + "'s edge"});
    out.push_back(range);
  }
  // The build is required as well as the checks, because the title says which parts were checked.
  if (!s.checks.empty() && r.build) {
    const Glyphs& g = glyphs(utf8);
    TextTable t;
    t.title = std::string(r.build->standard ? "the standard parts" : "the design") +
              " against the requirements";
    // Tolerances are stored as fractions, so 0.05 is shown as 5 %.
    if (r.tolerance)
      t.title += ", worst case of R " + std::string(g.plus_minus) +
                 trimmed(significant_text(r.tolerance->r_tolerance * 100.0, digits)) + " %, C " +
                 g.plus_minus +
                 trimmed(significant_text(r.tolerance->c_tolerance * 100.0, digits)) + " %";
    for (const RequirementCheck& c : s.checks) {
      const bool ripple = c.kind == RequirementCheck::Kind::ripple;
      const std::string value = ripple ? volts(c.nominal) : db_shown(c.nominal);
      const std::string worst = ripple ? volts(c.worst) : db_shown(c.worst);
      std::vector<std::string> row = {requirement(c.kind, c.required, c.f),
                                      (ripple ? "ripple " : "loss ") + value};
      // The tolerance is the same for the whole table, so its rows all have four cells with one
      // and three without.
      if (r.tolerance) row.push_back("worst " + worst + " at fc = " + hertz(c.worst_fc));
      row.push_back(c.met ? "met" : "not met");
      t.rows.push_back(row);
    }
    out.push_back(t);
  }
  if (s.ripple) {
    TextTable t;
    t.title = "PWM of " + hertz(s.pwm->f) + ", " + volts(s.pwm->volts) + ", " +
              trimmed(significant_text(s.pwm->duty * 100.0, digits)) + " % duty, through " +
              (r.build->standard ? "the standard parts" : "the design");
    t.rows.push_back({"ripple", volts(*s.ripple) + " peak to peak",
                      "from " + volts(s.v_low) + " to " + volts(s.v_high)});
    out.push_back(t);
  }
  return out;
}

// The opening brace carries no indent and no newline follows the closing one, so the caller can
// place the object after a member name; `indent` applies to the lines after the first.
std::string requirements_json(const RequirementResult& s, const std::string& indent) {
  // The value must already be JSON text; only the name is quoted here.
  auto member = [](const char* name, const std::string& value) {
    return json_string(name) + ": " + value;
  };
  // Zero, negative and NaN all fail the comparison and become null, so an absent limit is not
  // mistaken for 0 Hz.
  auto positive = [](double x) { return x > 0 ? json_number(x) : std::string("null"); };
  const std::string inner = indent + "  ";
  std::vector<std::string> members;
  members.push_back(member("fc_at_least_Hz", positive(s.fc_at_least)));
  members.push_back(member("fc_at_most_Hz", positive(s.fc_at_most)));
  members.push_back(member("feasible", s.feasible ? "true" : "false"));
  members.push_back(member("fc_chosen_Hz", positive(s.fc_chosen)));
  members.push_back(
      member("chosen_from", s.chosen_from.empty() ? "null" : json_string(s.chosen_from)));
  std::string bounds = "[";
  for (std::size_t i = 0; i < s.bounds.size(); ++i) {
    const RequirementBound& b = s.bounds[i];
    // The key itself tells the direction of the bound, so a reader must look for either
    // fc_at_most_Hz or fc_at_least_Hz.
    bounds += (i ? ", {" : "{") + member("kind", json_string(kind_name(b.kind))) + ", " +
              member(b.at_most ? "fc_at_most_Hz" : "fc_at_least_Hz", json_number(b.fc)) + "}";
  }
  members.push_back(member("bounds", bounds + "]"));
  std::string checks = "[";
  for (std::size_t i = 0; i < s.checks.size(); ++i) {
    const RequirementCheck& c = s.checks[i];
    const bool ripple = c.kind == RequirementCheck::Kind::ripple;
    // Each check starts its own line, two spaces deeper than the members; the separator goes
    // before an item, so none trails.
    checks += i ? ",\n" : "\n";
    checks += inner + "  {" + member("kind", json_string(kind_name(c.kind))) + ", " +
              member(ripple ? "required_V" : "required_dB", json_number(c.required)) + ", " +
              member("f_Hz", json_number(c.f)) + ", " +
              member(ripple ? "nominal_V" : "nominal_dB", json_number(c.nominal)) + ", " +
              member(ripple ? "worst_V" : "worst_dB", json_number(c.worst)) + ", " +
              member("worst_fc_Hz", json_number(c.worst_fc)) + ", " +
              member("met", c.met ? "true" : "false") + "}";
  }
  // With no checks the brackets close at once as "[]"; otherwise the closing one gets its own line
  // at member depth.
  members.push_back(member("checks", checks + (s.checks.empty() ? "]" : "\n" + inner + "]")));
  // The key is written in either case, with null unless both the PWM and its ripple are present.
  if (s.pwm && s.ripple)
    members.push_back(member("pwm", "{" + member("f_Hz", json_number(s.pwm->f)) + ", " +
                                        member("V", json_number(s.pwm->volts)) + ", " +
                                        member("duty", json_number(s.pwm->duty)) + ", " +
                                        member("ripple_V", json_number(*s.ripple)) + ", " +
                                        member("v_low_V", json_number(s.v_low)) + ", " +
                                        member("v_high_V", json_number(s.v_high)) + "}"));
  else
    members.push_back(member("pwm", "null"));
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i)
    out += inner + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
  return out + indent + "}";
}

}  // namespace design
