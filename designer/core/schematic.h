// The schematic of the circuit a design is built into, as SVG: the input terminal "in" at the
// left, the source's resistance, each section (a low-pass: R along the signal wire, C down to
// ground; a high-pass: C along the wire, R down to ground) with its name and value, a unity-gain
// buffer (a triangle marked x1) where one drives a section, the load's R and C down to ground,
// and the output terminal "out" at the right; every shunt part ends in a ground symbol.
//
// The parts are the build's (the standard ones when chosen), their values at the command's
// significant digits. The layout is a row of fixed-width cells, one per element, so the width
// grows with the sections. The text is UTF-8 (XML's own encoding); names and values carry no
// character that XML escapes. Needs the runtime started.
#pragma once

#include <string>

#include "designer/core/design.h"

namespace design {

// The schematic, or "" when nothing can be built (a pair search that found no pair).
std::string render_schematic(const Result& r, int digits);

}  // namespace design
