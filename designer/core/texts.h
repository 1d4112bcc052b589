// The texts of a design as every front end shows them: each number of the Result with its SI prefix
// at the command's significant digits (numbers.h), each error as a signed percentage, each row's
// words. The text front end (designer/cli/text.cpp) lays them out in columns; the web page
// (designer/web/) in its fields and tables. So the two show the same texts.
//
// Text is UTF-8 (Ω, µ, τ, ω, π, °, ±) or ASCII (ohm, u, tau, omega, pi, deg, +/-). Needs the
// runtime started. Everything returned is the caller's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "designer/core/options.h"

namespace design {

// The glyphs of one character set.
struct Glyphs {
  const char* ohm;
  const char* tau;
  const char* omega;
  const char* pi;
  const char* degree;
  const char* plus_minus;
};
const Glyphs& glyphs(bool utf8);

// A table: its title (without a colon), its rows of cells, and when it has no rows, why.
struct TextTable {
  std::string title;
  std::vector<std::vector<std::string>> rows;
  std::string none;
  // Cells after a row's own that the text shows and the page does not yet (its tables are laid
  // out for the phone's width): the group delay of a response, a pair line's alternatives. One
  // list per row when there are any, else empty.
  std::vector<std::vector<std::string>> extra;
  // The rows with their extra cells after them.
  std::vector<std::vector<std::string>> rows_with_extra() const;
};

struct DesignTexts {
  // "RC low-pass filter".
  std::string title;
  // The design's values: {symbol, value, how it was found} for R and C (when known), fc, τ, ω:
  // {"fc", "338.6 Hz", "1/(2π R C), the -3 dB frequency"}.
  TextTable values;
  // The computed part's standard neighbours: {"below" or "above", value, fc, error, "chosen" or
  // ""}; title "E12 capacitors nearest to C = 15.92 nF".
  std::optional<TextTable> part;
  // The pair search: {rank, R, C, fc, error}; title "best pairs for fc = 50.00 Hz, R from E24
  // (100.0 Ω to 1.000 MΩ), C from E6 (100.0 pF to 10.00 µF)".
  std::optional<TextTable> pairs;
  // The tolerance: one row {lowest fc, highest fc, their errors against the parts' fc, the parts'
  // fc} and, with standard parts, {their errors against the target fc, the target fc}; title
  // "tolerance R ±1 %, C ±10 % (the standard parts)".
  std::optional<TextTable> tolerance;
  // The responses at the frequencies asked about, then over the sweep, each of the exact design
  // and of the standard parts: a header row {"f", "gain", "ratio", "phase", "delay"} (the group
  // delay), then one row per frequency {"50.00 Hz", "-0.0009 dB", "0.9999", "-2.662°"}; title
  // "response (low-pass)".
  std::vector<TextTable> responses;

  // The circuit around the filter: rows {name, value, what it is}, as {"fc", "3.183 kHz", "the
  // -3 dB frequency"}; title "circuit: 1 low-pass section, source 1.000 kΩ, load 10.00 kΩ". Its
  // responses are among `responses`, after the filter's own.
  std::optional<TextTable> circuit;
  // A band's corners: the texts of each corner's design (its title "high-pass corner at 300.0
  // Hz"); the band's own `values` are then empty.
  std::vector<DesignTexts> band;
  // The step response (time_domain_render.h): its times, then v(t), of the exact design and of
  // the standard parts.
  std::vector<TextTable> step;
  // The requirements (requirements_render.h): the bounds of fc, the build's checks, a PWM's
  // ripple.
  std::vector<TextTable> requirements;
  // The yield (yield_render.h).
  std::optional<TextTable> monte_carlo;
};

DesignTexts design_texts(const Result& r, const Command& c, bool utf8);

// A fraction as a signed percentage at `digits` significant digits: "+6.103 %", "-0.5305 %"; one
// below 1e-12 is the rounding of the arithmetic (an exact pair computed two ways), "0.000 %".
std::string percent_text(double fraction, int digits);

}  // namespace design
