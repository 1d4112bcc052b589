// The step response as the front ends show it: its text tables (the levels' times, the threshold,
// the settling, v(t)), its JSON member and its CSV table. The same numbers in each, from the
// Result's StepResponse. Needs the runtime started; everything returned is the caller's.
#pragma once

#include <string>
#include <vector>

#include "designer/core/texts.h"

namespace design {

// The tables of one step response: the times (title "step response (low-pass, 0 to 100 % of the
// step)"), then v(t) when a time sweep was asked for. `of` names whose response it is ("" or " of
// the standard parts (tau = 1.000 ms)").
std::vector<TextTable> step_texts(const StepResponse& s, const std::string& of, int digits,
                                  bool utf8);

// The JSON object of a step response (members on their own lines at `indent`).
std::string step_json(const StepResponse& s, const std::string& indent);

// The CSV of v(t): t_s, v (the fraction of the step, or volts with a supply), and the standard
// parts' v beside it when given.
std::string step_csv(const StepResponse& s, const StepResponse* parts);

}  // namespace design
