/*
 * Renders a Result as JSON text by joining strings from the inside out: small helpers turn
 * numbers, points and parts into values, member() puts a name before each value, and render_json()
 * joins the members in a fixed order. The main members are written even when they have no value,
 * as null or an empty list, while those for requirements, yield, step, circuit and output
 * amplitude are left out when the Result has none. Indentation is passed down or written in by
 * hand, so moving a member to another depth means changing its spaces too.
 */
#include "designer/core/json.h"

#include "designer/core/numbers.h"
#include "designer/core/requirements_render.h"
#include "designer/core/time_domain_render.h"
#include "designer/core/yield_render.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_render_json{"DESIGN.RENDER.JSON", 2};

using design_numbers::json_number;

// Every quoted text here, names included, comes through json_string(), so the escaping rules are
// in one place.
std::string string_text(std::string_view s) {
  return json_string(s);
}

// Returns one member of an object, written "name": value.
std::string member(std::string_view name, const std::string& value) {
  // The value goes in as it stands and must already be JSON: a text has to pass through
  // string_text() first, while numbers, true, false, null, lists and objects are given bare.
  return string_text(name) + ": " + value;
}

// Returns an object of members on one line.
std::string object_line(std::initializer_list<std::string> members) {
  std::string out = "{";
  bool first = true;
  for (const std::string& m : members) {
    if (!first) out += ", ";
    out += m;
    first = false;
  }
  return out + "}";
}

// Returns a list of items, one per line at `indent`, with the closing bracket one level out.
std::string list(const std::vector<std::string>& items, const std::string& indent) {
  // An empty list stays on one line as [], whatever the indent.
  if (items.empty()) return "[]";
  std::string out = "[\n";
  // JSON allows no comma after the last item, hence the test against the size.
  for (std::size_t i = 0; i < items.size(); ++i)
    out += indent + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  // The indent must have at least two characters, or substr throws. With six spaces the items
  // stand at six and the closing bracket at four.
  return out + indent.substr(2) + "]";
}

std::string point_text(const Point& p) {
  return object_line({member("f_Hz", json_number(p.f)), member("gain_dB", json_number(p.gain_db)),
                      member("gain_ratio", json_number(p.gain_ratio)),
                      member("phase_deg", json_number(p.phase_deg)),
                      member("group_delay_s", json_number(p.group_delay))});
}

std::string points(const std::vector<Point>& ps, const std::string& indent) {
  std::vector<std::string> items;
  items.reserve(ps.size());
  for (const Point& p : ps) items.push_back(point_text(p));
  return list(items, indent);
}

// A missing neighbour, as when the series has no value on that side, becomes null in place of the
// whole object.
std::string candidate_text(const std::optional<Candidate>& c) {
  if (!c) return "null";
  return object_line({member("value", json_number(c->value)), member("fc_Hz", json_number(c->fc)),
                      member("error", json_number(c->error))});
}

// Returns a range as [low, high].
std::string pair_list(const Range& range) {
  std::string out = "[";
  out += json_number(range.low);
  out += ", ";
  out += json_number(range.high);
  return out + "]";
}

// Serves the fields where 0 means not given or none: a load_r of 0 becomes null. A NaN fails the
// comparison and becomes null as well. Decibels, phases and errors may rightly be zero or
// negative, so they go to json_number() directly.
std::string positive_or_null(double x) {
  return x > 0 ? json_number(x) : "null";
}

// The circuit around the filter.
std::string section_text(const Section& s) {
  return object_line(
      {member("kind", string_text(s.kind == Filter::low_pass ? "low-pass" : "high-pass")),
       member("R_ohm", json_number(s.r)), member("C_F", json_number(s.c)),
       member("buffered", s.buffered ? "true" : "false")});
}

