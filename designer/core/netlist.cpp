#include "designer/core/netlist.h"

#include "designer/core/circuit.h"
#include "designer/core/math.h"
#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_render_netlist{"DESIGN.RENDER.NETLIST", 1};

using design_numbers::integer_text;
using design_numbers::json_number;

constexpr int k_ac_points_per_decade = 40;
constexpr double k_ac_decades_each_side = 1000.0;  // fc / 1000 to fc x 1000
// The step's rise, a fraction of the time constant: its delay of half of it is far below what a
// simulator resolves.
constexpr double k_rise_of_tau = 1e-9;
constexpr double k_steps_per_tau = 1000.0;

// A time or frequency of the analyses, kept to 12 significant digits (2.31e-7, not
// 2.3100000000000002e-7): the analyses' ends need no more.
std::string short_number(double x) {
  return json_number(design_numbers::with_significant_digits(x, 12));
}

std::string kind_name(Filter f) {
  return f == Filter::low_pass ? "low-pass" : "high-pass";
}

// The corner the AC sweep centres on: the circuit's -3 dB frequency (a band's centre).
double sweep_centre(const Result& r, const Circuit& c) {
  if (r.circuit) {
    if (r.circuit->centre > 0) return r.circuit->centre;
    if (r.circuit->fc > 0) return r.circuit->fc;
  }
  return centre_frequency(c);
}

// The slowest time constant of the circuit: the sum of its R C products (and the source's and
// the load's with them), long enough for 7 of them to settle any of the circuits.
double slowest_tau(const Circuit& c) {
  double tau = 0, capacitance = c.load_c;
  for (const Section& s : c.sections) {
    tau += s.r * s.c;
    capacitance += s.c;
  }
  return tau + c.source_r * capacitance +
         (c.sections.empty() ? 0.0 : c.sections.back().r * c.load_c);
}

}  // namespace

Circuit built_circuit(const Result& r) {
  if (r.circuit) return r.circuit->circuit;
  Circuit c;
  if (r.build) c.sections.push_back({r.filter, r.build->r, r.build->c, false});
  return c;
}

std::string render_netlist(const Result& r) {
  Frame frame(k_render_netlist);
  const Circuit c = built_circuit(r);
  if (c.sections.empty()) return "";
  std::string out;
  out += "* RC filter: " + integer_text(static_cast<std::int64_t>(c.sections.size())) +
         (c.sections.size() == 1 ? " section" : " sections") + ", written by zeltra-design\n";
  out += "* in: the input, out: the output, 0: ground\n";

  // The source: a step from v0 to the supply when the design has a step response, AC 1 for the
  // sweep.
  double v0 = 0, v1 = 1;
  if (r.step && r.step->ask.supply) {
    v0 = r.step->ask.v0;
    v1 = *r.step->ask.supply;
  }
  const double tau = slowest_tau(c);
  std::string source = "V1 in 0 DC " + json_number(v0) + " AC 1";
  if (r.step)
    source += " PWL(0 " + json_number(v0) + " " + short_number(tau * k_rise_of_tau) + " " +
              json_number(v1) + ")";
  out += source + "\n";

  std::string node = "in";
  if (c.source_r > 0) {
    out += "RS in s " + json_number(c.source_r) + "\n";
    node = "s";
  }
  for (std::size_t i = 0; i < c.sections.size(); ++i) {
    const Section& s = c.sections[i];
    const std::string n = integer_text(static_cast<std::int64_t>(i + 1));
    if (i > 0 && s.buffered) {
      // A buffer: the voltage of the node before it, of gain 1, drawing no current.
      out += "E" + n + " b" + n + " 0 " + node + " 0 1\n";
      node = "b" + n;
    }
    const std::string next = i + 1 == c.sections.size() ? "out" : "n" + n;
    out += "* section " + n + ": " + kind_name(s.kind) + "\n";
    if (s.kind == Filter::low_pass) {
      out += "R" + n + " " + node + " " + next + " " + json_number(s.r) + "\n";
      out += "C" + n + " " + next + " 0 " + json_number(s.c) + "\n";
    } else {
      out += "C" + n + " " + node + " " + next + " " + json_number(s.c) + "\n";
      out += "R" + n + " " + next + " 0 " + json_number(s.r) + "\n";
    }
    node = next;
  }
  if (c.load_r > 0) out += "RL out 0 " + json_number(c.load_r) + "\n";
  if (c.load_c > 0) out += "CL out 0 " + json_number(c.load_c) + "\n";

  // Saved for every analysis: ngspice's batch mode saves only the vectors of the first one's
  // .print otherwise, and the transient after the sweep would save nothing.
  out += ".save v(out)\n";
  const double centre = sweep_centre(r, c);
  out += ".ac dec " + integer_text(k_ac_points_per_decade) + " " +
         short_number(centre / k_ac_decades_each_side) + " " +
         short_number(centre * k_ac_decades_each_side) + "\n";
  out += ".print ac vdb(out) vp(out)\n";
  if (r.step) {
    const double stop = k_step_sweep_taus * tau;
    out += ".tran " + short_number(tau / k_steps_per_tau) + " " + short_number(stop) + " 0 " +
           short_number(tau / k_steps_per_tau) + "\n";
    out += ".print tran v(out)\n";
  }
  out += ".end\n";
  return out;
}

}  // namespace design
