// Requirements as the front ends show it: the bounds of fc and its choice, the build's
// worst-case checks and a PWM's ripple, as text tables and as JSON. Needs the runtime started;
// everything returned is the caller's.
#pragma once

#include <string>
#include <vector>

#include "designer/core/texts.h"

namespace design {

// The tables: "requirements (low-pass)" with a row per requirement and the range of fc; the
// build's checks "the standard parts against the requirements, worst case of R ±1 %, C ±5 %";
// the PWM's ripple.
std::vector<TextTable> requirements_texts(const Result& r, int digits, bool utf8);

// The JSON object of the requirements (members on their own lines at `indent` + 2).
std::string requirements_json(const RequirementResult& s, const std::string& indent);

}  // namespace design
