#include "designer/core/values.h"

#include <cmath>
#include <cstdint>

#include "designer/core/numbers.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_read_value{"DESIGN.READ.VALUE", 2};

// A cursor over the text of a value.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;
  bool done() const { return at >= text.size(); }
  char peek(std::size_t ahead = 0) const {
    return at + ahead < text.size() ? text[at + ahead] : '\0';
  }
  bool take(std::string_view s) {
    if (text.substr(at, s.size()) != s) return false;
    at += s.size();
    return true;
  }
  std::string_view rest() const { return text.substr(at); }
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// digits := digit {[_] digit}; appends the digits (no underscores) to `out`. False when no digit
// stands at the cursor or an underscore is not followed by one.
bool take_digits(Cursor& in, std::string& out) {
  if (!is_digit(in.peek())) return false;
  while (true) {
    if (is_digit(in.peek())) {
      out += in.peek();
      ++in.at;
    } else if (in.peek() == '_' && is_digit(in.peek(1))) {
      ++in.at;
    } else {
      return true;
    }
  }
}

// The prefixes and their powers of ten.
struct Prefix {
  std::string_view text;
  int power;
};
constexpr Prefix k_prefixes[] = {
    {"p", -12}, {"n", -9}, {"u", -6}, {"\u00b5", -6}, {"\u03bc", -6}, {"\xb5", -6},
    {"m", -3},  {"k", 3},  {"K", 3},  {"M", 6},       {"G", 9},       {"T", 12},
};

const Prefix* take_prefix(Cursor& in) {
  for (const Prefix& p : k_prefixes)
    if (in.take(p.text)) return &p;
  return nullptr;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Whether `unit` is a name of the quantity's unit.
bool is_unit(std::string_view unit, Quantity q) {
  switch (q) {
    case Quantity::resistance:
      return equal_ignoring_case(unit, "ohm") || equal_ignoring_case(unit, "ohms") ||
             unit == "\u03a9" || unit == "\u2126";
    case Quantity::capacitance:
      return unit == "F" || unit == "f";
    case Quantity::frequency:
      return equal_ignoring_case(unit, "hz");
    case Quantity::time:
      return unit == "s";
    case Quantity::voltage:
      return unit == "V" || unit == "v";
  }
  return false;
}

// The power of ten of a bare number: microfarads for a capacitance, as in zeltra.
int bare_power(Quantity q) {
  return q == Quantity::capacitance ? -6 : 0;
}

// The number's parts as read: integer and fraction digits and the power of ten applied to them.
struct Number {
  std::string integer;
  std::string fraction;
  std::int64_t power = 0;
  bool bare = false;  // neither prefix nor unit
};

// The letter of a letter code at the cursor, followed by a digit (or, for resistance, an R at the
// end or before a unit): its power of ten, or false.
bool take_code_letter(Cursor& in, Quantity q, std::int64_t& power) {
  const std::size_t start = in.at;
  if (q == Quantity::resistance && in.peek() == 'R') {
    ++in.at;
    power = 0;
    return true;
  }
  const Prefix* p = take_prefix(in);
  if (p != nullptr && is_digit(in.peek())) {
    power = p->power;
    return true;
  }
  in.at = start;
  return false;
}

// Reads the number (a decimal or a letter code), then the prefix and the unit. False when the
// text is not of the grammar.
bool parse(std::string_view text, Quantity q, Number& n) {
  Cursor in{text};
  in.take("+");
  take_digits(in, n.integer);
  std::int64_t code_power = 0;
  const std::size_t before_code = in.at;
  if (in.peek() != '.' && take_code_letter(in, q, code_power)) {
    // A letter code: 4k7, R47, 470R.
    take_digits(in, n.fraction);
    if (n.integer.empty() && n.fraction.empty()) return false;
    // "470R" and "R47" but not a bare "R"; a code letter other than R needs digits after it.
    if (text[before_code] != 'R' && n.fraction.empty()) return false;
    n.power = code_power;
    const std::string_view unit = in.rest();
    if (!unit.empty() && !is_unit(unit, q)) return false;
    return true;
  }
  if (in.peek() == '.') {
    ++in.at;
    take_digits(in, n.fraction);
  }
  if (n.integer.empty() && n.fraction.empty()) return false;
  if ((in.peek() == 'e' || in.peek() == 'E') &&
      (is_digit(in.peek(1)) ||
       ((in.peek(1) == '+' || in.peek(1) == '-') && is_digit(in.peek(2))))) {
    ++in.at;
    const bool negative = in.peek() == '-';
    if (in.peek() == '+' || in.peek() == '-') ++in.at;
    std::string digits;
    take_digits(in, digits);
    // Exponents past 9999 put any value far out of range; they are kept at that size.
    std::int64_t e = 0;
    for (char c : digits) e = e > 9999 ? e : e * 10 + (c - '0');
    n.power = negative ? -e : e;
  }
  while (in.peek() == ' ') ++in.at;
  if (q == Quantity::capacitance) {
    // "100f" is 100 fF (not 100 F); "100fF" too; and a bill of materials' "100NF", "4.7UF",
    // "22PF".
    static constexpr Prefix k_capacitor_suffixes[] = {
        {"f", -15}, {"fF", -15}, {"NF", -9}, {"UF", -6}, {"PF", -12}};
    for (const Prefix& p : k_capacitor_suffixes)
      if (in.rest() == p.text) {
        n.power += p.power;
        return true;
      }
  }
  const std::size_t before_prefix = in.at;
  const Prefix* p = take_prefix(in);
  if (p != nullptr && (in.done() || is_unit(in.rest(), q))) {
    n.power += p->power;
    return true;
  }
  in.at = before_prefix;
  if (in.done()) {
    // A blank between the number and nothing is no value.
    if (before_prefix > 0 && text[before_prefix - 1] == ' ') return false;
    n.power += bare_power(q);
    n.bare = true;
    return true;
  }
  return is_unit(in.rest(), q);
}

}  // namespace

