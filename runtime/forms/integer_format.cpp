// Integer formatting: the digit string, rounding, and the place-by-place walk of an integer form.
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/internal/form_text.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_radix_out_of_range = 38;
constexpr std::int32_t k_line_truncate_before_first_digit = 182;
constexpr std::int32_t k_line_mixed_at_s = 189;
constexpr std::int32_t k_line_no_signs_at_s = 192;
constexpr std::int32_t k_line_mixed_at_m = 214;
constexpr std::int32_t k_line_no_signs_at_m = 217;
constexpr std::int32_t k_line_mixed_at_underscore = 248;
constexpr std::int32_t k_line_mixed_at_star = 266;
constexpr std::int32_t k_line_mixed_at_hash = 283;
constexpr std::int32_t k_line_tail_lower_case = 290;  // a tail longer than the digits left
constexpr std::int32_t k_line_tail_upper_case = 293;
constexpr std::int32_t k_line_mixed_at_dollar = 299;
constexpr std::int32_t k_line_no_dollar_signs_in_form = 300;
constexpr std::int32_t k_line_place_is_zero_at_digit = 318;
constexpr std::int32_t k_line_place_is_zero_at_blank = 323;
constexpr std::int32_t k_line_literal_missing_at_end = 336;
}  // namespace

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
namespace {

// The detail text of the last radix failure (the radix as text); replaced at each failure.
Cell g_radix_detail = 0;

[[noreturn]] void radix_failure(std::uint8_t radix) {
  Cell old = g_radix_detail;
  g_radix_detail = form_byte(radix, 0);
  release_cell(old);
  raise_exception(as_fault(runtime_message(RuntimeRow::radix_out_of_range)), g_radix_detail,
                  k_line_radix_out_of_range);
}

constexpr char digit_char(unsigned d) {
  return static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
}
constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The digits of v in a radix of 2..36, appended to `out`.
void radix_digits(std::uint64_t v, unsigned radix, forms::FormText& out) {
  if (radix == 10) {
    out.commit(static_cast<std::size_t>(forms::decimal_digits(v, out.reserve_more(20))));
    return;
  }
  char scratch[64];
  char* p = scratch + 64;
  do {
    const std::uint64_t q = v / radix;
    *--p = digit_char(static_cast<unsigned>(v - q * radix));
    v = q;
  } while (v != 0);
  out.append(std::string_view(p, static_cast<std::size_t>(scratch + 64 - p)));
}

// The digits, in a radix of 2..36, of a magnitude given as decimal digits (any length).
void decimal_to_radix(std::string_view decimal, unsigned radix, forms::FormText& out) {
  if (radix == 10) {
    out.append(decimal);
    return;
  }
  if (decimal.size() <= 19) {
    std::uint64_t v = 0;
    for (char c : decimal) v = v * 10 + static_cast<unsigned>(c - '0');
    radix_digits(v, radix, out);
    return;
  }
  // Limbs of nine decimal digits, most significant first; divide by the radix until nothing is
  // left, collecting the remainders as digits from the least significant one.
  std::vector<std::uint32_t> limbs;
  std::size_t first = decimal.size() % 9 == 0 ? 9 : decimal.size() % 9;
  for (std::size_t i = 0; i < decimal.size(); i = (i == 0 ? first : i + 9)) {
    std::size_t end = i == 0 ? first : i + 9;
    std::uint32_t limb = 0;
    for (std::size_t j = i; j < end; ++j)
      limb = limb * 10 + static_cast<unsigned>(decimal[j] - '0');
    limbs.push_back(limb);
  }
  std::vector<char> reversed;
  std::size_t top = 0;
  while (top < limbs.size()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = top; i < limbs.size(); ++i) {
      const std::uint64_t current = remainder * 1'000'000'000 + limbs[i];
      limbs[i] = static_cast<std::uint32_t>(current / radix);
      remainder = current % radix;
    }
    reversed.push_back(digit_char(static_cast<unsigned>(remainder)));
    while (top < limbs.size() && limbs[top] == 0) ++top;
  }
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) out.push(*it);
}

// Rounds a digit string (no leading zeros) to a multiple of radix^k, k >= 1: up when the
// remainder exceeds radix^k div 2, else down (a tie goes toward zero). Exact for any k.
void round_digits(forms::FormText& digits, unsigned radix, std::int64_t k) {
  const auto length = static_cast<std::int64_t>(digits.size());
  if (k > length) {  // the remainder starts with a zero digit: below half
    digits.clear();
    digits.push('0');
    return;
  }
  const char* remainder = digits.data() + (length - k);
  bool up = false;
  if (radix % 2 == 0) {
    const char half = digit_char(radix / 2);
    up = remainder[0] > half;
    if (remainder[0] == half)
      for (std::int64_t i = 1; i < k && !up; ++i) up = remainder[i] != '0';
  } else {
    const char half = digit_char((radix - 1) / 2);  // half is that digit k times
    for (std::int64_t i = 0; i < k; ++i)
      if (remainder[i] != half) {
        up = remainder[i] > half;
        break;
      }
  }
  const std::int64_t prefix = length - k;
  if (!up && prefix == 0) {
    digits.clear();
    digits.push('0');
    return;
  }
  for (std::int64_t i = prefix; i < length; ++i) digits[static_cast<std::size_t>(i)] = '0';
  if (!up) return;
  std::int64_t i = prefix - 1;
  for (; i >= 0; --i) {
    char& c = digits[static_cast<std::size_t>(i)];
    const unsigned d =
        is_digit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A' + 10);
    if (d + 1 < radix) {
      c = digit_char(d + 1);
      break;
    }
    c = '0';
  }
  if (i < 0) {  // carried out of the top digit: one digit more
    digits.reserve_more(1);
    std::memmove(digits.data() + 1, digits.data(), digits.size());
    digits.commit(1);
    digits[0] = '1';
  }
}

}  // namespace