// The object is a member of the top level, which stands at two spaces: its own members are
// therefore at four, the items of its lists at six and its closing brace back at two. The source's
// resistance is written as a number even when 0, since that is an ideal source, whereas a load of
// 0 means no load and gives null.
std::string circuit_text(const CircuitResult& cr) {
  const Circuit& c = cr.circuit;
  std::vector<std::string> sections;
  for (const Section& s : c.sections) sections.push_back(section_text(s));
  const std::string indent(6, ' ');
  const std::string in = ",\n    ";
  return "{\n    " + member("source_ohm", json_number(c.source_r)) + in +
         member("load_ohm", positive_or_null(c.load_r)) + in +
         member("load_F", positive_or_null(c.load_c)) + in +
         member("sections", list(sections, indent)) + in +
         member("wanted_fc_Hz", positive_or_null(cr.wanted_fc)) + in +
         member("section_fc_Hz", positive_or_null(cr.section_fc)) + in +
         member("passband_gain_ratio", json_number(cr.passband_ratio)) + in +
         member("passband_gain_dB", json_number(cr.passband_db)) + in +
         member("fc_Hz", positive_or_null(cr.fc)) + in +
         member("centre_Hz", positive_or_null(cr.centre)) + in +
         member("fc_low_Hz", positive_or_null(cr.fc_low)) + in +
         member("fc_high_Hz", positive_or_null(cr.fc_high)) + in +
         member("at", points(cr.at, indent)) + in + member("sweep", points(cr.sweep, indent)) +
         "\n  }";
}

// A corner is a full Result, but only its filter, fc, parts and build are written, on one line. R
// and C are null when the corner was designed from its frequency alone; the build then tells which
// parts were taken, or is null when nothing could be built.
std::string corner_text(const Result& r) {
  return object_line(
      {member("filter", string_text(r.filter == Filter::low_pass ? "low-pass" : "high-pass")),
       member("fc_Hz", json_number(r.fc)), member("R_ohm", positive_or_null(r.r)),
       member("C_F", positive_or_null(r.c)),
       member("build", r.build
                           ? object_line({member("standard", r.build->standard ? "true" : "false"),
                                          member("R_ohm", json_number(r.build->r)),
                                          member("C_F", json_number(r.build->c)),
                                          member("fc_Hz", json_number(r.build->fc))})
                           : std::string("null"))});
}

}  // namespace

