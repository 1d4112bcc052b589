// Numbers as the designer writes and reads them: every digit it prints comes from the runtime's
// forms, every value it reads from the runtime's real reader (nearest double).
//
// The digits of a double are taken once, exactly: a fixed form with enough fraction places
// ("d#.ZZZ...") makes the forms expand the double's exact decimal value, which is finite. The
// designer rounds that expansion to the digits it shows (ties to even), so what it prints is
// what printf's correctly rounded "%.*e" would print, on every target, and the choice of an SI
// prefix is a shift of the decimal point, not a division.
//
// Every function here needs the runtime started (the class tables of the real reader: the process
// entry's elaboration, or varno::start_runtime()). Results are std::strings owned by the caller;
// no cell outlives a call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace design_numbers {

// A decimal number 0.d1 d2 d3 ... x 10^exponent: `digits` without leading zeros ("" for zero,
// whose exponent is 0), `negative` its sign.
struct Decimal {
  std::string digits;
  std::int32_t exponent = 0;
  bool negative = false;
};

// The exact decimal value of a finite double (its trailing zeros dropped). Subnormal doubles, which
// a fixed form prints as 0 and no design produces (its values lie from 1e-15 to 1e15), are 0 here
// and in every text below.
Decimal exact_decimal(double x);
// d rounded to `places` significant digits (1 or more), ties to even: exactly `places` digits,
// zeros kept; a carry out of the first digit raises the exponent ("999" to 2 places is "10" x
// 10^3).
Decimal rounded(const Decimal& d, int places);

// x with `places` significant digits, without prefix: fixed notation ("20.00", "-0.09382",
// "6.103") for 1e-4 <= |x| < 10^max(places, 6) (after the rounding), else scientific
// ("1.234e-9"); 0 is "0.000".
std::string significant_text(double x, int places);
// The same with an SI prefix from a (1e-18) to E (1e18) before the unit: "4.700 kΩ" (or
// "4.700 kohm" in ASCII), "15.92 nF", "338.6 Hz"; the mantissa has 1 to 3 integer digits. Beyond
// the prefixes: scientific with the bare unit ("1.592e-21 Hz"). The prefix of 1e-6 is "µ" in
// UTF-8, "u" in ASCII.
std::string si_text(double x, int places, std::string_view unit, bool utf8);
// x rounded to `places` fraction digits, trailing zeros and a bare point dropped: "120", "35.5",
// "-0.25". For drawing coordinates: a coordinate's digits come from an integer form, its rounding
// from the double arithmetic where that is provably the exact one, else from the expansion.
std::string fixed_text(double x, int places);
// The shortest text that the real reader reads back as x, in the layout of JavaScript's
// Number.prototype.toString ("4700", "1e-7", "338.6275384933919", "1.5e+21"); "0" for zeros,
// "null" for a NaN or an infinity (JSON has neither).
std::string json_number(double x);
// An integer through the form "MD#".
std::string integer_text(std::int64_t n);
// A fixed text without the zeros that end its fraction, nor a bare point: "70", "0.5" ("1.500"
// and "1." give "1.5" and "1"); a text in scientific notation or without a point as it is.
std::string trimmed(const std::string& text);

// The double nearest to x rounded to `places` significant digits (x positive): a frequency of
// a sweep computed as 100.00000000000004 becomes 100.
double with_significant_digits(double x, int places);

// The real reader on a decimal constant ([digits] [. digits] [e [sign] digits], underscores
// between digits) that the caller checked: it never raises on such a text.
double read_decimal(std::string_view text);

}  // namespace design_numbers