namespace forms {

namespace {

// The common variable forms: an optional 'M' or 'S', one digit letter and '#' ("MD#", "SD#",
// "H#", ...), with the summary their reading gives. They print as the sign and all the digits,
// the text the walk gives them.
bool is_plain_variable(std::string_view form, const IntegerFormSummary& s) {
  if (form.size() < 2 || form.size() > 3 || form.back() != '#') return false;
  const char letter = static_cast<char>(form[form.size() - 2] & ~0x20);
  const char lead = form.size() == 3 ? static_cast<char>(form[0] & ~0x20) : 0;
  // An 'M' is a place of its own, an 'S' only a lead place.
  const auto places = static_cast<std::int32_t>(form.size()) - (lead == 'S' ? 2 : 1);
  return s.tail_places == 0 && s.rounding_places == 0 && s.places == places &&
         s.lead_places == static_cast<std::int32_t>(form.size()) - 2 &&
         (letter == 'D' || letter == 'H' || letter == 'O' || letter == 'B') &&
         (lead == 0 || lead == 'M' || lead == 'S') && s.is_signed == (lead != 0);
}

// A zero-filled decimal width of at most three characters: 'Z' places and a last 'D' ("ZD",
// "ZZD", "Z7D": seven Z places and a D). It prints the digits with zeros before them to its
// width, or asterisks when they do not fit. Its width, or 0 for another form.
std::int32_t zero_filled_width(std::string_view form, const IntegerFormSummary& s) {
  if (form.size() < 2 || form.size() > 3 || (form.back() & ~0x20) != 'D' ||
      (form[0] & ~0x20) != 'Z' || s.radix != 10 || s.tail_places != -1 || s.rounding_places != 0 ||
      s.lead_places != 0 || s.is_signed != 0)
    return 0;
  std::int32_t width = 0;
  if (form.size() == 2)
    width = 2;
  else if ((form[1] & ~0x20) == 'Z')
    width = 3;
  else if (form[1] >= '1' && form[1] <= '9')
    width = form[1] - '0' + 1;
  return width == s.places ? width : 0;
}

[[gnu::noinline]] void walk_form(FormText& out, const FormRef& form, const IntegerFormSummary& s,
                                 const IntegerValue& value);

// The last plain variable form of this thread that was read without error, kept by its cell.
// These forms have at most three characters, so their cells are immediate and the cell is the
// whole text; the empty form (cell 0) reads as "MD#". A form is remembered after its reading
// succeeded, and its text depends on the text alone, so the entries below can print through it
// at once: nothing of FORMAT.INTEGER or FORMAT.CELL can raise for it, and neither opens a frame.
struct PlainForm {
  bool known = false;
  Cell form = 0;
  std::uint8_t shift = 0;  // bits a digit: 4, 3 or 1 (radix 16, 8 or 2); 0 for decimal
  char lead = 0;           // 'M', 'S' or 0
  bool lower = false;      // "h#": lower-case digits
  bool is_signed = false;
  std::int32_t width = 0;  // a zero-filled decimal width ("Z7D"); 0 for a variable form
};
constinit thread_local PlainForm t_plain{};

void remember_plain(const FormRef& form, const FormRef& effective, const IntegerFormSummary& s) {
  if (!form.has_cell || is_hunk(form.cell) ||
      (s.radix != 10 && s.radix != 16 && s.radix != 8 && s.radix != 2))
    return;
  const std::string_view text = effective.text;
  if (const std::int32_t width = zero_filled_width(text, s)) {
    t_plain = {true, form.cell, 0, '\0', false, false, width};
    return;
  }
  if (!is_plain_variable(text, s)) return;
  t_plain = {true,
             form.cell,
             static_cast<std::uint8_t>(s.radix == 16  ? 4
                                       : s.radix == 8 ? 3
                                       : s.radix == 2 ? 1
                                                      : 0),
             text.size() == 3 ? static_cast<char>(text[0] & ~0x20) : '\0',
             text[text.size() - 2] == 'h',
             s.is_signed != 0,
             0};
}

const PlainForm* known_plain(Cell form) {
  const PlainForm& p = t_plain;
  return p.known && p.form == form && g_short_paths ? &p : nullptr;
}

constexpr auto k_hexadecimal_pairs = [] {
  std::array<char, 512> pairs{};
  for (unsigned i = 0; i < 256; ++i) {
    pairs[2 * i] = digit_char(i >> 4);
    pairs[2 * i + 1] = digit_char(i & 15);
  }
  return pairs;
}();

// The digits of v in a radix of 2, 8 or 16 (a power of two: `shift` bits a digit), `count` of
// them, written backwards from `end`; hexadecimal digits two at a time.
void power_of_two_digits(std::uint64_t v, unsigned shift, bool lowercase, char* end, int count) {
  char* const begin = end - count;
  if (shift == 4) {
    for (; end - begin >= 2; v >>= 8) {
      end -= 2;
      std::memcpy(end, &k_hexadecimal_pairs[2 * (v & 0xFF)], 2);
    }
    if (end != begin) *--end = digit_char(static_cast<unsigned>(v & 15));
  } else {
    const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    for (; end != begin; v >>= shift) *--end = digit_char(static_cast<unsigned>(v & mask));
  }
  if (lowercase)  // letters only: the digits' codes have this bit already
    for (char* p = begin; p != begin + count; ++p) *p = static_cast<char>(*p | 0x20);
}

// An immediate cell of `length` (1..3) characters given in the low bytes of `text`, the first in
// the lowest: immediate_cell's layout, the length above the low three bits and the characters
// from the top.
constexpr Cell immediate_text(std::uint32_t text, int length) {
  return (text & 0xFF) << 24 | (text & 0xFF00) << 8 | (text >> 8 & 0xFF00) |
         static_cast<Cell>(length) << 3;
}

// The sign that a plain form shows for a value: '-', '+' or none (0).
constexpr char plain_sign(const PlainForm& p, bool negative) {
  return p.lead == 'S' ? (negative ? '-' : '+') : p.lead == 'M' && negative ? '-' : 0;
}

// The magnitude that a plain form prints of `value` (sign-extended from `bits` bits): the
// absolute value for a signed form, else the low bits.
constexpr std::uint64_t plain_magnitude(const PlainForm& p, std::int64_t value, int bits) {
  if (p.is_signed)
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return bits == 64 ? static_cast<std::uint64_t>(value)
                    : static_cast<std::uint64_t>(value) & ((std::uint64_t{1} << bits) - 1);
}

// The forms of plain_cell but the variable decimal ones: another radix, or a zero-filled width.
[[gnu::noinline]] bool other_plain_cell(const PlainForm& p, std::uint64_t magnitude, char sign,
                                        const Procedure* procedure, Cell& cell) {
  const int signs = sign != 0 ? 1 : 0;
  int digits;
  if (p.shift == 0) {
    digits = decimal_digit_count(magnitude);
  } else {
    // Each shift a constant of its own: a division by a variable costs more than the digits.
    const int width = 64 - std::countl_zero(magnitude | 1);
    digits = p.shift == 4 ? (width + 3) / 4 : p.shift == 3 ? (width + 2) / 3 : width;
  }
  int length = signs + digits;
  if (p.width != 0) {
    if (digits > p.width) return false;
    length = p.width;
  }
  if (length <= 3) {
    // From the last character: the digits, then zeros up to the width, then the sign.
    std::uint32_t text = 0;
    const unsigned mask = (1u << p.shift) - 1;
    for (int i = length - 1; i >= signs; --i) {
      unsigned d;
      if (p.shift == 0) {
        d = static_cast<unsigned>(magnitude % 10);
        magnitude /= 10;
      } else {
        d = static_cast<unsigned>(magnitude) & mask;
        magnitude >>= p.shift;
      }
      const char c = digit_char(d);
      text |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p.lower ? c | 0x20 : c))
              << (8 * i);
    }
    if (signs != 0) text |= static_cast<std::uint8_t>(sign);
    cell = immediate_text(text, length);
    return true;
  }
  char* text = result_text(length, cell, procedure);
  if (sign != 0) text[0] = sign;
  if (length > digits + signs) std::memset(text, '0', static_cast<std::size_t>(length - digits));
  if (p.shift == 0)
    decimal_digits_before(magnitude, text + length);
  else
    power_of_two_digits(magnitude, p.shift, p.lower, text + length, digits);
  return true;
}

