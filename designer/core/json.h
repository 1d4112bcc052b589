// The Result as one JSON object: every value in SI base units (ohms, farads, hertz, seconds,
// radians per second, decibels, degrees; errors and tolerances as fractions, 0.01 for 1 %), every
// number the shortest text that reads back as the double it is (JavaScript's layout). The web page
// and `zeltra-design --json` print the same text.
//
//   {"filter": "low-pass", "given": ["R", "C"], "R_ohm": 4700, "C_F": 1e-7, "fc_Hz": ...,
//    "tau_s": ..., "omega_rad_per_s": ..., "part": null, "pairs": null, "build": {...},
//    "tolerance": null, "at": [...], "at_parts": [...], "sweep": [...], "sweep_parts": [...]}
//
// "part": the computed part's standard neighbours ({"part": "C", "series": "E12", "below":
// {"value": ..., "fc_Hz": ..., "error": ...}, "above": ..., "chosen": "below"}); "pairs": the pair
// search ({"R_series", "C_series", "R_range_ohm", "C_range_F", "best": [{"R_ohm", "C_F", "fc_Hz",
// "error"}, ...]}); "build": what the filter is built of ({"standard": true, "R_ohm", "C_F",
// "fc_Hz"}); "tolerance": {"R", "C", "fc_low_Hz", "fc_high_Hz"}; each point {"f_Hz", "gain_dB",
// "gain_ratio", "phase_deg", "group_delay_s"}. Absent things are null or [].
#pragma once

#include <string>
#include <string_view>

#include "designer/core/design.h"

namespace design {

// A text as a JSON string: in double quotes, with \" and \\, \n, \t, \r and \u00XX for the other
// control characters, so on one line (the messages quote arguments so too).
std::string json_string(std::string_view s);

// The object and a line feed. Needs the runtime started.
std::string render_json(const Result& r);
// {"error": "<line>", "status": <status>} and a line feed: the web page's answer to a command
// line that cannot be run.
std::string render_json_error(const std::string& line, int status);

}  // namespace design
