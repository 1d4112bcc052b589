// Values as engineers write them: "4.7k", "4k7", "4K7", "4.7kΩ", "4.7kohm", "470R", "R47", "1M5",
// "100n", "100nF", "4n7", "0.1u", "0.1µF", "2p2", "1.5kHz", "50Hz", "1ms", "1e3", "1_000".
//
//   value    := [+] number [blanks] [prefix] [unit]  |  [+] letter-code [unit]
//   number   := digits [. [digits]] [exponent] | . digits [exponent]
//   digits   := digit {[_] digit}                  exponent := (e | E) [+ | -] digits
//   prefix   := p n u µ m k K M G T                (1e-12 .. 1e12; µ as U+00B5 or U+03BC in
//               UTF-8, or as the byte B5 of Latin-1 and Windows-1252)
//   letter-code (IEC 60062): [digits] letter digits, or digits R for resistance, where the
//            letter is a prefix (or R, 1, for resistance) standing for the decimal point:
//            4k7 = 4.7k, R47 = 0.47, 4n7 = 4.7n, 1M5 = 1.5M
//   unit     := resistance: ohm, ohms (any case), Ω (U+03A9 or U+2126)
//               capacitance: F (or f after a prefix: 100nf)      frequency: Hz (any case)
//               time: s
//               voltage: V (or v)
//   a capacitance may also end in f or fF for femto (100f is 100 fF, not 100 F) or, as bills of
//   materials write it, in NF, UF or PF (100NF).
//
// A value without prefix or unit means what it means in zeltra: ohms, microfarads, hertz; a time,
// seconds; a voltage, volts. A prefix or letter code without a unit scales the SI unit ("100n" is
// 100 nF, "1k" 1 kΩ). The number is read by the runtime's real reader, the prefix folded into its
// exponent, so a value is the double nearest to its decimal value ("0.1u" is the double nearest to
// 1e-7). Accepted values lie from 1e-15 to 1e15 in SI units.
#pragma once

#include <string>
#include <string_view>

namespace design {

enum class Quantity { resistance, capacitance, frequency, time, voltage };

struct Reading {
  bool ok = false;
  double value = 0;     // SI units
  std::string problem;  // when !ok: what is wrong, as "not a resistance", "must be positive"
  bool bare = false;    // a number without prefix or unit (a capacitance's is in microfarads)
};

// The smallest and largest value accepted, SI units.
constexpr double k_least_value = 1e-15;
constexpr double k_greatest_value = 1e15;

// Reads a value of the quantity. Needs the runtime started (varno::start_runtime()).
Reading read_value(std::string_view text, Quantity q);

// Examples of the values a quantity accepts, for error messages: "4k7, 4.7k, 470R or 4.7kohm".
std::string_view value_examples(Quantity q);
// The quantity's name: "resistance", "capacitance", "frequency", "time".
std::string_view quantity_name(Quantity q);

// A plain decimal number, as the number of the grammar above (a percentage: "1", "0.5", "12.5",
// "1e1", "1_0"): its value through the real reader, or nothing.
bool read_plain_number(std::string_view text, double& value);

}  // namespace design
