// The web page's front end renders a design (the page itself: index.html, page.js, page.css beside
// this): what the page shows of a command line, as one JSON object that its script only puts into
// the page. Every number in it is a text of the core (designer/core/texts.h), so the page's script
// does no arithmetic of its own.
//
//   {"status": 0, "title": "RC low-pass filter",
//    "values": [["R", "4.700 kΩ", "given"], ["C", "100.0 nF", "given"], ["fc", "338.6 Hz", ...],
//               ...],
//    "part": null or {"title": ..., "rows": [["below", "15.00 nF", "1.061 kHz", "+6.103 %",
//                     "chosen"], ...], "none": ...},
//    "pairs": null or a table, "tolerance": null or a table, "responses": [tables],
//    "circuit": null or a table, "step": [tables], "requirements": [tables], "yield": null or a table,
//    "band": [{"title": ..., "values": a table, "part": null or a table}],
//    "sweep_points": 100000, "sweep_shown": 1000}
//
// A sweep's tables hold at most k_shown_points of its points, evenly spread from the first to the
// last ("sweep_shown" of "sweep_points"); the CSV download has every point.
//
// and after its line feed, the Bode plot's SVG as `--plot FILE.svg` writes it (whole, so that the
// page needs no JSON string of it to decode).
//
// A command line that cannot be run: {"status": 2, "error": "zeltra-design: -R \"4x7\": ...",
// "option": "-R"}, the option that the line is about ("" for the command line as a whole).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace design_web {

constexpr std::size_t k_shown_points = 1000;

// The page's view of a command line (the arguments after the program's name): the JSON line, and
// for a design the SVG after it. Text is UTF-8. Starts the runtime when nothing has.
std::string render_view(const std::vector<std::string_view>& args);

// The CSV that the page downloads: the response at --at and over --sweep, or over the plot's
// frequencies when the command line gives neither; "" when it cannot be run.
std::string render_download_csv(const std::vector<std::string_view>& args);

}  // namespace design_web
