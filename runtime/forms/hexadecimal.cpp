// The denormal test and hexadecimal real forms.
#include <bit>
#include <cstring>
#include <string>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/internal/form_text.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_expected_hexadecimal_mantissa = 61;
constexpr std::int32_t k_line_variable_fraction_digits = 68;
constexpr std::int32_t k_line_expected_p = 104;
constexpr std::int32_t k_line_junk_at_end_of_form = 149;
constexpr std::int32_t k_line_expected_h = 192;
}  // namespace

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
namespace {

using forms::FormRef;
using forms::FormText;

// The low 52 bits of a double hold its fraction; the 11 exponent bits sit just above them and the
// sign bit is on top.
constexpr std::uint64_t k_fraction_mask = (std::uint64_t{1} << 52) - 1;

// With none, a negative number has no room for its sign and turns the whole result into asterisks.
enum class SignPlace : std::uint8_t { none, minus, sign };

SignPlace sign_place(char c) {
  if (c == 'M' || c == 'm') return SignPlace::minus;
  if (c == 'S' || c == 's') return SignPlace::sign;
  return SignPlace::none;
}

// A hexadecimal real form, read.
struct HexadecimalForm {
  SignPlace sign = SignPlace::none;
  bool has_literal = false;
  char literal = 0;
  std::string fraction;  // the fraction places: 'H', 'h' and '_', counts expanded
  char letter = 'p';
  SignPlace exponent_sign = SignPlace::none;
  std::string exponent;       // the exponent places, counts expanded, with a final '#' if given
  std::size_t positions = 0;  // output positions, for a result of asterisks
};

// One pass from left to right, with `p` as the cursor shared by both lambdas. Repeat counts are
// expanded here, so the printing loop handles one character per place and needs no count logic.
HexadecimalForm read_hexadecimal_form(const FormRef& form) {
  HexadecimalForm h;
  const std::string_view text = form.text;
  // The empty form is filled in directly, because the reading below would reject a text without
  // "1.".
  if (text.empty()) {
    h.sign = SignPlace::minus;
    h.has_literal = true;
    h.literal = '#';
    h.fraction.assign(13, 'H');
    h.exponent_sign = SignPlace::minus;
    h.exponent.assign(13, 'H');
    h.positions = 18;
    return h;
  }
  std::size_t p = 0;
  // Reading past the end gives '\0', which matches no form character, so look-ahead needs no
  // length checks even when "=" was the last character and `p` has moved beyond the text.
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  // Places of hexadecimal digits and '_' separators, ending with an optional repeat count of one
  // or two digits that repeats the last 'H' place.
  auto read_places = [&](std::string& places) {
    while (at(p) == '_') places.push_back(text[p++]);
    // At least one digit place must follow any leading separators; the search for the last 'H'
    // below relies on it.
    if (at(p) != 'H' && at(p) != 'h')
      forms::raise_form(runtime_message(RuntimeRow::expected_h), form, k_line_expected_h);
    while (at(p) == '_' || at(p) == 'H' || at(p) == 'h') places.push_back(text[p++]);
    // The count includes the place already read: "H13" inserts 12 more, and "H_4" becomes "HHHH_".
    // A third digit stays unread and is rejected by the caller's next check.
    if (at(p) >= '1' && at(p) <= '9') {
      int count = text[p++] - '0';
      if (at(p) >= '0' && at(p) <= '9') count = count * 10 + (text[p++] - '0');
      const std::size_t last = places.find_last_of("Hh");
      places.insert(last + 1, static_cast<std::size_t>(count - 1), places[last]);
    }
  };

  h.sign = sign_place(at(p));
  if (h.sign != SignPlace::none) ++p;
  if (at(p) == '=') {
    h.has_literal = true;
    h.literal = at(p + 1);
    p += 2;
  }
  if (at(p) != '1' || at(p + 1) != '.')
    forms::raise_form(runtime_message(RuntimeRow::expected_hexadecimal_mantissa), form,
                      k_line_expected_hexadecimal_mantissa);
  p += 2;
  read_places(h.fraction);
  if (at(p) == '#')
    forms::raise_form(runtime_message(RuntimeRow::variable_fraction_digits), form,
                      k_line_variable_fraction_digits);
  if (at(p) != 'P' && at(p) != 'p')
    forms::raise_form(runtime_message(RuntimeRow::expected_p), form, k_line_expected_p);
  h.letter = text[p++];
  h.exponent_sign = sign_place(at(p));
  if (h.exponent_sign != SignPlace::none) ++p;
  // The exponent places may be left out: "p#" takes as many digits as the exponent needs, a
  // bare "p" has no place for any.
  if (p < text.size() && at(p) != '#') read_places(h.exponent);
  // Measured before '#' is handled, so neither the '#' nor an 'H' supplied for it adds to the
  // asterisk width.
  const std::size_t exponent_places = h.exponent.size();
  if (at(p) == '#') {
    // In the integer walk '#' prints digits only after a digit has been placed, so "p#" needs an
    // 'H' ahead of it.
    if (h.exponent.empty()) h.exponent.push_back('H');
    h.exponent.push_back(text[p++]);
  }
  if (p < text.size())
    forms::raise_form(runtime_message(RuntimeRow::junk_at_end_of_form), form,
                      k_line_junk_at_end_of_form);
  // For "1.H13pMH#" this is 2 + 13 + 1 + 1 + 1 = 18.
  h.positions = (h.sign != SignPlace::none) + h.has_literal + 2 + h.fraction.size() + 1 +
                (h.exponent_sign != SignPlace::none) + exponent_places;
  return h;
}

}  // namespace

