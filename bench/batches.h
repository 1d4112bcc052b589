// What the hunk store's benchmarks share (bench/hunks.cpp, bench/targets/big_pairs.cpp): the
// sizes of a batch and the page writes of a big block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench_batches {

inline constexpr std::size_t k_page = 4096;

// Writes one byte into each page of the block, as a program that fills what it asks for does (a
// fresh page costs its first touch).
inline void touch_pages(void* p, std::size_t bytes) {
  auto* b = static_cast<volatile unsigned char*>(p);
  for (std::size_t i = 0; i < bytes; i += k_page) b[i] = 1;
  b[bytes - 1] = 1;
}

// n sizes from low to high, the same for every run and every target.
inline std::vector<std::int32_t> sizes(std::int32_t low, std::int32_t high, std::size_t n) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::int32_t> pick(low, high);
  std::vector<std::int32_t> out(n);
  for (auto& s : out) s = pick(random);
  return out;
}

}  // namespace bench_batches
