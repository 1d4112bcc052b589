// VARNO$UNQUOTE..STRING on any text, and on texts quoted from known contents.
//
// Input: one byte choosing the mode. Mode "raw": the rest is unquoted as it stands. Mode "round
// trip": a delimiter byte, then the payload, then a 0 byte and the rest; the payload is quoted
// with every escape the language has (doubled delimiter, "^^", "^ddd", control letters, "^#hh#"
// runs with underscores), chosen by the payload's own bytes, and unquoting must give back the
// payload and the rest exactly.
#include <algorithm>
#include <cstdio>
#include <string>

#include "fuzz/harness.h"
#include "runtime/arguments/arguments.h"

using namespace varno;

namespace {

struct Unquoted {
  fuzz::Result result;
  std::string text;
  std::string rest;
};

Unquoted unquote(const std::string& quoted) {
  Unquoted out;
  out.result = fuzz::call([&] {
    OwnedCell rest;
    OwnedCell text = OwnedCell::adopt(varno::unquote_string(new_cell(quoted), rest));
    out.text = cell_string(text);
    out.rest = cell_string(rest);
  });
  return out;
}

const char k_hex[] = "0123456789ABCDEFabcdef";

// The payload quoted with delimiter q; the choice of escape for each byte comes from `style`.
std::string quote(char q, std::string_view payload, std::string_view style) {
  std::string out(1, q);
  std::size_t k = 0;
  auto next_style = [&] { return static_cast<unsigned char>(k < style.size() ? style[k++] : 0); };
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(payload[i]);
    const unsigned char how = next_style() % 5;
    if (static_cast<char>(b) == q) {
      out += q;
      out += q;
    } else if (how == 1 && q != '^') {
      char code[8];
      std::snprintf(code, sizeof code, "^%03u", b);
      out += code;
    } else if (how == 2 && q != '^' && q != '#') {
      // A run of hexadecimal pairs, single underscores between some of them.
      const std::size_t run = std::min<std::size_t>(1 + next_style() % 4, payload.size() - i);
      out += "^#";
      for (std::size_t j = 0; j < run; ++j) {
        const unsigned char c = static_cast<unsigned char>(payload[i + j]);
        if (j > 0 && (next_style() & 1)) out += '_';
        const bool lower = next_style() & 1;
        out += k_hex[(c >> 4) + ((c >> 4) >= 10 && lower ? 6 : 0)];
        out += k_hex[(c & 15) + ((c & 15) >= 10 && lower ? 6 : 0)];
      }
      out += '#';
      i += run - 1;
    } else if (how == 3 && (b < 30 ? ((b | 64) >= 62 && (b | 64) <= 93) : b < 32) && q != '^') {
      out += '^';
      out += static_cast<char>(b < 30 ? (b | 64) : b + 32);  // 30 is '>', 31 is '?'
    } else if (b == '^') {
      out += "^^";
    } else {
      out += static_cast<char>(b);
    }
  }
  out += q;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  if (mode < 128) {
    unquote(std::string(in.rest()));
    return 0;
  }
  const char q = static_cast<char>(in.byte());
  const std::string payload(in.until_zero());
  std::string rest(in.rest());
  while (!rest.empty() && rest.front() == q) rest.erase(0, 1);  // it would double the delimiter
  const std::string quoted = quote(q, payload, payload) + rest;
  Unquoted u = unquote(quoted);
  if (u.result.ended)
    fuzz::fail("unquoting " + fuzz::shown(quoted) + " raised \"" + u.result.message + "\"");
  if (u.text != payload || u.rest != rest)
    fuzz::fail("unquoting " + fuzz::shown(quoted) + " gave " + fuzz::shown(u.text) + " and " +
               fuzz::shown(u.rest));
  return 0;
}
