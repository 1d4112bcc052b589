// The design as a SPICE netlist, which ngspice runs as it is (ngspice -b FILE.cir): the circuit
// the filter is built into (the source's resistance, each section's R and C, a unity-gain buffer
// as a voltage-controlled voltage source of gain 1, the load), driven by V1 from node "in", its
// output at node "out"; an AC sweep over three decades each side of the corner (40 points a
// decade) with .print of the gain in dB and the phase; and, when the design has a step response,
// a transient: V1 steps from v0 (0) to the supply (1 V) in a billionth of the time constant, from
// the DC operating point at v0, and .print gives v(out) to 7 time constants (at most a thousandth
// of one per step). The transient is the circuit's own: with a load, more sections or a band it
// differs from the single RC's step times that the designer prints.
//
// The parts are the build's (the standard ones when chosen); each value is the shortest decimal
// that reads back as its double. The text is ASCII with LF line ends. Needs the runtime started.
#pragma once

#include <string>

#include "designer/core/design.h"

namespace design {

// The netlist, or "" when nothing can be built (a pair search that found no pair).
std::string render_netlist(const Result& r);

// The circuit a Result is built into: Result::circuit's, or the single section of its build.
// Empty when there is no build.
Circuit built_circuit(const Result& r);

}  // namespace design
