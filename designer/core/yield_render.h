// The yield as the front ends show it: its text table and its JSON object. Needs the runtime
// started; everything returned is the caller's.
#pragma once

#include <string>

#include "designer/core/texts.h"

namespace design {

// "yield of 10000 draws (uniform within R ±1 %, C ±5 %, seed 1)": fc's 0.1 %, 50 % and 99.9 %
// points, their errors against the build's fc, and the share that meets the requirements.
TextTable yield_texts(const Result& r, int digits, bool utf8);

// The JSON object of the yield, on one line.
std::string yield_json(const YieldResult& y);

}  // namespace design
