// How the standard parts are chosen: which way a computed part rounds (--round), which of the
// pairs the design is built of (--pick), and the resistances the pairs prefer (--impedance). The
// pair search itself, with its lines of distinct pairs, is in design.h (distinct_pairs).
#pragma once

#include <cstdint>
#include <optional>

namespace design {

// nearest: the standard value whose fc is nearest; up: the nearest whose fc is at least the
// target's; down: at most.
enum class Round : std::uint8_t { nearest, up, down };

struct PartAsk {
  Round round = Round::nearest;
  int pick = 0;  // the pair the design is built of, from 1; 0: the first
  // The resistances preferred: a line of pairs shows the pair whose R lies from low to high (or
  // nearest there) and lists the others as its alternatives.
  struct Impedance {
    double low = 0;
    double high = 0;
  };
  std::optional<Impedance> impedance;
};

}  // namespace design
