#include "designer/core/requirements.h"

#include <cmath>
#include <string_view>

#include "designer/core/math.h"
#include "runtime/exceptions/procedure.h"

using namespace varno;

namespace design {
namespace {

const Procedure k_requirements_bounds{"DESIGN.REQUIREMENTS.BOUNDS", 2};

// 10^(db/10) - 1, the (f/fc)^2 of a loss.
double power_excess(double db) {
  return design_math::expm1(db * (design_math::k_ln10 / 10.0));
}

RequirementCheck::Kind kind_of(std::string_view from) {
  if (from == "attenuation") return RequirementCheck::Kind::attenuation;
  if (from == "passband") return RequirementCheck::Kind::passband;
  return RequirementCheck::Kind::ripple;
}

}  // namespace

double loss_db(bool high_pass, double fc, double f) {
  const double x = high_pass ? fc / f : f / fc;
  return 10.0 * (design_math::log1p(x * x) / design_math::k_ln10);
}

double fc_for_loss(bool high_pass, double db, double f) {
  const double ratio = std::sqrt(power_excess(db));
  return high_pass ? f * ratio : f / ratio;
}

double pwm_ripple(const Pwm& pwm, double tau, double* vmin, double* vmax) {
  const double period = 1.0 / pwm.f;
  const double high = pwm.duty * period, low = (1.0 - pwm.duty) * period;
  // 1 - a, 1 - b and 1 - a b, each without the loss of digits of 1 - e^-x for a small x.
  const double one_minus_a = -design_math::expm1(-high / tau);
  const double one_minus_b = -design_math::expm1(-low / tau);
  const double one_minus_ab = -design_math::expm1(-(high + low) / tau);
  const double top = pwm.volts * one_minus_a / one_minus_ab;
  if (vmax != nullptr) *vmax = top;
  if (vmin != nullptr) *vmin = top * (1.0 - one_minus_b);
  return pwm.volts * one_minus_a * (one_minus_b / one_minus_ab);
}

double tau_for_ripple(const Pwm& pwm, double ripple) {
  // The ripple falls as tau grows: bisect tau on a log scale (its geometric means) until the two
  // ends are neighbouring doubles; the upper end meets the ripple.
  const double period = 1.0 / pwm.f;
  double low = period * 1e-9, high = period * 1e15;
  for (int i = 0; i < 2000; ++i) {
    const double middle = std::sqrt(low) * std::sqrt(high);
    if (!(middle > low && middle < high)) break;
    (pwm_ripple(pwm, middle) <= ripple ? high : low) = middle;
  }
  return high;
}

RequirementResult requirements_bounds(const RequirementAsk& ask, bool high_pass) {
  Frame frame(k_requirements_bounds);
  RequirementResult s;
  // The low-pass's attenuation and ripple bound fc from above, its passband from below; the
  // high-pass the other way round.
  std::string upper_from, lower_from;
  auto bound_above = [&](double fc, const char* from, double required, double f) {
    s.bounds.push_back({kind_of(from), true, fc, required, f});
    if (s.fc_at_most == 0 || fc < s.fc_at_most) {
      s.fc_at_most = fc;
      upper_from = from;
    }
  };
  auto bound_below = [&](double fc, const char* from, double required, double f) {
    s.bounds.push_back({kind_of(from), false, fc, required, f});
    if (fc > s.fc_at_least) {
      s.fc_at_least = fc;
      lower_from = from;
    }
  };
  if (ask.attenuation) {
    const double fc = fc_for_loss(high_pass, ask.attenuation->db, ask.attenuation->f);
    const double db = ask.attenuation->db, f = ask.attenuation->f;
    high_pass ? bound_below(fc, "attenuation", db, f) : bound_above(fc, "attenuation", db, f);
  }
  if (ask.ripple && ask.pwm)
    bound_above(1.0 / (design_math::k_two_pi * tau_for_ripple(*ask.pwm, *ask.ripple)), "ripple",
                *ask.ripple, ask.pwm->f);
  if (ask.passband) {
    const double fc = fc_for_loss(high_pass, ask.passband->db, ask.passband->f);
    const double db = ask.passband->db, f = ask.passband->f;
    high_pass ? bound_above(fc, "passband", db, f) : bound_below(fc, "passband", db, f);
  }
  s.feasible = s.fc_at_least == 0 || s.fc_at_most == 0 || s.fc_at_least <= s.fc_at_most;
  // The edge of the stopband's requirement (the attenuation, the ripple), else the passband's.
  const bool stop_edge_above = !high_pass;
  const double stop_edge = stop_edge_above ? s.fc_at_most : s.fc_at_least;
  const double pass_edge = stop_edge_above ? s.fc_at_least : s.fc_at_most;
  if (stop_edge > 0) {
    s.fc_chosen = stop_edge;
    s.chosen_from = stop_edge_above ? upper_from : lower_from;
  } else if (pass_edge > 0) {
    s.fc_chosen = pass_edge;
    s.chosen_from = stop_edge_above ? lower_from : upper_from;
  }
  return s;
}

void requirements_check(RequirementResult& s, const RequirementAsk& ask, bool high_pass, double fc, double fc_low,
                double fc_high) {
  // The low-pass loses least at its highest fc, the high-pass at its lowest.
  const double least_loss_fc = high_pass ? fc_low : fc_high;
  const double most_loss_fc = high_pass ? fc_high : fc_low;
  if (ask.attenuation) {
    RequirementCheck c;
    c.kind = RequirementCheck::Kind::attenuation;
    c.required = ask.attenuation->db;
    c.f = ask.attenuation->f;
    c.nominal = loss_db(high_pass, fc, c.f);
    c.worst_fc = least_loss_fc;
    c.worst = loss_db(high_pass, c.worst_fc, c.f);
    c.met = c.worst >= c.required;
    s.checks.push_back(c);
  }
  if (ask.passband) {
    RequirementCheck c;
    c.kind = RequirementCheck::Kind::passband;
    c.required = ask.passband->db;
    c.f = ask.passband->f;
    c.nominal = loss_db(high_pass, fc, c.f);
    c.worst_fc = most_loss_fc;
    c.worst = loss_db(high_pass, c.worst_fc, c.f);
    c.met = c.worst <= c.required;
    s.checks.push_back(c);
  }
  if (ask.pwm) {
    // The ripple is largest at the least tau, the highest fc.
    const double tau = 1.0 / (design_math::k_two_pi * fc);
    s.pwm = ask.pwm;
    s.ripple = pwm_ripple(*ask.pwm, tau, &s.v_low, &s.v_high);
    if (ask.ripple) {
      RequirementCheck c;
      c.kind = RequirementCheck::Kind::ripple;
      c.required = *ask.ripple;
      c.f = ask.pwm->f;
      c.nominal = *s.ripple;
      c.worst_fc = fc_high;
      c.worst = pwm_ripple(*ask.pwm, 1.0 / (design_math::k_two_pi * fc_high));
      c.met = c.worst <= c.required;
      s.checks.push_back(c);
    }
  }
}

}  // namespace design