// The text that format_cell_text gives through the plain form `p` for `value` (sign-extended
// from `bits` bits), in `cell` (a new cell owned by the caller): the sign, then the digits; for a
// zero-filled width, zeros and the digits. A text of up to three characters is made in registers,
// a longer one written in place in the result's hunk (result_text, with `procedure`). False when
// the value does not fit the width (the walk then prints its asterisks), and nothing is made.
// The variable decimal forms ("MD#", "SD#", "D#", the empty form) are the common case, inline.
[[gnu::always_inline]] inline bool plain_cell(const PlainForm& p, std::int64_t value, int bits,
                                              const Procedure* procedure, Cell& cell) {
  const std::uint64_t magnitude = plain_magnitude(p, value, bits);
  const char sign = plain_sign(p, p.is_signed && value < 0);
  if (p.shift != 0 || p.width != 0) return other_plain_cell(p, magnitude, sign, procedure, cell);
  const int digits = decimal_digit_count(magnitude);
  const int length = digits + (sign != 0 ? 1 : 0);
  if (length > 3) {
    char* text = result_text(length, cell, procedure);
    text[0] = sign;  // the first digit writes over it when there is no sign
    decimal_digits_before(magnitude, text + length);
    return true;
  }
  const auto m = static_cast<std::uint32_t>(magnitude);  // below 1000
  std::uint16_t pair;
  std::memcpy(&pair, k_digit_pairs + 2 * (m % 100), 2);  // the lower byte first, as in memory
  std::uint32_t text = digits == 1   ? '0' + m
                       : digits == 2 ? std::uint32_t{pair}
                                     : ('0' + m / 100) | std::uint32_t{pair} << 8;
  if (sign != 0) text = text << 8 | static_cast<std::uint8_t>(sign);
  cell = immediate_text(text, length);
  return true;
}