std::uint64_t is_denormal_ieee(const double* x) {
  static const Procedure k_proc{"VARNO_RUN$IS.DENORMAL.IEEE", 1, CleanUp::safe, 0};
  return run_safe(k_proc, [&]() -> std::uint64_t {
    std::uint64_t bits;
    std::memcpy(&bits, x, sizeof bits);
    const std::uint64_t fraction = bits & k_fraction_mask;
    // Settles zeros and infinities; the exponent test after it excludes normal numbers and NaNs. A
    // denormal's fraction is nonzero, so a result of 0 is unambiguous.
    if (fraction == 0) return 0;
    if (((bits >> 52) & 0x7FF) != 0) return 0;
    return fraction;
  });
}

Cell form_ieee_hexadecimal(double x, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORM.IEEE.HEXADECIMAL", 3};
  Frame frame(k_proc);
  char buffer[3];
  const FormRef form_ref = FormRef::of(form, buffer);
  const HexadecimalForm h = read_hexadecimal_form(form_ref);

  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  std::uint64_t fraction = bits & k_fraction_mask;
  const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
  std::int32_t e = biased - 1023;
  if (biased == 0 && fraction != 0) {
    // A denormal, shown as its true value: normalise so that the leading 1 is implicit.
    const int top = 63 - std::countl_zero(fraction);  // 0..51
    // The shift moves the top set bit to bit 52, where the mask drops it as the implicit 1.
    // Fraction 3 has top = 1, leaving only bit 51 set and e = -1073: 1.8 in hexadecimal, times
    // 2^-1073.
    fraction = (fraction << (52 - top)) & k_fraction_mask;
    e = -1074 + top;
  }

  FormText out;
  bool stars = false;
  // False for -0.0 and for NaNs, so those print as unsigned or with '+'.
  const bool negative = x < 0;
  switch (h.sign) {
    case SignPlace::minus:
      if (negative) out.push('-');
      break;
    case SignPlace::sign:
      out.push(negative ? '-' : '+');
      break;
    case SignPlace::none:
      stars = stars || negative;
      break;
  }
  if (h.has_literal) out.push(h.literal);
  out.append("1.");
  static constexpr char k_upper[] = "0123456789ABCDEF";
  static constexpr char k_lower[] = "0123456789abcdef";
  int nibble = 0;  // fraction digit index: the 13 digits of the 52 bits, then zeros
  // Digits beyond the form's places are cut off, not rounded: 1.96875 has the digits F8 and prints
  // "1.F" through a single place. Separators leave the digit index alone.
  for (char c : h.fraction) {
    if (c == '_') {
      out.push('_');
      continue;
    }
    const unsigned d =
        nibble < 13 ? static_cast<unsigned>((fraction >> (48 - 4 * nibble)) & 0xF) : 0;
    ++nibble;
    out.push(c == 'h' ? k_lower[d] : k_upper[d]);
  }
  out.push(h.letter);
  switch (h.exponent_sign) {
    case SignPlace::minus:
      if (e < 0) out.push('-');
      break;
    case SignPlace::sign:
      out.push(e < 0 ? '-' : '+');
      break;
    case SignPlace::none:
      // Zero has e = -1023 here, so it also prints asterisks when the exponent has no sign place.
      stars = stars || e < 0;
      break;
  }
  // The sign is already written, so only the magnitude goes through the integer form. It reaches
  // at most 1074, which is 432 in hexadecimal, so three places always suffice.
  FormText exponent;
  if (h.exponent.empty())
    stars = true;
  else
    forms::form_word_text(exponent, FormRef::of(h.exponent), e < 0 ? -e : e);
  // The exponent places are only 'H', 'h', '_' and '#', so a leading asterisk can only mean that
  // the digits did not fit.
  if (!exponent.empty() && exponent[0] == '*') stars = true;
  // Decided last, since either sign or the exponent width can fail; the text built so far is then
  // discarded as a whole.
  if (stars) {
    out.clear();
    out.append(h.positions, '*');
  } else {
    out.append(exponent.view());
  }
  return out.to_cell();
}

}  // namespace varno_run
