#include "designer/core/csv.h"

#include "designer/core/numbers.h"
#include "designer/core/time_domain_render.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_render_csv{"DESIGN.RENDER.CSV", 2};

using design_numbers::json_number;

std::string row(const Point& p, const Point* parts) {
  std::string line = json_number(p.f) + "," + json_number(p.gain_db) + "," +
                     json_number(p.gain_ratio) + "," + json_number(p.phase_deg) + "," +
                     json_number(p.group_delay);
  if (parts != nullptr)
    for (double x : {parts->gain_db, parts->gain_ratio, parts->phase_deg, parts->group_delay}) {
      line += ',';
      line += json_number(x);
    }
  return line + "\n";
}

// The circuit's columns and the output's amplitude after a row (without its line feed).
std::string circuit_cells(const Result& r, const Point* circuit, const Point& exact) {
  std::string cells;
  if (circuit != nullptr)
    for (double x :
         {circuit->gain_db, circuit->gain_ratio, circuit->phase_deg, circuit->group_delay}) {
      cells += ',';
      cells += json_number(x);
    }
  if (r.vin > 0) {
    cells += ',';
    cells += json_number(r.vin * (circuit != nullptr ? circuit->gain_ratio : exact.gain_ratio));
  }
  return cells;
}

}  // namespace

std::string render_csv(const Result& r) {
  Frame frame(k_render_csv);
  // The step's v(t), when it was asked for (the option reader takes no frequency table with it).
  if (r.step && !r.step->points.empty())
    return step_csv(*r.step, r.step_parts ? &*r.step_parts : nullptr);
  const bool band = !r.band.empty();
  const bool plot_only = r.at.empty() && r.sweep.empty();
  const bool parts =
      !r.at_parts.empty() || !r.sweep_parts.empty() || (plot_only && !r.plot_parts.empty());
  const bool circuit = r.circuit.has_value() && (band || !plot_only);
  std::string out = band ? "f_Hz" : "f_Hz,gain_dB,gain_ratio,phase_deg,group_delay_s";
  if (parts) out += ",parts_gain_dB,parts_gain_ratio,parts_phase_deg,parts_group_delay_s";
  if (circuit) out += ",circuit_gain_dB,circuit_gain_ratio,circuit_phase_deg,circuit_group_delay_s";
  if (r.vin > 0) out += ",output_V";
  out += "\n";
  auto rows = [&](const std::vector<Point>& exact, const std::vector<Point>& of_parts,
                  const std::vector<Point>* of_circuit) {
    for (std::size_t i = 0; i < exact.size(); ++i) {
      std::string line = row(exact[i], parts ? &of_parts[i] : nullptr);
      line.pop_back();
      out += line + circuit_cells(r, of_circuit ? &(*of_circuit)[i] : nullptr, exact[i]) + "\n";
    }
  };
  if (band) {
    // A band has only the circuit's response.
    if (!circuit) return out;  // no pair in the ranges for a corner
    for (const std::vector<Point>* ps : {&r.circuit->at, &r.circuit->sweep, &r.plot})
      for (const Point& p : *ps) out += json_number(p.f) + circuit_cells(r, &p, p) + "\n";
    return out;
  }
  rows(r.at, r.at_parts, circuit ? &r.circuit->at : nullptr);
  rows(r.sweep, r.sweep_parts, circuit ? &r.circuit->sweep : nullptr);
  // Without --at and --sweep: the plot's points (the circuit has no response there).
  if (plot_only) rows(r.plot, r.plot_parts, nullptr);
  return out;
}

}  // namespace design