// The width of a long zero-filled decimal form: 'Z' places and a last 'D', written out ("ZZZZD",
// a thousand 'Z's and a 'D') or with a count ("Z40D"), in either case, of four characters or
// more (the shorter ones are plain forms); 0 for another form. Such a form prints the digits with
// zeros before them to its width, as its walk does, or asterisks when they do not fit; its
// reading raises nothing.
std::int32_t long_zero_filled_width(std::string_view t) {
  const std::size_t n = t.size();
  if (n < 4 || (t[0] | 0x20) != 'z' || (t[n - 1] | 0x20) != 'd') return 0;
  if (t[1] >= '1' && t[1] <= '9') {  // "Z" count "D": count + 1 places
    std::int32_t count = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (t[i] < '0' || t[i] > '9') return 0;
      count = count * 10 + (t[i] - '0');
      if (count > k_formatter_count_limit) return 0;  // the walk raises for it
    }
    return count + 1;
  }
  // Eight characters at a time: each is 'Z' or 'z' when setting the case bit makes it 'z'.
  constexpr std::uint64_t k_case = 0x2020202020202020, k_z = 0x7A7A7A7A7A7A7A7A;
  std::size_t i = 1;
  for (; i + 8 < n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if ((w | k_case) != k_z) return 0;
  }
  for (; i + 1 < n; ++i)
    if ((t[i] | 0x20) != 'z') return 0;
  return static_cast<std::int32_t>(n);
}

// The text of `value` (its low `bits` bits, unsigned) through a long zero-filled form, in `cell`
// (a new cell owned by the caller). False for another form, or a value wider than the form (the
// walk then prints the asterisks).
bool long_zero_filled_cell(std::int64_t value, int bits, Cell form, const Procedure* procedure,
                           Cell& cell) {
  if (!is_hunk(form) || !g_short_paths) return false;
  char buffer[3];
  const std::int32_t width = long_zero_filled_width(cell_view(form, buffer));
  if (width == 0) return false;
  const std::uint64_t magnitude =
      bits == 64 ? static_cast<std::uint64_t>(value)
                 : static_cast<std::uint64_t>(value) & ((std::uint64_t{1} << bits) - 1);
  const int digits = decimal_digit_count(magnitude);
  if (digits > width) return false;
  char* text = result_text(width, cell, procedure);
  std::memset(text, '0', static_cast<std::size_t>(width - digits));
  decimal_digits_before(magnitude, text + width);
  return true;
}

}  // namespace

Cell framed_string_hunk(const Procedure& procedure, std::int32_t length,
                        std::uint8_t*& characters) {
  Frame frame(procedure);
  return new_string_hunk(length, characters);
}

// VARNO_RUN$FORMAT.CELL on a form text (the effective form: "MD#" for the empty one).
void format_cell_text(FormText& out, const FormRef& form, const IntegerFormSummary& s,
                      const IntegerValue& value) {
  static const Procedure k_proc{"VARNO_RUN$FORMAT.CELL", 9};
  Frame frame(k_proc);
  const unsigned radix = s.radix;
  if (radix < 2 || radix > 36) (void)format_radix(value.value, s.radix);  // raises there
  if (g_short_paths && value.decimal.empty() && is_plain_variable(form.text, s)) {
    const bool negative = value.negative && s.is_signed;
    const char lead = form.text.size() == 3 ? static_cast<char>(form.text[0] & ~0x20) : 0;
    if (lead == 'S')
      out.push(negative ? '-' : '+');
    else if (lead == 'M' && negative)
      out.push('-');
    const std::size_t first = out.size();
    radix_digits(value.negative && !s.is_signed ? 0 - value.value : value.value, radix, out);
    if (form.text[form.text.size() - 2] == 'h')
      for (std::size_t i = first; i < out.size(); ++i) out[i] = lower(out[i]);
    return;
  }
  walk_form(out, form, s, value);
}

