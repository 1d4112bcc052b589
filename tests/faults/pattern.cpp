/*
 * Walks pattern and text together from left to right, without backtracking, and fails at the first
 * mismatch.
 */
#include "tests/faults/pattern.h"

namespace {
bool lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool upper_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
}  // namespace

bool matches(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0;
  while (p < pattern.size()) {
    if (pattern.compare(p, 3, "{x}") == 0) {
      for (int i = 0; i < 8; ++i, ++t)
        if (t >= text.size() || !lower_hex(text[t])) return false;
      p += 3;
    } else if (pattern.compare(p, 3, "{X}") == 0) {
      // Takes as many digits as it can, up to eight, so "{X}A" fails on "1A": the run consumes the
      // A.
      std::size_t start = t;
      while (t < text.size() && t - start < 8 && upper_hex(text[t])) ++t;
      if (t == start) return false;
      p += 3;
    } else {
      if (t >= text.size() || text[t] != pattern[p]) return false;
      ++p;
      ++t;
    }
  }
  // Leftover text fails, so an empty pattern matches only empty text.
  return t == text.size();
}
