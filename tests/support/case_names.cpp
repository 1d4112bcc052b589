/*
 * Builds a case name by copying letters and digits, replacing each other byte with a word or its
 * hex code, cutting the result and putting the index in front.
 */
#include "tests/support/case_names.h"

#include <cstdio>

namespace varno_test {
namespace {

constexpr std::size_t k_text_width = 40;

std::string spelled(char c) {
  switch (c) {
    case '#':
      return "Hash";
    case '.':
      return "Dot";
    case ',':
      return "Comma";
    case '-':
      return "Minus";
    case '+':
      return "Plus";
    case '$':
      return "Dollar";
    case '*':
      return "Star";
    case '=':
      return "Eq";
    case '_':
      return "Under";
    case ' ':
      return "Blank";
    case '|':
      return "Bar";
    case '\'':
      return "Quote";
    case '@':
      return "At";
    default:
      break;
  }
  char hex[8];
  // The cast stops sign extension where char is signed: byte 0xE9 gives "XE9", not "XFFFFFFE9".
  std::snprintf(hex, sizeof hex, "X%02X", static_cast<unsigned char>(c));
  return hex;
}

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string case_name(std::size_t index, std::string_view text) {
  std::string spelled_text;
  for (char c : text) spelled_text += is_letter_or_digit(c) ? std::string(1, c) : spelled(c);
  if (text.empty()) spelled_text = "Empty";
  // Only the spelled text is cut, before the index is added, so long texts with the same beginning
  // still get different names.
  if (spelled_text.size() > k_text_width) spelled_text.resize(k_text_width);
  return std::to_string(index) + "_" + spelled_text;
}

}  // namespace varno_test
