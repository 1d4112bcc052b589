// Provisional bodies over std::string; the word-wise versions replace them.
#include "runtime/cells/strings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/exceptions/raise.h"

namespace {
Cell mid(const std::string& s, std::int32_t a, std::int32_t b) {
  std::int32_t L = static_cast<std::int32_t>(s.size());
  if (a > L && b > L) return 0;
  a = std::min(a, L);
  b = std::min(b, L);
  std::string r;
  if (a <= b)
    r = s.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
  else
    for (std::int32_t i = a; i >= b; --i) r += s[static_cast<std::size_t>(i - 1)];
  return new_cell(r);
}
bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
std::string proper(std::string s) {
  bool in_word = false;
  for (char& ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    if (!is_letter(c)) {
      in_word = false;
    } else if (in_word) {
      c = static_cast<unsigned char>(c + 32);
    } else {
      in_word = true;
    }
    ch = static_cast<char>(c);
  }
  return s;
}
}  // namespace

Cell cell_left(Cell s, std::int32_t n, std::int32_t line) {
  if (n < 0) raise_exception(12, 0, line);
  std::string t = cell_string(s);
  return new_cell(t.substr(0, static_cast<std::size_t>(n)));
}
Cell cell_right(Cell s, std::int32_t n, std::int32_t line) {
  if (n < 0) raise_exception(12, 0, line);
  std::string t = cell_string(s);
  std::size_t k = std::min(t.size(), static_cast<std::size_t>(n));
  return new_cell(t.substr(t.size() - k));
}
Cell cell_tail(Cell s, std::int32_t n, std::int32_t line) {
  if (n < 0) raise_exception(12, 0, line);
  std::string t = cell_string(s);
  if (static_cast<std::size_t>(n) >= t.size()) return 0;
  return new_cell(t.substr(static_cast<std::size_t>(n)));
}
Cell cell_middle(Cell s, std::int32_t a, std::int32_t b, std::int32_t line) {
  if (a <= 0 || b <= 0) raise_exception(13, 0, line);
  return mid(cell_string(s), a, b);
}
Cell cell_concat(Cell a, Cell b) {
  return new_cell(cell_string(a) + cell_string(b));
}

namespace varno_run {
Cell left_long(Cell hunk, std::int32_t n) {
  return cell_left(hunk, n);
}
Cell right_long(Cell hunk, std::int32_t n) {
  return cell_right(hunk, n);
}
Cell erase_long(Cell hunk, std::int32_t n) {
  return cell_tail(hunk, n);
}
Cell middle_long(Cell s, std::int32_t a, std::int32_t b) {
  return mid(cell_string(s), a, b);
}
Cell middle_head(Cell s, std::int32_t a, std::int32_t b) {
  return mid(cell_string(s), a, b);
}
Cell middle_hunk(const std::uint8_t* first, std::int32_t a, std::int32_t b) {
  std::int32_t n = std::max(a, b);
  return mid(std::string(reinterpret_cast<const char*>(first), static_cast<std::size_t>(n)), a, b);
}
Cell append_a(Cell left, Cell right) {
  return cell_concat(left, right);
}
Cell up_s(Cell s) {
  std::string t = cell_string(s);
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return new_cell(t);
}
Cell lo_s(Cell s) {
  std::string t = cell_string(s);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return new_cell(t);
}
std::int32_t first_string_string(Cell s, Cell pattern) {
  if (pattern == 0) raise_exception(as_fault(runtime_message(48)), 0, 15);
  std::size_t p = cell_string(s).find(cell_string(pattern));
  return p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1);
}
}  // namespace varno_run

namespace varno {
Cell proper_string(Cell s) {
  return new_cell(proper(cell_string(s)));
}
Cell form_method_name(Cell name) {
  std::string t = cell_string(name);
  std::size_t d = t.find('$');
  if (d != std::string::npos) t.replace(d, 1, "``");
  return new_cell(proper(t));
}
std::int32_t first_character_string(Cell s, std::uint8_t c, std::int32_t start) {
  std::string t = cell_string(s);
  if (start > 1 && start > static_cast<std::int32_t>(t.size()))
    raise_exception(as_fault(program_message(11)), 0, 15);
  if (start < 1) start = 1;
  std::size_t p = t.find(static_cast<char>(c), static_cast<std::size_t>(start - 1));
  return p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1);
}
Cell c_to_string(const char* text) {
  return new_cell(text);
}
}  // namespace varno
