// The 64-bit shift and rotate operations of the support layer.
//
// A 64-bit value and an unsigned 32-bit count in, a 64-bit value out. Rotations move the bits out
// of one end into the other by count mod 64. Shifts bring zeros in; a count of 64 or more, however
// large, gives 0, and a count of 0 gives the value.
#pragma once

#include <bit>
#include <cstdint>

namespace varno {

inline constexpr std::uint64_t rotate_left_64(std::uint64_t value, std::uint32_t count) {
  return std::rotl(value, static_cast<int>(count & 63));
}
inline constexpr std::uint64_t rotate_right_64(std::uint64_t value, std::uint32_t count) {
  return std::rotr(value, static_cast<int>(count & 63));
}
inline constexpr std::uint64_t shift_left_64(std::uint64_t value, std::uint32_t count) {
  return count >= 64 ? 0 : value << count;
}
inline constexpr std::uint64_t shift_right_64(std::uint64_t value, std::uint32_t count) {
  return count >= 64 ? 0 : value >> count;
}

}  // namespace varno
