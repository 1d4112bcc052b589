// The response table as CSV: a header line, then one line per frequency of --at, then of --sweep,
// with the standard parts' gain and phase in three more columns when the build has them; numbers
// as in the JSON (SI units, the shortest text that reads back). `zeltra-design --csv` prints it
// and the web page downloads it.
#pragma once

#include <string>

#include "designer/core/design.h"

namespace design {

// Needs the runtime started.
std::string render_csv(const Result& r);

}  // namespace design
