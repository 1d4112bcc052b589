// Reading forms: the field reader, the integer-form reader and the real-form reader.
#include <algorithm>
#include <cstdlib>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/dependencies.h"
#include "runtime/forms/form_text.h"

namespace varno_run {
namespace forms {

void FormText::grow(std::size_t needed) {
  if (needed > static_cast<std::size_t>(k_max_string_length))
    raise_exception(as_fault(runtime_message(84)), 0, 0);
  std::size_t capacity = std::max(needed, capacity_ * 2);
  auto bigger = std::make_unique<char[]>(capacity);
  std::memcpy(bigger.get(), data_, size_);
  heap_ = std::move(bigger);
  data_ = heap_.get();
  capacity_ = capacity;
}

void raise_form(std::uint32_t identity, const FormRef& form, std::int32_t line) {
  if (form.has_cell) raise_exception(identity, form.cell, line);
  OwnedCell subject = OwnedCell::adopt(new_cell(form.text));
  raise_exception(identity, subject, line);
}

namespace {

constexpr char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void digit_pair(std::uint32_t v, char* p) {
  std::memcpy(p, k_digit_pairs + 2 * v, 2);
}

}  // namespace

int decimal_digits(std::uint64_t v, char* buffer) {
  const int n = decimal_digit_count(v);
  char* p = buffer + n;
  // Eight digits at a time while the value has more, in 32-bit steps that do not wait on each
  // other; then pairs.
  while (v >= 100'000'000) {
    const std::uint64_t q = v / 100'000'000;
    const auto low = static_cast<std::uint32_t>(v - q * 100'000'000);
    const std::uint32_t high_half = low / 10000, low_half = low % 10000;
    p -= 8;
    digit_pair(high_half / 100, p);
    digit_pair(high_half % 100, p + 2);
    digit_pair(low_half / 100, p + 4);
    digit_pair(low_half % 100, p + 6);
    v = q;
  }
  auto w = static_cast<std::uint32_t>(v);
  while (w >= 100) {
    p -= 2;
    digit_pair(w % 100, p);
    w /= 100;
  }
  if (w >= 10) {
    p -= 2;
    digit_pair(w, p);
  } else {
    *--p = static_cast<char>('0' + w);
  }
  return n;
}

namespace {

constexpr std::uint8_t upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}
constexpr bool is_digit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// Character i (1-based) of a form: 0 past the end; 0 or less is the standard "index <= 0".
std::uint8_t form_char(std::string_view text, std::int32_t i) {
  if (i <= 0) raise_exception(13, 0, 0);
  return static_cast<std::size_t>(i) <= text.size() ? static_cast<std::uint8_t>(text[i - 1]) : 0;
}

}  // namespace

FormField parse_field(const FormRef& form, std::int32_t position) {
  static const Procedure k_proc{"VARNO_RUN$PARSE.FORM.FIELD", 4};
  Frame frame(k_proc);
  const std::string_view text = form.text;
  const auto length = static_cast<std::int32_t>(text.size());
  std::uint8_t c = upper(form_char(text, position));
  ++position;
  FormField field{position, c, 0};
  if (c == '.' || c == 'E') return field;
  std::int16_t count = 1;
  if (c == '=') {
    ++position;
  } else if (c >= '1' && c <= '9') {
    field.letter = 'D';
    --position;
  } else {
    // A run of the same (upper-case) character; the end of the form ends it.
    while (position <= length && form_char(text, position) == c) {
      count = static_cast<std::int16_t>(count + 1);
      ++position;
    }
  }
  std::uint8_t d = form_char(text, position);
  if (d >= '1' && d <= '9') {
    const std::int32_t start = position;
    while (is_digit(form_char(text, position))) ++position;
    std::int32_t value;
    if (position - start <= 2) {
      // One or two digits always make a byte: read them here, as the integer reader would.
      value = 0;
      for (std::int32_t i = start; i < position; ++i) value = value * 10 + (text[i - 1] - '0');
    } else {
      OwnedCell digits = OwnedCell::adopt(new_cell(text.substr(start - 1, position - start)));
      value = read_byte_constant(digits);
    }
    count = static_cast<std::int16_t>(count + static_cast<std::int8_t>(value) - 1);
  }
  if (form_char(text, position) == '#') {
    ++position;
    count = static_cast<std::int16_t>(-count);
  }
  field.next = position;
  field.count = count;
  return field;
}

IntegerFormSummary read_integer_form(const FormRef& form) {
  static const Procedure k_proc{"VARNO_RUN$FORMAT.INTEGER", 7};
  Frame frame(k_proc);
  if (form.text.empty()) {
    static const Cell k_default = constant_cell("MD#");
    return {k_default, 10, 0, 2, 0, 1, 1};
  }
  thread_local FormMemo<IntegerFormSummary> memo;
  if (const IntegerFormSummary* known = memo.find(form.text)) {
    IntegerFormSummary s = *known;
    s.form = form.cell;
    return s;
  }

  std::uint8_t radix = 0;
  std::int32_t tail = -1, places = 0, rounding = 0, leads = 0;
  std::uint8_t is_signed = 0;
  bool escape = false;

  auto digit_letter = [&](std::uint8_t c) {
    const std::uint8_t r = c == 'D' ? 10 : c == 'H' ? 16 : c == 'O' ? 8 : 2;
    if (radix != 0 && radix != r) {
      const bool decimal_or_hex = c == 'D' || c == 'H';
      const std::int32_t line = c == 'D' ? 73 : c == 'H' ? 81 : c == 'O' ? 89 : 97;
      raise_form(runtime_message(decimal_or_hex ? 72 : 75), form, line);
    }
    if (rounding != 0) {
      const int row = c == 'D' ? 73 : c == 'H' ? 74 : c == 'O' ? 76 : 77;
      const std::int32_t line = c == 'D' ? 74 : c == 'H' ? 82 : c == 'O' ? 90 : 98;
      raise_form(runtime_message(row), form, line);
    }
    radix = r;
    ++places;
    if (tail != -1) ++tail;
  };
  auto place = [&](std::uint8_t c) {
    switch (c) {
      case 'D':
      case 'H':
      case 'O':
      case 'B':
        digit_letter(c);
        break;
      case 'T':
        if (radix == 0) raise_form(runtime_message(78), form, 105);
        if (rounding != 0 && rounding != -1) raise_form(runtime_message(79), form, 106);
        ++places;
        rounding = -1;
        if (tail != -1) ++tail;
        break;
      case 'N':
        if (rounding != 0) raise_form(runtime_message(80), form, 113);
        ++places;
        tail = 0;
        break;
      case 'Z':
        if (rounding < 0) raise_form(runtime_message(81), form, 118);
        if (radix != 0) ++rounding;
        ++places;
        if (tail != -1) ++tail;
        break;
      case 'M':
        ++places;
        ++leads;
        is_signed = 1;
        break;
      case 'S':
        if (leads != 0) ++places;
        ++leads;
        is_signed = 1;
        break;
      case '#':
        if (radix != 0) {
          tail = 0;
          if (rounding <= 0) rounding = -2;
        } else {
          ++leads;
        }
        break;
      case '$':
        if (leads != 0) ++places;
        ++leads;
        if (tail != -1) ++tail;
        break;
      case '*':
        ++places;
        ++leads;
        if (tail != -1) ++tail;
        break;
      case '=':
        escape = true;
        break;
      default:
        break;
    }
  };

  // The form's characters in order; a repeat count makes the character before it come again
  // (one call site of `place`, so that it is inlined into this loop).
  const std::string_view text = form.text;
  bool literal = false;  // the character before was an escaped literal
  std::size_t i = 0;
  std::int32_t repeats = 0;
  std::uint8_t repeated = 0;
  for (;;) {
    std::uint8_t c;
    if (repeats > 0) {
      --repeats;
      c = repeated;
    } else {
      if (i >= text.size()) break;
      c = upper(static_cast<std::uint8_t>(text[i++]));
      if (escape) {
        escape = false;
        literal = true;
        continue;
      }
      if (c >= '1' && c <= '9') {
        // A repeat count: the run of digits, read in 16 bits.
        const std::size_t start = --i;
        const auto count = read_repeat_count<std::uint16_t>(text, i);
        if (count == 0) raise_form(runtime_message(5), form, 58);
        const auto n = static_cast<std::int16_t>(count);
        if (literal) continue;  // a repeated literal takes no place
        if (start == 0) {
          repeated = 'D';  // the first digit counts as one D place, and n - 1 more follow
          repeats = n;
        } else {
          repeated = upper(static_cast<std::uint8_t>(text[start - 1]));
          repeats = n - 1;
        }
        continue;
      }
      if (c == '0') continue;  // a literal '0'
      literal = false;
    }
    place(c);
  }
  if (rounding < 0) rounding = 0;
  if (radix == 0) radix = 10;
  const IntegerFormSummary summary{form.cell, radix, tail, places, rounding, leads, is_signed};
  memo.store(form.text, summary);
  return summary;
}

RealFormSummary read_real_form(const FormRef& form) {
  thread_local FormMemo<RealFormSummary> memo;
  if (const RealFormSummary* known = memo.find(form.text)) return *known;
  RealFormSummary s;
  const auto length = static_cast<std::int32_t>(form.text.size());
  auto add = [](std::int16_t& counter, std::int32_t n) {
    counter = static_cast<std::int16_t>(counter + n);
  };
  std::int32_t position = 1;
  while (position <= length) {
    const FormField f = parse_field(form, position);
    const std::int16_t n = f.count;
    if (f.letter == 'E') {
      s.exponent = true;
      s.exponent_position = position;
      break;
    }
    const bool after_point = s.point != 0;
    if (after_point && s.fraction_field_count >= 0) {
      if (s.fraction_field_count < RealFormSummary::k_fields)
        s.fraction_fields[s.fraction_field_count++] = {f.letter, f.count};
      else
        s.fraction_field_count = -1;  // too many to keep: the fraction reads its form again
    }
    switch (f.letter) {
      case '$':
      case '*':
        if (s.point != 0 || s.sign_places != 0 || s.minus_places != 0 || s.inner_places != 0 ||
            s.leading_places != 0)
          raise_exception(runtime_message(23), 0, 44);
        add(s.integer_places, n - 1);
        break;
      case 'M':
        if (s.point != 0 || s.sign_places != 0 || s.inner_places != 0 || s.leading_places != 0)
          raise_exception(runtime_message(24), 0, 51);
        add(s.minus_places, n);
        add(s.integer_places, n);
        break;
      case 'S':
        if (s.point != 0 || s.minus_places != 0 || s.inner_places != 0 || s.leading_places != 0)
          raise_exception(runtime_message(25), 0, 58);
        add(s.sign_places, n);
        add(s.integer_places, n - 1);
        break;
      case 'N':
      case 'Z':
        if (after_point) {
          add(s.inner_places, n);
          add(s.fraction_places, n);
        } else if (s.leading_places != 0) {
          raise_form(runtime_message(f.letter == 'N' ? 26 : 27), form, f.letter == 'N' ? 71 : 88);
        } else if (f.letter == 'N') {
          if (s.integer_places > s.sign_places + s.minus_places)
            add(s.inner_places, n);
          else
            add(s.leading_places, n);
          add(s.integer_places, n);
        } else if (s.integer_places != 0) {
          add(s.inner_places, n);
          add(s.integer_places, std::abs(n));
        } else {
          add(s.leading_places, n);
          add(s.integer_places, n);
        }
        break;
      case 'D':
        if (after_point) {
          add(s.fraction_places, std::abs(n));
          if (n < 0) s.fraction_places = static_cast<std::int16_t>(-s.fraction_places);
        } else {
          if (s.inner_places != 0) raise_form(runtime_message(28), form, 107);
          add(s.integer_places, std::abs(n));
          if (n < 0) s.integer_places = static_cast<std::int16_t>(-s.integer_places);
        }
        break;
      case 'T':
        if (s.truncate || n != 1) raise_form(runtime_message(29), form, 114);
        if (after_point) {
          if (s.fraction_places < 0) raise_form(runtime_message(30), form, 118);
          add(s.fraction_places, 1);
        } else {
          if (s.integer_places < 0) raise_form(runtime_message(30), form, 122);
          add(s.integer_places, 1);
        }
        s.truncate = true;
        break;
      case '.':
        if (s.point != 0) raise_form(runtime_message(31), form, 129);
        s.point = static_cast<std::int16_t>(position);
        break;
      default:
        break;
    }
    position = f.next;
  }
  if (s.exponent) {
    if (s.minus_places >= 2) raise_form(runtime_message(32), form, 137);
    if (s.sign_places >= 2) raise_form(runtime_message(33), form, 138);
    if (s.leading_places != 0) raise_form(runtime_message(35), form, 141);
  } else if (s.fraction_places < 0) {
    raise_form(runtime_message(38), form, 214);
  }
  memo.store(form.text, s);
  return s;
}

}  // namespace forms

FormField parse_form_field(Cell form, std::int32_t position) {
  char buffer[3];
  return forms::parse_field(forms::FormRef::of(form, buffer), position);
}

IntegerFormSummary format_integer(Cell form) {
  char buffer[3];
  return forms::read_integer_form(forms::FormRef::of(form, buffer));
}

}  // namespace varno_run
