// The levels of the time domain as people write them: a percentage ("70%", "0.1 %", "99.9%") and
// a voltage ("5V", "3.3", "-12V", "500mV", "2.5 V"; a bare number is in volts). Each is the
// double nearest to its decimal value (the runtime's real reader, the percent or the prefix folded
// into the exponent: "70%" is the double nearest to 0.7). Needs the runtime started.
#pragma once

#include <string_view>

namespace design {

// A percentage with its sign: digits [. digits] [blanks] %, as a fraction. False when the text
// is not one.
bool read_percent(std::string_view text, double& fraction);

// A voltage: [+ | -] digits [. digits] [e [sign] digits] [blanks] [prefix m, u, µ or k] [V | v],
// from -1e6 to 1e6 volts. False when the text is not one or lies beyond.
bool read_volts(std::string_view text, double& volts);

// Whether a level ends in a percent sign (so it means a fraction, not a voltage).
bool is_percent(std::string_view text);

}  // namespace design
