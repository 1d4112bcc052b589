#include "designer/core/csv.h"

#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_render_csv{"DESIGN.RENDER.CSV", 2};

using design_numbers::json_number;

std::string row(const Point& p, const Point* parts) {
  std::string line = json_number(p.f) + "," + json_number(p.gain_db) + "," +
                     json_number(p.gain_ratio) + "," + json_number(p.phase_deg);
  if (parts != nullptr)
    for (double x : {parts->gain_db, parts->gain_ratio, parts->phase_deg}) {
      line += ',';
      line += json_number(x);
    }
  return line + "\n";
}

}  // namespace

std::string render_csv(const Result& r) {
  Frame frame(k_render_csv);
  const bool parts = !r.at_parts.empty() || !r.sweep_parts.empty();
  std::string out = "f_Hz,gain_dB,gain_ratio,phase_deg";
  if (parts) out += ",parts_gain_dB,parts_gain_ratio,parts_phase_deg";
  out += "\n";
  for (std::size_t i = 0; i < r.at.size(); ++i)
    out += row(r.at[i], parts ? &r.at_parts[i] : nullptr);
  for (std::size_t i = 0; i < r.sweep.size(); ++i)
    out += row(r.sweep[i], parts ? &r.sweep_parts[i] : nullptr);
  return out;
}

}  // namespace design
