// Design from requirements: the losses a filter must have at given frequencies, and the
// ripple it may leave of a PWM signal; the range of fc that meets them, the fc chosen, and
// whether the parts built meet them in the worst case of their tolerances.
//
//   the loss of the low-pass at f:   10 log10(1 + (f/fc)^2) dB   (the high-pass: (fc/f)^2)
//   at least A dB at fa:  low-pass fc <= fa / sqrt(10^(A/10) - 1), high-pass fc >= fa sqrt(...)
//   at most L dB at fp:   low-pass fc >= fp / sqrt(10^(L/10) - 1), high-pass fc <= fp sqrt(...)
//
// A PWM of frequency f, amplitude V and duty D through the low-pass settles into a steady state
// that swings between vmin and vmax each period T: with a = e^(-D T/tau) and b = e^(-(1-D) T/tau),
//   vmax = V (1 - a) / (1 - a b),  vmin = b vmax,  ripple = V (1 - a)(1 - b) / (1 - a b)
// (exactly, not the approximation V D (1 - D) T / tau). The ripple falls as tau grows, so the
// ripple asked for gives the least tau (the highest fc) that meets it.
//
// Every function comes from design_math, so the results are the same bits on every target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace design {

// A loss in dB (positive: 40 for "40dB down") at a frequency.
struct LossAt {
  double db = 0;
  double f = 0;
};

// A PWM signal: its frequency, amplitude (volts, from 0 to it) and duty (a fraction).
struct Pwm {
  double f = 0;
  double volts = 0;
  double duty = 0;
};

// What the command asks (Design::requirements).
struct RequirementAsk {
  std::optional<LossAt> attenuation;  // --attenuation: at least this loss there
  std::optional<LossAt> passband;     // --passband: at most this loss there
  std::optional<double> ripple;       // --ripple: at most this peak-to-peak ripple, volts
  std::optional<Pwm> pwm;             // --pwm: the signal of the ripple
  bool asked() const { return attenuation || passband || ripple || pwm; }
  // Whether it bounds fc (a PWM alone only has its ripple printed).
  bool bounds() const { return attenuation || passband || ripple; }
};

// One requirement checked against the parts built: the worst value over their fc range (a loss
// in dB, a ripple in volts), the fc where it falls, and whether it meets the requirement.
struct RequirementCheck {
  enum class Kind : std::uint8_t { attenuation, passband, ripple };
  Kind kind = Kind::attenuation;
  double required = 0;  // dB or volts
  double f = 0;         // the frequency of a loss (the PWM's for a ripple)
  double nominal = 0;   // the value at the build's fc
  double worst = 0;     // the worst value within the tolerances
  double worst_fc = 0;
  bool met = false;
};

// The bound one requirement sets on fc.
struct RequirementBound {
  RequirementCheck::Kind kind = RequirementCheck::Kind::attenuation;
  bool at_most = false;  // fc at most `fc` (else at least)
  double fc = 0;
  double required = 0;  // the loss in dB, or the ripple in volts
  double f = 0;         // the loss's frequency (the PWM's for a ripple)
};

struct RequirementResult {
  std::vector<RequirementBound> bounds;  // attenuation, ripple, passband: those asked
  // The range of fc that meets the requirements: the bounds that they set (0: no bound). The
  // bounds of each requirement in the same order as the checks.
  double fc_at_least = 0;
  double fc_at_most = 0;
  bool feasible = true;     // fc_at_least <= fc_at_most
  double fc_chosen = 0;     // the fc the design uses when it has no fc of its own, else 0
  std::string chosen_from;  // "attenuation", "passband", "ripple" or "" (the design's own fc)
  std::vector<RequirementCheck> checks;
  // The ripple of the exact design, with a PWM: its steady state's lowest and highest voltages.
  std::optional<Pwm> pwm;
  std::optional<double> ripple;
  double v_low = 0;
  double v_high = 0;
};

// The loss of a filter with corner fc at f, dB.
double loss_db(bool high_pass, double fc, double f);
// The corner fc whose loss at f is `db` (db > 0).
double fc_for_loss(bool high_pass, double db, double f);
// The peak-to-peak ripple of the RC low-pass of time constant tau under the PWM, in steady state;
// vmin and vmax when asked for.
double pwm_ripple(const Pwm& pwm, double tau, double* vmin = nullptr, double* vmax = nullptr);
// The least tau whose ripple is at most `ripple` (0 < ripple < the PWM's amplitude).
double tau_for_ripple(const Pwm& pwm, double ripple);

// The bounds of fc and the fc to choose (for a design without fc of its own).
RequirementResult requirements_bounds(const RequirementAsk& ask, bool high_pass);
// The checks of the built filter with fc from fc_low to fc_high (its tolerances; both the
// build's fc without them) and nominal fc.
void requirements_check(RequirementResult& s, const RequirementAsk& ask, bool high_pass, double fc, double fc_low,
                double fc_high);

}  // namespace design
