// The IEC 60063 series of preferred values (E6, E12, E24, E48, E96, E192) and the standard parts
// in a range: the values as the standard lists them, not as a formula gives them (E24's 2.7, 3.3,
// 4.7 and 8.2, E192's 9.20).
//
// A part's value is a mantissa of the series (three digits, 100..988) times a power of ten. It is
// the double nearest to that decimal value: the mantissa times 10^n, or divided by 10^n, with n at
// most 22, where both are exact doubles and the one operation rounds correctly. Parts exist from
// 1e-18 to 9.88e24.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace design {

enum class Series : std::uint8_t { none, e6, e12, e24, e48, e96, e192 };

// "E6" .. "E192"; "" for none.
std::string_view series_name(Series s);
// The series of a name ("E24", "e24"), or nothing.
std::optional<Series> series_named(std::string_view name);
// The mantissas of a series in one decade, rising: E24 gives 100, 110, 120, 130, 150, ...
std::span<const std::uint16_t> series_mantissas(Series s);

// The value mantissa x 10^(decade - 2): mantissa 470 in decade 3 is 4700.
double part_value(std::uint16_t mantissa, int decade);

// A standard part: its mantissa and decade, and its value.
struct Part {
  std::uint16_t mantissa = 0;
  int decade = 0;
  double value = 0;
};

// Every part of the series from `low` to `high` (both included), rising. Empty when none lies
// there.
std::vector<Part> parts_between(Series s, double low, double high);

// The product of two parts' values, the double nearest to it (the mantissas' product times a
// power of ten, in one rounding while the power is an exact double): equal products are equal
// doubles, whichever parts make them (1 k x 10 n, 10 k x 1 n, 2.2 k x 4.7 n against 4.7 k x 2.2 n).
double product_of(const Part& a, const Part& b);

// The parts of the series nearest to x: the largest at or below it, the smallest above it (either
// may be missing beyond the parts that exist).
struct Neighbours {
  std::optional<double> below;
  std::optional<double> above;
};
Neighbours neighbours_of(Series s, double x);

}  // namespace design
