// The response of the circuit a design is built into (Circuit, design.h). One description serves
// the loaded filter, the buffered stages, the unbuffered ladder and the band-pass, so that all of
// them are one computation.
//
// The transfer function is the exact one: each run of sections between buffers is a chain of
// two-port (ABCD) matrices, series impedance [1 Z; 0 1] and shunt admittance [1 0; Y 1], the
// source's resistance in series before the first run and the load's admittance at the end of the
// last; a run's output over its input is 1 / (A + B Y) with Y the admittance that ends it (none
// between buffers). The chain's response is the product of its runs'. Everything is computed in
// the core's own arithmetic (+, -, *, / and design_math), so the numbers are the same bits on
// every target.
//
// The functions hold no state and need no runtime.
#pragma once

#include <vector>

#include "designer/core/design.h"

namespace design {

// The response of the circuit at frequency f > 0: gain, ratio, the phase, continuous from the
// passband (a ladder of three low-pass sections goes to -270 degrees, not +90), and the group
// delay -d(phase)/d(omega) in seconds, from the chain's derivative carried exactly beside it.
Point circuit_response(const Circuit& c, double f);

// The gain of the passband as a ratio: at DC when every section is a low-pass, at high
// frequencies when every one is a high-pass (the capacitors shorted; a load capacitance then
// shorts the output and the gain is 0); for a band-pass, the response at its centre frequency.
double passband_ratio(const Circuit& c);
// sqrt(fc_low fc_high) of a band-pass: the geometric mean of its high-pass and low-pass
// sections' corners (each 1 / (2 pi R C)); for a circuit of one kind, its first section's corner.
double centre_frequency(const Circuit& c);
// Whether the circuit has sections of both kinds.
bool is_band(const Circuit& c);

// The frequency where the gain is 3.0103 dB (a factor sqrt 2) below `ratio`: where |H|^2 =
// ratio^2 / 2, found by bisection to the nearest double from `from`, outward by factors of 2 until
// the level is crossed. `falling` says that the gain falls with the frequency there (a low-pass's
// corner, a band's upper corner), else it rises. 0 when the level is not crossed within 2^100
// of `from`.
double half_power_frequency(const Circuit& c, double ratio, double from, bool falling);

}  // namespace design
