#include "designer/core/part_choice.h"

#include <cmath>

#include "designer/core/design.h"
#include "designer/core/math.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_distinct_pairs{"DESIGN.DISTINCT.PAIRS", 8};

// How far R lies outside the impedance range, in decades (0 inside).
double distance_from(const PartAsk::Impedance& z, double r) {
  if (r < z.low) return design_math::log10(z.low / r);
  if (r > z.high) return design_math::log10(r / z.high);
  return 0;
}

// The pairs of one line: equal mantissas and product (so equal fc, the same double).
bool same_line(const Pair& a, const Pair& b) {
  return a.r_mantissa == b.r_mantissa && a.c_mantissa == b.c_mantissa && a.fc == b.fc;
}

}  // namespace

std::vector<Pair> distinct_pairs(double fc, Series r_series, Range r_range, Series c_series,
                                 Range c_range, int count, const PartAsk& ask) {
  Frame frame(k_distinct_pairs);
  std::vector<std::vector<Pair>> lines;
  if (count <= 0) return {};
  visit_pairs(fc, r_series, r_range, c_series, c_range, [&](const Pair& p) {
    if ((ask.round == Round::up && p.error < 0) || (ask.round == Round::down && p.error > 0))
      return true;
    // The pairs come by the size of their error, so once the lines are full, a pair further off
    // than the last line's belongs to no line.
    if (static_cast<int>(lines.size()) == count &&
        std::fabs(p.error) > std::fabs(lines.back().front().error))
      return false;
    for (std::vector<Pair>& line : lines)
      if (same_line(line.front(), p)) {
        line.push_back(p);
        return true;
      }
    if (static_cast<int>(lines.size()) < count) lines.push_back({p});
    return true;
  });
  std::vector<Pair> best;
  best.reserve(lines.size());
  for (const std::vector<Pair>& line : lines) {
    // The members rank by R (their errors are equal): the first is the least R.
    std::size_t shown = 0;
    if (ask.impedance) {
      double nearest = distance_from(*ask.impedance, line[0].r);
      for (std::size_t i = 1; i < line.size(); ++i) {
        const double d = distance_from(*ask.impedance, line[i].r);
        if (d < nearest) {
          nearest = d;
          shown = i;
        }
      }
    }
    Pair p = line[shown];
    for (std::size_t i = 0; i < line.size(); ++i)
      if (i != shown) p.alternatives.push_back({line[i].r, line[i].c});
    best.push_back(p);
  }
  return best;
}

}  // namespace design