std::string_view quantity_name(Quantity q) {
  switch (q) {
    case Quantity::resistance:
      return "resistance";
    case Quantity::capacitance:
      return "capacitance";
    case Quantity::frequency:
      return "frequency";
    case Quantity::time:
      return "time";
    case Quantity::voltage:
      return "voltage";
  }
  return "";
}

std::string_view value_examples(Quantity q) {
  switch (q) {
    case Quantity::resistance:
      return "4k7, 4.7k, 470R or 4.7kohm";
    case Quantity::capacitance:
      return "100n, 4n7, 0.1u or 100nF; a bare number is in microfarads";
    case Quantity::frequency:
      return "1k, 1.5kHz or 50Hz";
    case Quantity::time:
      return "1m, 470us or 1.5ms";
    case Quantity::voltage:
      return "5, 3.3V or 500mV";
  }
  return "";
}

Reading read_value(std::string_view text, Quantity q) {
  Frame frame(k_read_value);
  Reading r;
  if (!text.empty() && text[0] == '-') {
    r.problem = "a " + std::string(quantity_name(q)) + " must be positive";
    return r;
  }
  Number n;
  if (!parse(text, q, n)) {
    r.problem = "not a " + std::string(quantity_name(q));
    return r;
  }
  const std::string integer = n.integer.empty() ? "0" : n.integer;
  const std::string digits = integer + n.fraction;
  if (digits.find_first_not_of('0') == std::string::npos) {
    r.problem = "a " + std::string(quantity_name(q)) + " must be positive, not 0";
    return r;
  }
  // The digits' own magnitude decides the range first, so the reader never meets an exponent
  // beyond its 32 bits: x = 0.d... x 10^(integer digits + power) lies within a factor 10 of it.
  const std::int64_t magnitude = static_cast<std::int64_t>(integer.size()) -
                                 static_cast<std::int64_t>(digits.find_first_not_of('0')) + n.power;
  if (magnitude < -20 || magnitude > 20) {
    r.problem = "out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, seconds)";
    return r;
  }
  const double value = design_numbers::read_decimal(integer + "." + n.fraction + "e" +
                                                    design_numbers::integer_text(n.power));
  if (!(value >= k_least_value && value <= k_greatest_value)) {
    r.problem = "out of range (values lie from 1e-15 to 1e15 in ohms, farads, hertz, seconds)";
    return r;
  }
  r.ok = true;
  r.value = value;
  r.bare = n.bare;
  return r;
}

bool read_plain_number(std::string_view text, double& value) {
  Cursor in{text};
  std::string integer, fraction;
  take_digits(in, integer);
  if (in.peek() == '.') {
    ++in.at;
    take_digits(in, fraction);
  }
  // An exponent, as every value may have one: "1e1" is 10.
  std::string exponent;
  if ((in.peek() == 'e' || in.peek() == 'E') && !(integer.empty() && fraction.empty())) {
    ++in.at;
    if (in.peek() == '+' || in.peek() == '-') exponent += in.text[in.at++];
    std::string digits;
    if (!take_digits(in, digits) || digits.size() > 4) return false;
    exponent = "e" + exponent + digits;
  }
  if (!in.done() || (integer.empty() && fraction.empty()) || integer.size() > 20) return false;
  value =
      design_numbers::read_decimal((integer.empty() ? "0" : integer) + "." + fraction + exponent);
  return true;
}

}  // namespace design
