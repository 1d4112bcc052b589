#include "designer/core/levels.h"

#include <cstdint>
#include <string>

#include "designer/core/numbers.h"

namespace design {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// digits [. digits] at `at` (at least one digit); appended to `out` as the real reader takes them.
bool take_number(std::string_view text, std::size_t& at, std::string& out) {
  std::string integer, fraction;
  while (at < text.size() && is_digit(text[at])) integer += text[at++];
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) fraction += text[at++];
  }
  if (integer.empty() && fraction.empty()) return false;
  // More digits than a double holds say nothing more; a long run is refused, not read.
  if (integer.size() + fraction.size() > 40) return false;
  out += (integer.empty() ? "0" : integer) + "." + fraction;
  return true;
}

void skip_blanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
}

}  // namespace

bool is_percent(std::string_view text) {
  return !text.empty() && text.back() == '%';
}

bool read_percent(std::string_view text, double& fraction) {
  std::size_t at = 0;
  std::string number;
  if (!take_number(text, at, number)) return false;
  skip_blanks(text, at);
  if (at + 1 != text.size() || text[at] != '%') return false;
  fraction = design_numbers::read_decimal(number + "e-2");
  return true;
}

bool read_volts(std::string_view text, double& volts) {
  std::size_t at = 0;
  std::string number;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text[at] == '-') number = "-";
    ++at;
  }
  // read_decimal takes no sign: the sign is applied after the reading.
  const bool negative = !number.empty();
  number.clear();
  if (!take_number(text, at, number)) return false;
  int power = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t e = at + 1;
    bool minus = false;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) minus = text[e++] == '-';
    if (e >= text.size() || !is_digit(text[e])) return false;
    int n = 0;
    while (e < text.size() && is_digit(text[e])) {
      n = n > 99 ? n : n * 10 + (text[e] - '0');
      ++e;
    }
    power = minus ? -n : n;
    at = e;
  }
  skip_blanks(text, at);
  const std::string_view rest = text.substr(at);
  struct Prefix {
    std::string_view text;
    int power;
  };
  constexpr Prefix k_prefixes[] = {{"m", -3}, {"u", -6}, {"\u00b5", -6}, {"k", 3}, {"", 0}};
  bool matched = false;
  for (const Prefix& p : k_prefixes) {
    if (rest.substr(0, p.text.size()) != p.text) continue;
    const std::string_view unit = rest.substr(p.text.size());
    // A prefix needs its unit ("500m" is no voltage; "500mV" is), a bare number none.
    if (unit == "V" || unit == "v" || (unit.empty() && p.text.empty())) {
      power += p.power;
      matched = true;
      break;
    }
  }
  if (!matched) return false;
  if (power < -30 || power > 30) return false;
  const double value =
      design_numbers::read_decimal(number + "e" + design_numbers::integer_text(power));
  if (!(value <= 1e6)) return false;
  volts = negative && value != 0 ? -value : value;
  return true;
}

}  // namespace design
