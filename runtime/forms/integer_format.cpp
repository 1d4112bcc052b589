// Integer formatting: the digit string, rounding, and the place-by-place walk of an integer form.
#include <bit>
#include <vector>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/form_text.h"

namespace varno_run {
namespace {

// The detail text of the last radix failure (the radix as text); replaced at each failure.
Cell g_radix_detail = 0;

[[noreturn]] void radix_failure(std::uint8_t radix) {
  Cell old = g_radix_detail;
  g_radix_detail = form_byte(radix, 0);
  release_cell(old);
  raise_exception(as_fault(runtime_message(93)), g_radix_detail, 38);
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

enum class Lead : std::uint8_t { none, blank, sign, minus, star, hash, dollar };

}  // namespace

namespace forms {

namespace {

// The common variable forms: an optional 'M' or 'S', one digit letter and '#' ("MD#", "SD#",
// "H#", ...), with the summary their reading gives. They print as the sign and all the digits,
// the text the walk gives them.
bool is_plain_variable(std::string_view form, const IntegerFormSummary& s) {
  if (form.size() < 2 || form.size() > 3 || form.back() != '#' || s.tail_places != 0 ||
      s.rounding_places != 0 || s.places != static_cast<std::int32_t>(form.size()) - 1 ||
      s.lead_places != static_cast<std::int32_t>(form.size()) - 2)
    return false;
  const char letter = static_cast<char>(form[form.size() - 2] & ~0x20);
  const char lead = form.size() == 3 ? static_cast<char>(form[0] & ~0x20) : 0;
  return (letter == 'D' || letter == 'H' || letter == 'O' || letter == 'B') &&
         (lead == 0 || lead == 'M' || lead == 'S') && s.is_signed == (lead != 0);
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
  std::uint8_t radix = 10;  // 10, 16, 8 or 2
  char lead = 0;            // 'M', 'S' or 0
  bool lower = false;       // "h#": lower-case digits
  bool is_signed = false;
};
constinit thread_local PlainForm t_plain{};

void remember_plain(const FormRef& form, const FormRef& effective, const IntegerFormSummary& s) {
  if (!form.has_cell || is_hunk(form.cell) ||
      (s.radix != 10 && s.radix != 16 && s.radix != 8 && s.radix != 2) ||
      !is_plain_variable(effective.text, s))
    return;
  const std::string_view text = effective.text;
  t_plain = {true,
             form.cell,
             s.radix,
             text.size() == 3 ? static_cast<char>(text[0] & ~0x20) : '\0',
             text[text.size() - 2] == 'h',
             s.is_signed != 0};
}

const PlainForm* known_plain(Cell form) {
  const PlainForm& p = t_plain;
  return p.known && p.form == form ? &p : nullptr;
}

// The digits of v in a radix of 2, 8 or 16 (a power of two: `shift` bits a digit), `count` of
// them, written backwards from `end`.
void power_of_two_digits(std::uint64_t v, unsigned shift, bool lowercase, char* end, int count) {
  const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
  for (int i = 0; i < count; ++i) {
    const char c = digit_char(static_cast<unsigned>(v & mask));
    *--end = lowercase ? lower(c) : c;
    v >>= shift;
  }
}

// The text that format_cell_text gives through the plain form `p` for `value` (sign-extended
// from `bits` bits), as a new cell owned by the caller: the sign, then the digits, written in
// place in the result's hunk.
Cell plain_cell(const PlainForm& p, std::int64_t value, int bits) {
  std::uint64_t magnitude;
  bool negative = false;
  if (p.is_signed) {
    negative = value < 0;
    magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  } else {
    magnitude = bits == 64 ? static_cast<std::uint64_t>(value)
                           : static_cast<std::uint64_t>(value) & ((std::uint64_t{1} << bits) - 1);
  }
  const char sign = p.lead == 'S' ? (negative ? '-' : '+') : p.lead == 'M' && negative ? '-' : 0;
  unsigned shift = 0;
  int digits;
  if (p.radix == 10) {
    digits = decimal_digit_count(magnitude);
  } else {
    shift = p.radix == 16 ? 4 : p.radix == 8 ? 3 : 1;
    const int width = 64 - std::countl_zero(magnitude | 1);
    digits = static_cast<int>((static_cast<unsigned>(width) + shift - 1) / shift);
  }
  const int length = (sign != 0 ? 1 : 0) + digits;
  char small[3];
  std::uint8_t* characters = nullptr;
  Cell cell = 0;
  char* text = small;
  if (length > 3) {
    cell = new_string_hunk(length, characters);
    text = reinterpret_cast<char*>(characters);
  }
  if (sign != 0) text[0] = sign;
  if (shift == 0)
    decimal_digits(magnitude, text + length - digits);
  else
    power_of_two_digits(magnitude, shift, p.lower, text + length, digits);
  return length > 3 ? cell
                    : immediate_cell(std::string_view(small, static_cast<std::size_t>(length)));
}

}  // namespace

// VARNO_RUN$FORMAT.CELL on a form text (the effective form: "MD#" for the empty one).
void format_cell_text(FormText& out, const FormRef& form, const IntegerFormSummary& s,
                      const IntegerValue& value) {
  static const Procedure k_proc{"VARNO_RUN$FORMAT.CELL", 9};
  Frame frame(k_proc);
  const unsigned radix = s.radix;
  if (radix < 2 || radix > 36) (void)format_radix(value.value, s.radix);  // raises there
  if (value.decimal.empty() && is_plain_variable(form.text, s)) {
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

void walk_form(FormText& out, const FormRef& form, const IntegerFormSummary& s,
               const IntegerValue& value) {
  const unsigned radix = s.radix;
  // The digit string of the magnitude, rounded when the form asks for it.
  FormText digit_text;
  if (!value.decimal.empty()) {
    decimal_to_radix(value.decimal, radix, digit_text);
  } else {
    const std::uint64_t magnitude = value.negative && !s.is_signed ? 0 - value.value : value.value;
    radix_digits(magnitude, radix, digit_text);
  }
  if (s.rounding_places > 0) {
    const std::int64_t w = static_cast<std::int64_t>(s.places) - s.rounding_places;
    std::int64_t k = s.rounding_places;
    if (s.rounding_places > s.tail_places && s.tail_places > 0)
      k = std::max<std::int64_t>(0, static_cast<std::int64_t>(digit_text.size()) - w);
    if (k > 0) round_digits(digit_text, radix, k);
  }
  const bool zero = digit_text.size() == 1 && digit_text[0] == '0';
  const bool negative = value.negative && s.is_signed;

  // The walk.
  const char* digit = digit_text.data();
  std::int32_t n = static_cast<std::int32_t>(digit_text.size());
  std::int32_t places_left = s.places;
  std::int32_t leads_left = s.lead_places;
  const bool fixed = s.tail_places == -1;
  bool started = false, symbol_placed = false, lower_digits = false, escape = false;
  Lead lead = Lead::none;

  auto take = [&](bool lowercase) {
    char c = *digit++;
    --n;
    out.push(lowercase ? lower(c) : c);
  };
  auto mix_check = [&](Lead allowed, std::int32_t line) {
    if (lead != Lead::none && lead != allowed) raise_form(runtime_message(7), form, line);
  };
  auto place = [&](char c) {
    switch (c) {
      case 'D':
      case 'd':
      case 'H':
      case 'h':
      case 'O':
      case 'o':
      case 'B':
      case 'b':
        if (places_left <= n && n > 0) {
          take(c == 'h');
          if (c == 'h') lower_digits = true;
          started = true;
        } else {
          out.push(started ? '0' : ' ');
        }
        --places_left;
        lead = Lead::blank;
        break;
      case 'N':
      case 'n':
        if (places_left <= n && n > 0) {
          take(c == 'n');
          if (c == 'n') lower_digits = true;
          started = true;
        }
        --places_left;
        lead = Lead::none;
        break;
      case 'Z':
      case 'z':
        if (places_left <= n && n > 0) {
          take(c == 'z');
          if (c == 'z') lower_digits = true;
        } else {
          out.push('0');
          if (zero) n = 0;  // the single "0" is not printed a second time
        }
        started = true;
        --places_left;
        break;
      case 'T':
      case 't':
        if (!started) raise_form(runtime_message(6), form, 182);
        out.push('0');
        if (n > 0) {
          ++digit;
          --n;
        }
        --places_left;
        break;
      case 'S':
      case 's':
        mix_check(Lead::sign, 189);
        lead = Lead::sign;
        if (!s.is_signed) raise_form(runtime_message(8), form, 192);
        --leads_left;
        if (!symbol_placed && places_left == n) {
          out.push(negative ? '-' : '+');
          symbol_placed = true;
        } else if (fixed && places_left <= n && n > 0) {
          take(false);
          started = true;
          --places_left;
        } else if (s.tail_places == 0 || leads_left == 0) {
          out.push(negative ? '-' : '+');
        } else if (fixed) {
          out.push(' ');
          --places_left;
        }
        break;
      case 'M':
      case 'm':
        mix_check(Lead::minus, 214);
        lead = Lead::minus;
        if (!s.is_signed) raise_form(runtime_message(8), form, 217);
        --leads_left;
        if (fixed && places_left <= n && n > 0) {
          take(false);
          started = true;
        } else if (leads_left == 0 || places_left == n + 1) {
          if (negative)
            out.push('-');
          else if (fixed)
            out.push(' ');
        } else if (fixed || zero) {
          out.push(' ');
        }
        --places_left;
        break;
      case ',':
        if (started || lead == Lead::star)
          out.push(',');
        else if (fixed)
          out.push(' ');
        break;
      case '_':
        mix_check(Lead::blank, 248);
        if (started)
          out.push('_');
        else if (fixed || lead == Lead::blank)
          out.push(' ');
        break;
      case '*':
        if (lead == Lead::dollar) {
          if (!out.empty()) out[out.size() - 1] = '$';
          ++leads_left;
          ++places_left;
        } else {
          mix_check(Lead::star, 266);
        }
        lead = Lead::star;
        if (places_left <= n && n > 0)
          take(false);
        else
          out.push('*');
        --places_left;
        break;
      case '#':
        if (!started) {
          mix_check(Lead::hash, 283);
          lead = Lead::hash;
        } else if (n > 0) {
          const std::int32_t tail = std::max(s.tail_places, 0);
          if (n < tail) raise_exception(12, 0, lower_digits ? 290 : 293);
          const auto count = static_cast<std::size_t>(n - tail);
          char* to = out.reserve_more(count);
          for (std::size_t k = 0; k < count; ++k) to[k] = lower_digits ? lower(digit[k]) : digit[k];
          out.commit(count);
          digit += count;
          n = tail;
        }
        break;
      case '$':
        mix_check(Lead::dollar, 299);
        if (leads_left == 0) raise_form(runtime_message(9), form, 300);
        --leads_left;
        if (!symbol_placed && leads_left != 0 && places_left == n) {
          out.push('$');
          symbol_placed = true;
        } else if (!symbol_placed && leads_left == 0) {
          out.push('$');
          symbol_placed = true;
        } else if (places_left <= n && n > 0) {
          take(false);
          started = true;
          if (places_left == 0) raise_form(as_fault(runtime_message(10)), form, 318);
          --places_left;
        } else {
          out.push(' ');
          if (places_left == 0) raise_form(as_fault(runtime_message(10)), form, 323);
          --places_left;
        }
        lead = Lead::dollar;
        break;
      case '=':
        escape = true;
        break;
      default:
        out.push(c);
        break;
    }
  };

  // The form's characters in order; a repeat count makes the character before it come again
  // (one call site of `place`, so that it is inlined into this loop).
  const std::size_t begin = out.size();
  const std::string_view text = form.text;
  bool literal = false;
  char escaped = 0;
  std::size_t i = 0;
  std::int32_t repeats = 0;
  char repeated = 0;
  for (;;) {
    char c;
    if (repeats > 0) {
      --repeats;
      c = repeated;
    } else {
      if (i >= text.size()) break;
      c = text[i++];
      if (escape) {
        out.push(c);
        escape = false;
        literal = true;
        escaped = c;
        continue;
      }
      if (c >= '1' && c <= '9') {
        // A repeat count, read in 8 bits; 128..255 count as negative (no repetition).
        const std::size_t start = --i;
        const auto count = read_repeat_count<std::uint8_t>(text, i);
        if (count == 0) raise_form(runtime_message(5), form, 96);
        const auto times = static_cast<std::int8_t>(count);
        if (literal) {
          if (times > 1) out.append(static_cast<std::size_t>(times - 1), escaped);
        } else if (start == 0) {
          repeated = 'D';  // a count at the start stands for that many D places
          repeats = times;
        } else {
          repeated = text[start - 1];
          repeats = times - 1;
        }
        continue;
      }
      if (c == '0') {
        out.push('0');
        continue;
      }
      literal = false;
    }
    place(c);
  }
  if (escape) raise_form(runtime_message(11), form, 336);
  if (n > 0) {  // the value does not fit: asterisks over the whole result
    std::memset(out.data() + begin, '*', out.size() - begin);
  }
}

}  // namespace

namespace {

// VARNO_RUN$FORM.xxx after the Frame: read the form, then format.
void form_integer_text(FormText& out, const FormRef& form, const IntegerValue& value) {
  const IntegerFormSummary s = read_integer_form(form);
  static const char k_default[] = "MD#";
  const FormRef effective = form.text.empty() ? FormRef{k_default, s.form, true} : form;
  format_cell_text(out, effective, s, value);
}

// A value of `bits` bits (sign-extended to 64) as the form reads it: signed or the low bits.
void form_bits_text(FormText& out, const FormRef& form, std::int64_t value, int bits) {
  const IntegerFormSummary s = read_integer_form(form);
  static const char k_default[] = "MD#";
  const FormRef effective = form.text.empty() ? FormRef{k_default, s.form, true} : form;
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

Cell form_byte(std::int32_t value, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORM.BYTE", 2};
  Frame frame(k_proc);
  if (const forms::PlainForm* p = forms::known_plain(form)) return forms::plain_cell(*p, value, 8);
  char buffer[3];
  FormText out;
  forms::form_bits_text(out, FormRef::of(form, buffer), value, 8);
  return out.to_cell();
}

// FORM.PARCEL and FORM.WORD make their result outside their frames (a raise there names the
// caller), so the short path opens none either.
Cell form_parcel(std::int32_t value, Cell form) {
  if (const forms::PlainForm* p = forms::known_plain(form)) return forms::plain_cell(*p, value, 16);
  char buffer[3];
  FormText out;
  forms::form_parcel_text(out, FormRef::of(form, buffer), value);
  return out.to_cell();
}

Cell form_word(std::int32_t value, Cell form) {
  if (const forms::PlainForm* p = forms::known_plain(form)) return forms::plain_cell(*p, value, 32);
  char buffer[3];
  FormText out;
  forms::form_word_text(out, FormRef::of(form, buffer), value);
  return out.to_cell();
}

Cell form_cell(std::int64_t value, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORM.CELL", 3};
  Frame frame(k_proc);
  if (const forms::PlainForm* p = forms::known_plain(form)) return forms::plain_cell(*p, value, 64);
  char buffer[3];
  FormText out;
  forms::form_bits_text(out, FormRef::of(form, buffer), value, 64);
  return out.to_cell();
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
