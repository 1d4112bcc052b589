#include "designer/core/numbers.h"

#include <cmath>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/forms/formatting.h"
#include "runtime/forms/forms.h"
#include "runtime/numbers/reals.h"

using namespace varno;

namespace design_numbers {
namespace {

const Procedure k_exact_decimal{"DESIGN.NUMBER.EXACT.DECIMAL", 2};
const Procedure k_read_decimal{"DESIGN.NUMBER.READ.DECIMAL", 1};
const Procedure k_integer_text{"DESIGN.NUMBER.INTEGER.TEXT", 2};

// Fraction places past which a double's expansion holds only zeros, and then enough more that
// the forms take their exact road (abs(x) * 10^places reaches 2^63): a double m 2^k (m in
// [1/2, 1), 53 bits) has at most 53 - k fraction digits, and 19 more places put it above 10^19.
int exact_places(double magnitude) {
  int k = 0;
  std::frexp(magnitude, &k);
  return (53 - k > 0 ? 53 - k : 0) + 19;
}

// x as the form gives it (the caller owns nothing afterwards).
std::string formatted(double x, std::string_view form) {
  OwnedCell form_cell = OwnedCell::adopt(new_cell(form));
  OwnedCell text = OwnedCell::adopt(varno_run::form_double(x, form_cell));
  return cell_string(text);
}

// The digits of d laid out with the point after `integer_digits` of them (1 or more), zeros
// added after the digits where there are too few.
std::string with_point(const std::string& digits, int integer_digits) {
  std::string text = digits;
  if (static_cast<int>(text.size()) < integer_digits)
    text.append(integer_digits - text.size(), '0');
  if (static_cast<int>(text.size()) > integer_digits) text.insert(integer_digits, 1, '.');
  return text;
}

// Scientific layout of a rounded decimal: "1.234e-9".
std::string scientific(const Decimal& d) {
  return with_point(d.digits, 1) + "e" + integer_text(d.exponent - 1);
}

}  // namespace

Decimal exact_decimal(double x) {
  Frame frame(k_exact_decimal);
  Decimal d;
  d.negative = std::signbit(x);
  const double magnitude = std::fabs(x);
  if (magnitude == 0.0) return d;
  const int places = exact_places(magnitude);
  const std::string text = formatted(magnitude, "d#." + std::string(places, 'Z'));
  // "III.FFF": the digits without the point, the point after the integer digits.
  const std::size_t point = text.find('.');
  std::string digits = text.substr(0, point) + text.substr(point + 1);
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return d;  // a subnormal, which fixed forms print as 0
  const std::size_t last = digits.find_last_not_of('0');
  d.exponent = static_cast<std::int32_t>(point) - static_cast<std::int32_t>(first);
  d.digits = digits.substr(first, last - first + 1);
  return d;
}

Decimal rounded(const Decimal& d, int places) {
  Decimal r = d;
  const std::size_t n = static_cast<std::size_t>(places);
  if (d.digits.empty()) {
    r.digits.assign(n, '0');
    return r;
  }
  if (d.digits.size() <= n) {
    r.digits.append(n - d.digits.size(), '0');
    return r;
  }
  r.digits = d.digits.substr(0, n);
  const char next = d.digits[n];
  // The expansion has no trailing zeros, so digits after a '5' make it more than a half.
  const bool more_than_half = next > '5' || (next == '5' && d.digits.size() > n + 1);
  const bool half = next == '5' && d.digits.size() == n + 1;
  const bool up = more_than_half || (half && (r.digits.back() - '0') % 2 == 1);
  if (!up) return r;
  std::size_t i = n;
  while (i > 0 && r.digits[i - 1] == '9') r.digits[--i] = '0';
  if (i == 0) {
    r.digits.insert(r.digits.begin(), '1');
    r.digits.pop_back();
    r.exponent += 1;
  } else {
    r.digits[i - 1] += 1;
  }
  return r;
}

std::string significant_text(double x, int places) {
  const Decimal d = rounded(exact_decimal(x), places);
  const std::string sign = d.negative && std::fabs(x) != 0.0 ? "-" : "";
  if (std::fabs(x) == 0.0) return with_point(d.digits, 1);
  const int e = d.exponent - 1;  // x = d.ddd x 10^e
  const int fixed_limit = places > 6 ? places : 6;
  if (e < -4 || e >= fixed_limit) return sign + scientific(d);
  if (e >= 0) return sign + with_point(d.digits, e + 1);
  return sign + "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d.digits;
}

std::string trimmed(const std::string& text) {
  if (text.find('.') == std::string::npos || text.find('e') != std::string::npos) return text;
  std::string s = text.substr(0, text.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string si_text(double x, int places, std::string_view unit, bool utf8) {
  const Decimal d = rounded(exact_decimal(x), places);
  const std::string sign = d.negative && std::fabs(x) != 0.0 ? "-" : "";
  const std::string unit_text(unit);
  if (std::fabs(x) == 0.0) return with_point(d.digits, 1) + " " + unit_text;
  const int e = d.exponent - 1;
  if (e < -18 || e > 20) return sign + scientific(d) + " " + unit_text;
  // The prefix of 10^(3 floor(e / 3)), and 1 to 3 integer digits before the point.
  const varno::SiPrefix si = varno::si_prefix(e, utf8);
  return sign + with_point(d.digits, si.integer_digits) + " " + std::string(si.prefix) + unit_text;
}

namespace {

// fixed_text's short road, for a magnitude below 2^31 and up to 6 places (the plot's coordinates):
// y = |x| 10^places as a double is within half a unit in its last place of the exact product, so
// where y lies further than a unit from the half-integers on either side of it, the nearest
// integer to y is the nearest to the exact product, the rounding the exact road gives. There it
// answers true with the text; nearer a half-integer, false, and the exact road decides.
bool short_fixed_text(double x, int places, std::string& text) {
  static constexpr double k_powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const double magnitude = std::fabs(x);
  if (places < 0 || places > 6 || !(magnitude < 2147483648.0)) return false;
  const double y = magnitude * k_powers[places];
  const double half = std::floor(y) + 0.5;
  if (std::fabs(y - half) <= std::nextafter(y, HUGE_VAL) - y) return false;
  const auto units = static_cast<std::int64_t>(std::nearbyint(y));
  if (units == 0) {
    text = "0";
    return true;
  }
  std::string digits = integer_text(units);
  if (places > 0) {
    if (static_cast<int>(digits.size()) <= places)
      digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.') digits.pop_back();
  }
  text = (std::signbit(x) ? "-" : "") + digits;
  return true;
}

}  // namespace

std::string fixed_text(double x, int places) {
  std::string text;
  if (short_fixed_text(x, places, text)) return text;
  Decimal d = exact_decimal(x);
  if (d.digits.empty()) return "0";
  // Significant digits up to the last fraction place kept; none left: 0 or one unit of it.
  const int kept = d.exponent + places;
  std::string digits;
  int integer_digits = d.exponent;
  if (kept <= 0) {
    // Below half a unit of the last place (or exactly half, which goes to the even 0): 0.
    const bool over_half =
        kept == 0 && (d.digits[0] > '5' || (d.digits[0] == '5' && d.digits.size() > 1));
    if (!over_half) return "0";
    digits = "1";
    integer_digits = 1 - places;
  } else {
    const Decimal r = rounded(d, kept);
    digits = r.digits;
    integer_digits = r.exponent;
  }
  // digits x 10^(integer_digits - size): place the point, strip trailing fraction zeros.
  if (integer_digits <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-integer_digits), '0') + digits;
  } else {
    text = with_point(digits, integer_digits);
  }
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  if (text == "0") return text;
  return (d.negative ? "-" : "") + text;
}

std::string json_number(double x) {
  if (std::isnan(x) || std::isinf(x)) return "null";
  const Decimal exact = exact_decimal(x);
  if (exact.digits.empty()) return "0";
  // The fewest significant digits that read back as x: 17 always do, and if some count does, every
  // larger count does too (its rounding is nearer), so a binary search finds the fewest.
  int low = 1, high = 17;
  Decimal best = rounded(exact, 17);
  while (low < high) {
    const int middle = (low + high) / 2;
    const Decimal candidate = rounded(exact, middle);
    if (read_decimal(scientific(candidate)) == std::fabs(x)) {
      high = middle;
      best = candidate;
    } else {
      low = middle + 1;
    }
  }
  // Trailing zeros of the rounded digits say nothing.
  best.digits.erase(best.digits.find_last_not_of('0') + 1);
  const std::string sign = x < 0 ? "-" : "";
  const int k = static_cast<int>(best.digits.size());
  const int n = best.exponent;  // x = 0.digits x 10^n
  if (k <= n && n <= 21)
    return sign + best.digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) return sign + with_point(best.digits, n);
  if (-6 < n && n <= 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + best.digits;
  const int e = n - 1;
  return sign + with_point(best.digits, 1) + "e" + (e >= 0 ? "+" : "") + integer_text(e);
}

std::string integer_text(std::int64_t n) {
  Frame frame(k_integer_text);
  OwnedCell text = OwnedCell::adopt(varno_run::form_cell(n, constant_cell("MD#")));
  return cell_string(text);
}

double with_significant_digits(double x, int places) {
  return read_decimal(scientific(rounded(exact_decimal(x), places)));
}

double read_decimal(std::string_view text) {
  Frame frame(k_read_decimal);
  OwnedCell cell = OwnedCell::adopt(new_cell(text));
  return varno::real_varno_double(cell, 0);
}

}  // namespace design_numbers
