// Checks shared by the cell tests: canonical form and zero padding of a cell.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/cells/cell.h"

// The cell holds exactly `text`, in the form its length calls for, with zero padding.
inline ::testing::AssertionResult holds(varno::Cell c, const std::string& text) {
  std::size_t n = text.size();
  if (n <= 3) {
    if (c != varno::immediate_cell(text))
      return ::testing::AssertionFailure()
             << "expected the immediate string of \"" << text << "\", got 0x" << std::hex << c;
    return ::testing::AssertionSuccess();
  }
  if (!varno::is_hunk(c)) return ::testing::AssertionFailure() << "a hunk was expected for " << n;
  const std::uint8_t* h = varno::hunk_address(c);
  std::size_t start, size;
  if (n <= 255) {
    if (h[0] != n) return ::testing::AssertionFailure() << "small length byte " << int(h[0]);
    start = 1;
    size = n + 1;
  } else {
    std::uint32_t w;
    std::memcpy(&w, h, 4);
    if (w != n * 256) return ::testing::AssertionFailure() << "big header word " << w;
    start = 4;
    size = n + 4;
  }
  if (std::memcmp(h + start, text.data(), n) != 0)
    return ::testing::AssertionFailure()
           << "characters differ: \"" << varno::cell_string(c) << "\"";
  for (std::size_t k = size; k % 4 != 0; ++k)
    if (h[k] != 0) return ::testing::AssertionFailure() << "padding byte " << k << " not zero";
  return ::testing::AssertionSuccess();
}

inline std::string text_of(std::size_t n, char first = 'a') {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 26);
  return s;
}