namespace {

// The digit string of the magnitude in the form's radix, rounded when the form has rounding
// places after its digit letter.
void magnitude_digits(FormText& digits, const IntegerFormSummary& s, const IntegerValue& value) {
  const unsigned radix = s.radix;
  if (!value.decimal.empty()) {
    decimal_to_radix(value.decimal, radix, digits);
  } else {
    const std::uint64_t magnitude = value.negative && !s.is_signed ? 0 - value.value : value.value;
    radix_digits(magnitude, radix, digits);
  }
  if (s.rounding_places > 0 && !value.real_integer_part) {
    // With a tail shorter than the rounding run the rounding falls on the digits that the
    // fixed places before the tail cannot show.
    const std::int64_t w = static_cast<std::int64_t>(s.places) - s.rounding_places;
    std::int64_t k = s.rounding_places;
    if (s.rounding_places > s.tail_places && s.tail_places > 0)
      k = std::max<std::int64_t>(0, static_cast<std::int64_t>(digits.size()) - w);
    if (k > 0) round_digits(digits, radix, k);
  }
}

// The walk of an integer form over the value's digits: the state that one place hands to the
// next, and one step per group of form characters. The digits are consumed from the most
// significant one; a place shows a digit once no more places are left than digits (places_left
// <= n), so the value lines up with the right end of the form.
class IntegerWalk {
  // What the places before this one were, for the mixing rule of the lead characters.
  enum class Lead : std::uint8_t { none, blank, sign, minus, star, hash, dollar };

 public:
  static constexpr std::int32_t k_count_limit = k_formatter_count_limit;
  static constexpr std::int32_t k_count_line = 96;

  IntegerWalk(FormText& out, const FormRef& form, const IntegerFormSummary& s,
              const FormText& digits, bool negative, bool real_integer_part)
      : out_(out),
        form_(form),
        s_(s),
        digit_(digits.data()),
        n_(static_cast<std::int32_t>(digits.size())),
        places_left_(s.places),
        leads_left_(s.lead_places),
        fixed_(s.tail_places == -1),
        zero_(digits.size() == 1 && digits[0] == '0'),
        negative_(negative),
        real_integer_part_(real_integer_part) {}

  // Digits the form had no place for, or a negative value whose '-' no sign place took (a summary
  // that says signed over a form without sign places shows the magnitude).
  bool digits_left() const { return n_ > 0 || (negative_ && sign_place_seen_ && !minus_written_); }

  void literal(char c) { out_.push(c); }
  void repeat_literal(char c, std::int32_t times) {
    if (times > 0) out_.append(static_cast<std::size_t>(times), c);
  }

  void place(char c) {
    switch (c) {
      case 'D':
      case 'd':
      case 'H':
      case 'h':
      case 'O':
      case 'o':
      case 'B':
      case 'b':
        digit_letter(c == 'h');
        break;
      case 'N':
      case 'n':
        tail_digit(c == 'n');
        break;
      case 'Z':
      case 'z':
        zero_digit(c == 'z');
        break;
      case 'T':
      case 't':
        truncation();
        break;
      case 'S':
      case 's':
        sign();
        break;
      case 'M':
      case 'm':
        minus();
        break;
      case ',':
      case '_':
        separator(c);
        break;
      case '*':
        check_protection();
        break;
      case '#':
        variable_width();
        break;
      case '$':
        currency();
        break;
      default:
        out_.push(c);
        break;
    }
  }

 private:
  // What the places before this one were, for the mixing rule of the lead characters.
  bool digit_here() const { return places_left_ <= n_ && n_ > 0; }
  void take(bool lowercase) {
    const char c = *digit_++;
    --n_;
    out_.push(lowercase ? lower(c) : c);
  }
  void mix_check(Lead allowed, std::int32_t line) const {
    if (lead_ != Lead::none && lead_ != allowed)
      raise_form(runtime_message(RuntimeRow::mixed_lead_characters), form_, line);
  }