// Returns the text with its quotes. Quotes, backslashes and control characters below 0x20 are
// escaped; all other bytes are copied unchanged, so UTF-8 text stays as it is and the output is
// valid UTF-8 only if the input was.
std::string json_string(std::string_view s) {
  static const char k_hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    // Where char is signed, a byte such as 0xC3 is negative: it would pass the test for control
    // characters and give a negative index into k_hex. The unsigned copy prevents both.
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += k_hex[u >> 4];
          out += k_hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

namespace {

using Members = std::vector<std::string>;

// Returns the quantities that were given as a list of their names.
std::string given_member(const Result& r) {
  // The bits are tested one by one because several may be set: a given of 3 is given_r with
  // given_c and yields ["R", "C"]. A new Given bit needs its own line here to show up in the
  // output.
  std::vector<std::string> given;
  if (r.given & given_r) given.push_back(string_text("R"));
  if (r.given & given_c) given.push_back(string_text("C"));
  if (r.given & given_fc) given.push_back(string_text("fc"));
  if (r.given & given_tau) given.push_back(string_text("tau"));
  if (r.given & given_delay) given.push_back(string_text("delay"));
  if (r.given & given_requirements) given.push_back(string_text("requirements"));
  std::string given_text = "[";
  for (std::size_t i = 0; i < given.size(); ++i) given_text += (i ? ", " : "") + given[i];
  return member("given", given_text + "]");
}

// Returns the standard part chosen for the computed R or C, or null.
std::string part_member(const Result& r) {
  if (!r.part) return member("part", "null");
  const PartChoice& p = *r.part;
  // chose_above is false by default, so with neither neighbour present it would read as a choice
  // of the lower one; chosen is null in that case.
  return member(
      "part",
      "{\n" + std::string(4, ' ') + member("part", string_text(std::string(1, p.part))) +
          ",\n    " + member("series", string_text(series_name(p.series))) + ",\n    " +
          member("below", candidate_text(p.below)) + ",\n    " +
          member("above", candidate_text(p.above)) + ",\n    " +
          member("chosen", p.below || p.above ? string_text(p.chose_above ? "above" : "below")
                                              : std::string("null")) +
          "\n  }");
}

// Returns the pair search with its best pairs, or null.
std::string pairs_member(const Result& r) {
  if (!r.pairs) return member("pairs", "null");
  const Result::PairSearch& s = *r.pairs;
  std::vector<std::string> best;
  // Keeps the order of the search, best pair first, so a pick of 1 refers to the first item of
  // this list.
  for (const Pair& p : s.best) {
    // The line's other pairs are decade shifts of R against C.
    std::string alternatives = "[";
    for (std::size_t i = 0; i < p.alternatives.size(); ++i)
      alternatives +=
          (i ? ", " : "") + object_line({member("R_ohm", json_number(p.alternatives[i].r)),
                                         member("C_F", json_number(p.alternatives[i].c))});
    best.push_back(
        object_line({member("R_ohm", json_number(p.r)), member("C_F", json_number(p.c)),
                     member("fc_Hz", json_number(p.fc)), member("error", json_number(p.error)),
                     member("alternatives", alternatives + "]")}));
  }
  // Indexed by the value of Round, so the names must stand in the order of its enumerators, and a
  // new enumerator needs a name here or the index runs past the array.
  const char* const k_rounds[] = {"nearest", "up", "down"};
  return member(
      "pairs",
      "{\n    " + member("R_series", string_text(series_name(s.r_series))) + ",\n    " +
          member("C_series", string_text(series_name(s.c_series))) + ",\n    " +
          member("R_range_ohm", pair_list(s.r_range)) + ",\n    " +
          member("C_range_F", pair_list(s.c_range)) + ",\n    " +
          member("round", string_text(k_rounds[static_cast<int>(s.round)])) + ",\n    " +
          member("pick", s.pick > 0 ? design_numbers::integer_text(s.pick) : std::string("null")) +
          ",\n    " + member("best", list(best, std::string(6, ' '))) + "\n  }");
}

// Returns the build, or null.
std::string build_member(const Result& r) {
  // A build is absent when no pair lies in the ranges. With standard false, R and C are the exact
  // values and not parts of a series.
  if (!r.build) return member("build", "null");
  return member("build", object_line({member("standard", r.build->standard ? "true" : "false"),
                                      member("R_ohm", json_number(r.build->r)),
                                      member("C_F", json_number(r.build->c)),
                                      member("fc_Hz", json_number(r.build->fc))}));
}

// Returns the tolerances and the fc range they give, or null.
std::string tolerance_member(const Result& r) {
  if (!r.tolerance) return member("tolerance", "null");
  // The tolerances are fractions, 0.01 for 1 %. The lower fc belongs to the highest R and C,
  // because fc falls as their product rises.
  const ToleranceRange& t = *r.tolerance;
  return member("tolerance", object_line({member("R", json_number(t.r_tolerance)),
                                          member("C", json_number(t.c_tolerance)),
                                          member("fc_low_Hz", json_number(t.fc_low)),
                                          member("fc_high_Hz", json_number(t.fc_high))}));
}

// The requirements, the yield and the step response appear only when they were asked for.
void add_asked_members(const Result& r, Members& members) {
  if (r.requirements) members.push_back(member("requirements", requirements_json(*r.requirements, "  ")));
  if (r.monte_carlo) members.push_back(member("monte_carlo", yield_json(*r.monte_carlo)));
  // step_parts depends on step: without a step neither member appears, and with a step but no
  // standard parts step_parts is present as null. A reader can thus tell not asked for from
  // nothing to show.
  if (r.step) {
    members.push_back(member("step", step_json(*r.step, "  ")));
    members.push_back(
        member("step_parts", r.step_parts ? step_json(*r.step_parts, "  ") : std::string("null")));
  }
}

// The circuit around the filter appears when the design has one, and so do a band's corners
// (null when the design is no band).
void add_circuit_members(const Result& r, Members& members, const std::string& indent) {
  // The two members come and go together: if either the circuit or the band exists both are
  // written, the other one as null.
  if (!r.circuit && r.band.empty()) return;
  members.push_back(member("circuit", r.circuit ? circuit_text(*r.circuit) : "null"));
  std::vector<std::string> corners;
  for (const Result& corner : r.band) corners.push_back(corner_text(corner));
  members.push_back(member("band", r.band.empty() ? "null" : list(corners, indent)));
}

// The input's amplitude appears when it is given, and so does the output's amplitude at each
// frequency (the circuit's when there is one), as the CSV's output_V column.
void add_output_members(const Result& r, Members& members) {
  // Written as a negated comparison so that a NaN amplitude is left out too, which a test for vin
  // <= 0 would let through.
  if (!(r.vin > 0)) return;
  members.push_back(member("vin_V", json_number(r.vin)));
  const bool circuit = r.circuit.has_value();
  // Each name is paired with a pointer to its points, which avoids copying them; r outlives the
  // loop. The first pair spells out its type because the list's element type cannot be deduced
  // from bare braces. With a circuit its own points are taken, as the loaded output differs from
  // the ideal filter's, and for a band the Result's own lists are empty. An amplitude of 2 V at a
  // gain ratio of 0.5 gives 1 V, and no points give [].
  for (const auto& [name, ps] : {std::pair<const char*, const std::vector<Point>*>{
                                     "at_output_V", circuit ? &r.circuit->at : &r.at},
                                 {"sweep_output_V", circuit ? &r.circuit->sweep : &r.sweep}}) {
    std::string values = "[";
    for (std::size_t i = 0; i < ps->size(); ++i)
      values += (i > 0 ? ", " : "") + json_number(r.vin * (*ps)[i].gain_ratio);
    members.push_back(member(name, values + "]"));
  }
}

}  // namespace

std::string render_json(const Result& r) {
  // Declared first so that the procedure's frame spans the whole rendering and ends when the
  // function returns.
  Frame frame(k_render_json);
  Members members;
  members.push_back(
      member("filter", string_text(r.filter == Filter::low_pass ? "low-pass" : "high-pass")));
  members.push_back(given_member(r));
  // R and C are 0 when fc or tau alone was given, and so become null here; the pairs member then
  // holds the values to choose from.
  members.push_back(member("R_ohm", positive_or_null(r.r)));
  members.push_back(member("C_F", positive_or_null(r.c)));
  members.push_back(member("fc_Hz", json_number(r.fc)));
  members.push_back(member("tau_s", json_number(r.tau)));
  members.push_back(member("omega_rad_per_s", json_number(r.omega)));
  members.push_back(part_member(r));
  members.push_back(pairs_member(r));
  members.push_back(build_member(r));
  members.push_back(tolerance_member(r));
  const std::string indent(4, ' ');
  // The lists for the standard parts are written even when empty, so the same names are present
  // for any design. Entry i of at_parts is at the same frequency as entry i of at. The plot's
  // curves are not part of this text.
  members.push_back(member("at", points(r.at, indent)));
  members.push_back(member("at_parts", points(r.at_parts, indent)));
  members.push_back(member("sweep", points(r.sweep, indent)));
  members.push_back(member("sweep_parts", points(r.sweep_parts, indent)));
  // These three append to the same vector, so the order of the calls is the order of the members
  // in the text.
  add_asked_members(r, members);
  add_circuit_members(r, members, indent);
  add_output_members(r, members);
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i)
    out += "  " + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
  return out + "}\n";
}

// The line may quote an argument as the user typed it, so it is escaped like any other text. A
// status of 2 gives {"error": "...", "status": 2} and a line feed, on one line unlike a rendered
// Result.
std::string render_json_error(const std::string& line, int status) {
  std::string out = "{";
  out += member("error", string_text(line));
  out += ", ";
  out += member("status", design_numbers::integer_text(status));
  return out + "}\n";
}

}  // namespace design
