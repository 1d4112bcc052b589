/*
 * Turns a finished yield into a text table for people and a JSON object for programs. Both take
 * the numbers from the same YieldResult; the table also sets each fc point against the build's fc
 * and names the tolerances, so it needs the whole Result. The seed goes through seed_text in both,
 * so that its full 64-bit range prints.
 */
#include "designer/core/yield_render.h"

#include "designer/core/json.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_yield_texts{"DESIGN.YIELD.TEXTS", 3};

using design_numbers::json_number;
using design_numbers::significant_text;

using design_numbers::trimmed;

// A seed's decimal digits (a 64-bit count, beyond the integer form's reach above 2^63).
std::string seed_text(std::uint64_t seed) {
  std::string digits;
  // The body runs once even for seed 0, which gives "0"; digits come lowest first, hence the
  // insertion at the front.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + seed % 10));
    seed /= 10;
  } while (seed > 0);
  return digits;
}

}  // namespace

TextTable yield_texts(const Result& r, int digits, bool utf8) {
  Frame frame(k_yield_texts);
  // r.monte_carlo, r.tolerance and r.build are dereferenced unchecked, so all three must be set
  // before the call.
  const YieldResult& y = *r.monte_carlo;
  const Glyphs& g = glyphs(utf8);
  auto hertz = [&](double x) { return design_numbers::si_text(x, digits, "Hz", utf8); };
  TextTable t;
  t.title = "yield of " + design_numbers::integer_text(y.draws) + " draws (" +
            (y.normal ? "normal, the tolerances at 3 sigma" : "uniform") + " within R " +
            g.plus_minus + trimmed(significant_text(r.tolerance->r_tolerance * 100.0, digits)) +
            " %, C " + g.plus_minus +
            trimmed(significant_text(r.tolerance->c_tolerance * 100.0, digits)) + " %, seed " +
            seed_text(y.seed) + ")";
  const double fc = r.build->fc;
  // The error is a signed fraction of the build's fc: 950 Hz against 1000 Hz gives -0.05.
  t.rows.push_back({"fc 0.1 %", hertz(y.fc_low), percent_text(y.fc_low / fc - 1.0, digits)});
  t.rows.push_back({"fc 50 %", hertz(y.fc_median), percent_text(y.fc_median / fc - 1.0, digits)});
  t.rows.push_back({"fc 99.9 %", hertz(y.fc_high), percent_text(y.fc_high / fc - 1.0, digits)});
  if (y.meets)
    t.rows.push_back({"meets the requirements",
                      trimmed(significant_text(*y.meets * 100.0, digits)) + " % of the draws", ""});
  return t;
}

std::string yield_json(const YieldResult& y) {
  auto member = [](const char* name, const std::string& value) {
    return json_string(name) + ": " + value;
  };
  std::string out = "{";
  out += member("draws", design_numbers::integer_text(y.draws)) + ", ";
  out += member("seed", seed_text(y.seed)) + ", ";
  out += member("distribution", json_string(y.normal ? "normal" : "uniform")) + ", ";
  out += member("fc_0.1%_Hz", json_number(y.fc_low)) + ", ";
  out += member("fc_50%_Hz", json_number(y.fc_median)) + ", ";
  out += member("fc_99.9%_Hz", json_number(y.fc_high)) + ", ";
  // Without bounds the member is still written, as null, so the object has the same members either
  // way.
  out += member("meets", y.meets ? json_number(*y.meets) : std::string("null"));
  return out + "}";
}

}  // namespace design
