// The Bode plot as SVG: magnitude (dB) above phase (degrees), both against the frequency on a log
// scale over three decades each side of fc; fc and -3 dB marked; the axes labelled with SI
// prefixes; the curve of the standard parts (when the build has them) beside the exact one; and
// with a step response, a third panel of v(t).
//
// The layout is fixed (the constants below), so a test can find the curves in a rendering: the
// exact curves are drawn in k_exact_colour, the parts' curves dashed in k_parts_colour, and no
// other line or text has either colour. The text is UTF-8 (XML's own encoding).
#pragma once

#include <string>

#include "designer/core/design.h"

namespace design {

struct PlotLayout {
  static constexpr int width = 720;
  static constexpr int height = 600;
  // The plotting area of both panels, in pixels: x from left to right covers fc / 1000 to
  // fc x 1000, fc in the middle.
  static constexpr int left = 80;
  static constexpr int right = 690;
  // Magnitude panel: y from magnitude_top (+10 dB) to magnitude_bottom (-70 dB).
  static constexpr int magnitude_top = 60;
  static constexpr int magnitude_bottom = 320;
  static constexpr int magnitude_high_db = 10;
  static constexpr int magnitude_low_db = -70;
  // Phase panel: y from phase_top to phase_bottom, 0 to -90 degrees for a low-pass, 90 to 0 for a
  // high-pass.
  static constexpr int phase_top = 370;
  static constexpr int phase_bottom = 550;
  // The step response's panel, below the phase when the Result has a step response: x from 0 to
  // 7 tau, y from 0 (step_bottom) to 100 % of the step (step_top); the document is then
  // height_with_step high.
  static constexpr int step_top = 630;
  static constexpr int step_bottom = 810;
  static constexpr int height_with_step = 870;
};

constexpr const char* k_exact_colour = "#0000ff";
constexpr const char* k_parts_colour = "#e00000";

// The SVG document of a Result whose plot curves were computed (Design::plot), ending in a line
// feed; labels with `digits` significant digits. Needs the runtime started.
std::string render_svg(const Result& r, int digits);

}  // namespace design