  // D, H, O, B: a digit, or a blank before the first digit ('0' after it).
  void digit_letter(bool lowercase) {
    digit_place_seen_ = true;
    digit_letter_seen_ = true;
    if (digit_here()) {
      take(lowercase);
      if (lowercase) lower_digits_ = true;
      started_ = true;
    } else {
      out_.push(started_ ? '0' : ' ');
    }
    --places_left_;
    lead_ = Lead::blank;
  }
  // N: a digit, or nothing at all before the first digit.
  void tail_digit(bool lowercase) {
    digit_place_seen_ = true;
    if (digit_here()) {
      take(lowercase);
      if (lowercase) lower_digits_ = true;
      started_ = true;
    }
    --places_left_;
    lead_ = Lead::none;
  }
  // Z: a digit, or '0'. A zero value's single "0" is shown once, by the first Z that has no
  // digit of its own.
  void zero_digit(bool lowercase) {
    digit_place_seen_ = true;
    if (digit_here()) {
      take(lowercase);
      if (lowercase) lower_digits_ = true;
    } else {
      out_.push('0');
      if (zero_) n_ = 0;
    }
    started_ = true;
    --places_left_;
  }
  // T: '0', dropping the digit that would stand here, so that the value shows cut at this place
  // whatever its width (5 through "DDDTT" is "   00", 12345 "12300"). Only a form that has no
  // digit letter before its T is refused. In a real form's integer part a T is a digit place as
  // D is: the real value was cut or rounded at the form's last place already.
  void truncation() {
    if (real_integer_part_) {
      digit_letter(false);
      return;
    }
    if (!digit_letter_seen_)
      raise_form(runtime_message(RuntimeRow::truncate_before_first_digit), form_,
                 k_line_truncate_before_first_digit);
    digit_place_seen_ = true;
    out_.push('0');
    if (digit_here()) {
      ++digit_;
      --n_;
    }
    started_ = true;
    truncated_ = true;
    --places_left_;
  }
  // S: the sign, floating to the first digit over a run of S places, shown once; in a fixed form
  // a sign place holds a digit when the value is too wide for the digit places (a negative value
  // whose '-' is then lost prints asterisks).
  void sign() {
    mix_check(Lead::sign, k_line_mixed_at_s);
    lead_ = Lead::sign;
    sign_place_seen_ = true;
    if (!s_.is_signed)
      raise_form(runtime_message(RuntimeRow::no_signs_in_form), form_, k_line_no_signs_at_s);
    --leads_left_;
    if (!symbol_placed_ && places_left_ == n_) {
      push_sign();
    } else if (fixed_ && digit_here()) {
      take(false);
      started_ = true;
      --places_left_;
    } else if (!symbol_placed_ && (s_.tail_places == 0 || leads_left_ == 0)) {
      push_sign();
    } else if (fixed_) {
      out_.push(' ');
      --places_left_;
    } else if (symbol_placed_ || leads_left_ != 0) {
      // A place of a variable form that shows nothing: the digit places after it line up as in
      // a fixed form (without this a run of S places left blanks between the sign and the digits).
      --places_left_;
    }
  }
  // The sign of an S run, shown once.
  void push_sign() {
    out_.push(negative_ ? '-' : '+');
    if (negative_) minus_written_ = true;
    symbol_placed_ = true;
  }
  // M: '-' for a negative value at the last minus place or just before the digits, once; a blank
  // in a fixed form otherwise; a digit when the value is too wide, but never before the '-'.
  void minus() {
    mix_check(Lead::minus, k_line_mixed_at_m);
    lead_ = Lead::minus;
    sign_place_seen_ = true;
    if (!s_.is_signed)
      raise_form(runtime_message(RuntimeRow::no_signs_in_form), form_, k_line_no_signs_at_m);
    --leads_left_;
    if (negative_ && !minus_written_) {
      // The '-' comes before any digit, once: at the last minus place, or where the digits
      // begin (or would have to begin: a value too wide for the places left prints asterisks).
      if (leads_left_ == 0 || places_left_ <= n_ + 1) {
        out_.push('-');
        minus_written_ = true;
      } else if (fixed_ || zero_) {
        out_.push(' ');
      }
    } else if (fixed_ && digit_here()) {
      take(false);
      started_ = true;
    } else if (fixed_ || (zero_ && leads_left_ != 0 && places_left_ != n_ + 1)) {
      out_.push(' ');
    }
    --places_left_;
  }
  // ',' and '_': shown once a digit was printed (',' also after '*' places); a blank before in
  // a fixed form ('_' also after digit-letter blanks).
  void separator(char c) {
    if (c == ',') {
      if (started_ || lead_ == Lead::star)
        out_.push(',');
      else if (fixed_)
        out_.push(' ');
      return;
    }
    mix_check(Lead::blank, k_line_mixed_at_underscore);
    if (started_)
      out_.push('_');
    else if (fixed_ || lead_ == Lead::blank)
      out_.push(' ');
  }
  // '*': a digit, or '*' before the first digit. After '$' places the '$' floats onto the last
  // character written and the '*' takes its place.
  void check_protection() {
    if (lead_ == Lead::dollar) {
      if (!out_.empty()) out_[out_.size() - 1] = '$';
      ++leads_left_;
      ++places_left_;
    } else {
      mix_check(Lead::star, k_line_mixed_at_star);
    }
    lead_ = Lead::star;
    if (digit_here())
      take(false);
    else
      out_.push('*');
    --places_left_;
  }
  // '#' after a digit: every digit not yet placed, except those the tail places still take.
  // After a T it takes none: those digits would stand after the ones the T cut, so a value wider
  // than the places before the T prints asterisks.
  void variable_width() {
    if (!digit_place_seen_) {
      mix_check(Lead::hash, k_line_mixed_at_hash);
      lead_ = Lead::hash;
      return;
    }
    if (n_ <= 0 || truncated_) return;
    const std::int32_t tail = std::max(s_.tail_places, 0);
    if (n_ < tail)
      raise_exception(standard_code::index_under_zero, 0,
                      lower_digits_ ? k_line_tail_lower_case : k_line_tail_upper_case);
    const auto count = static_cast<std::size_t>(n_ - tail);
    char* to = out_.reserve_more(count);
    for (std::size_t k = 0; k < count; ++k) to[k] = lower_digits_ ? lower(digit_[k]) : digit_[k];
    out_.commit(count);
    digit_ += count;
    n_ = tail;
  }
  // '$': the currency sign, floating to the first digit over a run of '$' places.
  void currency() {
    mix_check(Lead::dollar, k_line_mixed_at_dollar);
    if (leads_left_ == 0)
      raise_form(runtime_message(RuntimeRow::no_dollar_signs_in_form), form_,
                 k_line_no_dollar_signs_in_form);
    --leads_left_;
    // The '$' comes before the digits: where they begin, or, for a value wider than the places
    // left, at once (a fixed form then prints asterisks, a '#' takes the digits after it).
    if (!symbol_placed_ && leads_left_ != 0 && places_left_ <= n_) {
      out_.push('$');
      symbol_placed_ = true;
    } else if (!symbol_placed_ && leads_left_ == 0) {
      out_.push('$');
      symbol_placed_ = true;
    } else if (digit_here()) {
      take(false);
      started_ = true;
      if (places_left_ == 0)
        raise_form(as_fault(runtime_message(RuntimeRow::place_is_zero)), form_,
                   k_line_place_is_zero_at_digit);
      --places_left_;
    } else {
      out_.push(' ');
      if (places_left_ == 0)
        raise_form(as_fault(runtime_message(RuntimeRow::place_is_zero)), form_,
                   k_line_place_is_zero_at_blank);
      --places_left_;
    }
    lead_ = Lead::dollar;
  }

