/*
 * Keeps the preferred values as whole-number mantissas and builds parts from them, a mantissa and
 * a decade giving each value. part_value does that step; parts_between and neighbours_of walk the
 * decades upwards with it and rely on the tables rising to skip a decade or stop early. product_of
 * starts from mantissas and decades, not from finished values, to avoid their rounding. The tables
 * are constant and nothing is kept between calls.
 */
#include "designer/core/series.h"

#include <array>

namespace design {
namespace {

// IEC 60063, one decade of each series, as the standard lists them.
constexpr std::uint16_t k_e6[] = {100, 150, 220, 330, 470, 680};
constexpr std::uint16_t k_e12[] = {100, 120, 150, 180, 220, 270, 330, 390, 470, 560, 680, 820};
constexpr std::uint16_t k_e24[] = {100, 110, 120, 130, 150, 160, 180, 200, 220, 240, 270, 300,
                                   330, 360, 390, 430, 470, 510, 560, 620, 680, 750, 820, 910};
constexpr std::uint16_t k_e48[] = {100, 105, 110, 115, 121, 127, 133, 140, 147, 154, 162, 169,
                                   178, 187, 196, 205, 215, 226, 237, 249, 261, 274, 287, 301,
                                   316, 332, 348, 365, 383, 402, 422, 442, 464, 487, 511, 536,
                                   562, 590, 619, 649, 681, 715, 750, 787, 825, 866, 909, 953};
constexpr std::uint16_t k_e96[] = {
    100, 102, 105, 107, 110, 113, 115, 118, 121, 124, 127, 130, 133, 137, 140, 143,
    147, 150, 154, 158, 162, 165, 169, 174, 178, 182, 187, 191, 196, 200, 205, 210,
    215, 221, 226, 232, 237, 243, 249, 255, 261, 267, 274, 280, 287, 294, 301, 309,
    316, 324, 332, 340, 348, 357, 365, 374, 383, 392, 402, 412, 422, 432, 442, 453,
    464, 475, 487, 499, 511, 523, 536, 549, 562, 576, 590, 604, 619, 634, 649, 665,
    681, 698, 715, 732, 750, 768, 787, 806, 825, 845, 866, 887, 909, 931, 953, 976};
constexpr std::uint16_t k_e192[] = {
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 120, 121, 123,
    124, 126, 127, 129, 130, 132, 133, 135, 137, 138, 140, 142, 143, 145, 147, 149, 150, 152,
    154, 156, 158, 160, 162, 164, 165, 167, 169, 172, 174, 176, 178, 180, 182, 184, 187, 189,
    191, 193, 196, 198, 200, 203, 205, 208, 210, 213, 215, 218, 221, 223, 226, 229, 232, 234,
    237, 240, 243, 246, 249, 252, 255, 258, 261, 264, 267, 271, 274, 277, 280, 284, 287, 291,
    294, 298, 301, 305, 309, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348, 352, 357, 361,
    365, 370, 374, 379, 383, 388, 392, 397, 402, 407, 412, 417, 422, 427, 432, 437, 442, 448,
    453, 459, 464, 470, 475, 481, 487, 493, 499, 505, 511, 517, 523, 530, 536, 542, 549, 556,
    562, 569, 576, 583, 590, 597, 604, 612, 619, 626, 634, 642, 649, 657, 665, 673, 681, 690,
    698, 706, 715, 723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816, 825, 835, 845, 856,
    866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988};

// The counts catch a value dropped or entered twice, though not one mistyped.
static_assert(std::size(k_e6) == 6 && std::size(k_e12) == 12 && std::size(k_e24) == 24 &&
              std::size(k_e48) == 48 && std::size(k_e96) == 96 && std::size(k_e192) == 192);

// The powers of ten that are exact doubles.
constexpr std::array<double, 23> k_powers = [] {
  // Repeated multiplication is exact this far, since 10^22 is 5^22 times a power of two and 5^22
  // is below 2^53. The last step makes 10^23, which is rounded, but it is never stored.
  std::array<double, 23> p{};
  double v = 1.0;
  for (double& x : p) {
    x = v;
    v *= 10.0;
  }
  return p;
}();

// The decades in which parts exist: 1e-18 (100 in decade -18) to 9.88e24.
constexpr int k_lowest_decade = -18;
// Decade 24 uses 10^22, the last entry of k_powers, so a higher limit would need more than a
// change here.
constexpr int k_highest_decade = 24;

}  // namespace

std::string_view series_name(Series s) {
  switch (s) {
    case Series::e6:
      return "E6";
    case Series::e12:
      return "E12";
    case Series::e24:
      return "E24";
    case Series::e48:
      return "E48";
    case Series::e96:
      return "E96";
    case Series::e192:
      return "E192";
    case Series::none:
      break;
  }
  return "";
}

std::optional<Series> series_named(std::string_view name) {
  // none is not in the list, so an empty name finds nothing instead of matching its empty text.
  for (Series s : {Series::e6, Series::e12, Series::e24, Series::e48, Series::e96, Series::e192}) {
    const std::string_view n = series_name(s);
    // The sizes are compared first, so name[0] is read only when there is a character.
    if (name.size() == n.size() && (name[0] == 'E' || name[0] == 'e') &&
        name.substr(1) == n.substr(1))
      return s;
  }
  return std::nullopt;
}

std::span<const std::uint16_t> series_mantissas(Series s) {
  switch (s) {
    case Series::e6:
      return k_e6;
    case Series::e12:
      return k_e12;
    case Series::e24:
      return k_e24;
    case Series::e48:
      return k_e48;
    case Series::e96:
      return k_e96;
    case Series::e192:
      return k_e192;
    case Series::none:
      break;
  }
  return {};
}

double part_value(std::uint16_t mantissa, int decade) {
  // The mantissa has three digits, hence the 2: 470 in decade 3 is 470 x 10 = 4700, and 100 in
  // decade -9 is 100 / 10^11. The index is not checked, so decade must lie from -20 to 24.
  const int n = decade - 2;
  const double m = static_cast<double>(mantissa);
  return n >= 0 ? m * k_powers[static_cast<std::size_t>(n)]
                : m / k_powers[static_cast<std::size_t>(-n)];
}

std::vector<Part> parts_between(Series s, double low, double high) {
  std::vector<Part> parts;
  for (int decade = k_lowest_decade; decade <= k_highest_decade; ++decade) {
    // A decade's parts lie from 10^decade to below 10^(decade + 1).
    if (part_value(100, decade) > high) break;
    // The top decade is not tested, as its next one would index past k_powers. For E6 from 1000 to
    // 3300, decade 3 gives 1000, 1500, 2200 and 3300, and the loop breaks at decade 4.
    if (decade < k_highest_decade && part_value(100, decade + 1) < low) continue;
    for (std::uint16_t m : series_mantissas(s)) {
      const double v = part_value(m, decade);
      if (v >= low && v <= high) parts.push_back({m, decade, v});
    }
  }
  return parts;
}

double product_of(const Part& a, const Part& b) {
  // M x 10^n with M = ma mb (an exact integer below 10^6) and its trailing zeros moved into n, so
  // that every way of writing the product rounds the same way.
  std::uint32_t m = static_cast<std::uint32_t>(a.mantissa) * b.mantissa;
  // For 2.2 k x 4.7 n, m is 220 x 470 = 103400 and n is 1 - 11 = -10; without the zeros that is
  // 1034 and -8, so 1034 / 10^8.
  int n = (a.decade - 2) + (b.decade - 2);
  // Both mantissas must be above zero, since a product of 0 would never leave this loop.
  while (m % 10 == 0) {
    m /= 10;
    ++n;
  }
  const double x = static_cast<double>(m);
  constexpr int k_last = static_cast<int>(k_powers.size()) - 1;
  // A power beyond the table is applied in two steps, so the result may be rounded twice.
  if (n > k_last) return x * k_powers[k_last] * k_powers[static_cast<std::size_t>(n - k_last)];
  if (n < -k_last) return x / k_powers[k_last] / k_powers[static_cast<std::size_t>(-n - k_last)];
  return n >= 0 ? x * k_powers[static_cast<std::size_t>(n)]
                : x / k_powers[static_cast<std::size_t>(-n)];
}

Neighbours neighbours_of(Series s, double x) {
  Neighbours n;
  for (int decade = k_lowest_decade; decade <= k_highest_decade; ++decade) {
    // Needs a series other than none, because back() is taken from its mantissas. At x = 1000
    // decade 2 is passed over here, and decade 3 then finds 1000 itself as below.
    if (decade < k_highest_decade && part_value(100, decade + 1) <= x) {
      // All of this decade lies below x; its largest part is the nearest below so far.
      n.below = part_value(series_mantissas(s).back(), decade);
      continue;
    }
    for (std::uint16_t m : series_mantissas(s)) {
      const double v = part_value(m, decade);
      if (v <= x) {
        n.below = v;
      } else {
        // The values rise, so the first one above x is the nearest. For E12 and x = 9000, decade 3
        // ends with 8200 below and decade 4 gives 10000 above.
        n.above = v;
        return n;
      }
    }
  }
  // Reached when no part lies above x, so above stays empty.
  return n;
}

}  // namespace design