  FormText& out_;
  const FormRef& form_;
  const IntegerFormSummary& s_;
  const char* digit_;         // the next digit to place
  std::int32_t n_;            // digits not yet placed
  std::int32_t places_left_;  // digit places from here to the end of the form
  std::int32_t leads_left_;   // sign and currency places from here on
  const bool fixed_;          // no tail: every place takes its room
  const bool zero_;           // the value is 0 (its digit string is "0")
  const bool negative_;       // a signed form and a negative value
  bool started_ = false;      // a digit (or a Z place) was written
  bool symbol_placed_ = false;
  // A digit place (D, H, O, B, N, Z, T) came before: a '#' from here on takes digits. Before
  // one, a '#' is a lead place whatever the sign places took, as the form's reading has it.
  bool digit_place_seen_ = false;
  bool digit_letter_seen_ = false;  // a D, H, O or B place came before: a T may cut digits
  bool truncated_ = false;          // a T place came before
  const bool real_integer_part_;    // IntegerValue::real_integer_part
  bool sign_place_seen_ = false;    // an M or S place came before
  bool minus_written_ = false;      // the '-' of a negative value was written
  bool lower_digits_ = false;  // a lower-case digit letter was met: '#' takes lower-case digits
  Lead lead_ = Lead::none;
};

void walk_form(FormText& out, const FormRef& form, const IntegerFormSummary& s,
               const IntegerValue& value) {
  FormText digits;
  magnitude_digits(digits, s, value);
  const std::size_t begin = out.size();
  IntegerWalk walk(out, form, s, digits, value.negative && s.is_signed, value.real_integer_part);
  if (walk_form_characters(form.text, form, walk))
    raise_form(runtime_message(RuntimeRow::literal_missing_at_end), form,
               k_line_literal_missing_at_end);
  // The value does not fit: asterisks over the whole result.
  if (walk.digits_left()) std::memset(out.data() + begin, '*', out.size() - begin);
}

}  // namespace

namespace {

// VARNO_RUN$FORM.xxx after the Frame: read the form, then format.
void form_integer_text(FormText& out, const FormRef& form, const IntegerValue& value) {
  const IntegerFormSummary s = read_integer_form(form);
  static const char k_default[] = "MD#";
  const FormRef effective = form.text.empty() ? FormRef{k_default, s.form, true, {}} : form;
  format_cell_text(out, effective, s, value);
}

// A value of `bits` bits (sign-extended to 64) as the form reads it: signed or the low bits.
void form_bits_text(FormText& out, const FormRef& form, std::int64_t value, int bits) {
  const IntegerFormSummary s = read_integer_form(form);
  static const char k_default[] = "MD#";
  const FormRef effective = form.text.empty() ? FormRef{k_default, s.form, true, {}} : form;
  remember_plain(form, effective, s);
  IntegerValue v;
  if (s.is_signed) {
    v.negative = value < 0;
    v.value =
        v.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  } else {
    v.value = bits == 64 ? static_cast<std::uint64_t>(value)
                         : static_cast<std::uint64_t>(value) & ((std::uint64_t{1} << bits) - 1);
  }
  format_cell_text(out, effective, s, v);
}

}  // namespace

void form_cell_text(FormText& out, const FormRef& form, const IntegerValue& value) {
  static const Procedure k_proc{"VARNO_RUN$FORM.CELL", 3};
  Frame frame(k_proc);
  form_integer_text(out, form, value);
}

void form_parcel_text(FormText& out, const FormRef& form, std::int32_t value) {
  static const Procedure k_proc{"VARNO_RUN$FORM.PARCEL", 2};
  Frame frame(k_proc);
  form_bits_text(out, form, value, 16);
}

void form_word_text(FormText& out, const FormRef& form, std::int32_t value) {
  static const Procedure k_proc{"VARNO_RUN$FORM.WORD", 2};
  Frame frame(k_proc);
  form_bits_text(out, form, value, 32);
}

}  // namespace forms

using forms::FormRef;
using forms::FormText;

namespace {

// The entries' way through the form's reading and the walk, out of line so that the short path
// before it saves nothing it does not use. FORM.BYTE and FORM.CELL make their result inside their
// frames; FORM.PARCEL and FORM.WORD outside (a raise there names the caller).
[[gnu::noinline]] Cell framed_form(const Procedure& procedure, std::int64_t value, Cell form,
                                   int bits) {
  Frame frame(procedure);
  char buffer[3];
  FormText out;
  forms::form_bits_text(out, FormRef::of(form, buffer), value, bits);
  return out.to_cell();
}

[[gnu::noinline]] Cell unframed_form(std::int32_t value, Cell form, int bits) {
  char buffer[3];
  FormText out;
  if (bits == 16)
    forms::form_parcel_text(out, FormRef::of(form, buffer), value);
  else
    forms::form_word_text(out, FormRef::of(form, buffer), value);
  return out.to_cell();
}

}  // namespace

// Through a known plain form nothing can raise but the store, when the thread's cache has no
// block for the result: only then do FORM.BYTE and FORM.CELL open their frames (result_text),
// so that a raise there names them as ever.
Cell form_byte(std::int32_t value, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORM.BYTE", 2};
  if (const forms::PlainForm* p = forms::known_plain(form)) {
    Cell c;
    if (forms::plain_cell(*p, value, 8, &k_proc, c)) return c;
  }
  if (Cell c; forms::long_zero_filled_cell(value, 8, form, &k_proc, c)) return c;
  return framed_form(k_proc, value, form, 8);
}

Cell form_parcel(std::int32_t value, Cell form) {
  if (const forms::PlainForm* p = forms::known_plain(form)) {
    Cell c;
    if (forms::plain_cell(*p, value, 16, nullptr, c)) return c;
  }
  if (Cell c; forms::long_zero_filled_cell(value, 16, form, nullptr, c)) return c;
  return unframed_form(value, form, 16);
}

Cell form_word(std::int32_t value, Cell form) {
  if (const forms::PlainForm* p = forms::known_plain(form)) {
    Cell c;
    if (forms::plain_cell(*p, value, 32, nullptr, c)) return c;
  }
  if (Cell c; forms::long_zero_filled_cell(value, 32, form, nullptr, c)) return c;
  return unframed_form(value, form, 32);
}

Cell form_cell(std::int64_t value, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORM.CELL", 3};
  if (const forms::PlainForm* p = forms::known_plain(form)) {
    Cell c;
    if (forms::plain_cell(*p, value, 64, &k_proc, c)) return c;
  }
  if (Cell c; forms::long_zero_filled_cell(value, 64, form, &k_proc, c)) return c;
  return framed_form(k_proc, value, form, 64);
}

Cell format_cell(std::int64_t value, Cell form, std::uint8_t radix, std::int32_t tail_places,
                 std::int32_t places, std::int32_t rounding_places, std::int32_t lead_places,
                 std::uint8_t is_signed) {
  char buffer[3];
  const IntegerFormSummary s{form,        radix,    tail_places, places, rounding_places,
                             lead_places, is_signed};
  forms::IntegerValue v;
  if (is_signed) {
    v.negative = value < 0;
    v.value =
        v.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  } else {
    v.value = static_cast<std::uint64_t>(value);
  }
  FormText out;
  forms::format_cell_text(out, FormRef::of(form, buffer), s, v);
  return out.to_cell();
}

Cell format_radix(std::uint64_t value, std::uint8_t radix) {
  static const Procedure k_proc{"VARNO_RUN$FORMAT.RADIX", 3, CleanUp::safe, 17};
  return run_safe(k_proc, [&] {
    if (radix < 2 || radix > 36) radix_failure(radix);
    FormText digits;
    radix_digits(value, radix, digits);
    return digits.to_cell();
  });
}

std::uint64_t to_cell(std::uint64_t base, std::uint64_t exponent) {
  static const Procedure k_proc{"VARNO_RUN$TO.CELL", 4, CleanUp::safe, 0};
  return run_safe(k_proc, [&] {
    std::uint64_t result = (exponent & 1) != 0 ? base : 1;
    for (;;) {
      exponent >>= 1;
      if (exponent == 0) break;
      base *= base;
      if ((exponent & 1) != 0) result *= base;
    }
    return result;
  });
}

}  // namespace varno_run
