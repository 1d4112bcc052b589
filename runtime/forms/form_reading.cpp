// Reading forms: the field reader, the integer-form reader and the real-form reader.
#include <algorithm>
#include <cstdlib>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/forms_testing.h"
#include "runtime/forms/internal/dependencies.h"
#include "runtime/forms/internal/form_text.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_field_repeat_too_big = 30;
constexpr std::int32_t k_line_field_too_long = 31;
constexpr std::int32_t k_line_summary_too_wide = 42;
constexpr std::int32_t k_line_misplaced_dollar_or_star = 44;
constexpr std::int32_t k_line_misplaced_m = 51;
constexpr std::int32_t k_line_misplaced_s = 58;
constexpr std::int32_t k_line_misplaced_n = 71;
constexpr std::int32_t k_line_misplaced_z = 88;
constexpr std::int32_t k_line_t_left_of_radix_digit = 105;
constexpr std::int32_t k_line_t_right_of_z_rounding = 106;
constexpr std::int32_t k_line_misplaced_d = 107;
constexpr std::int32_t k_line_n_mixed_with_z_rounding = 113;
constexpr std::int32_t k_line_more_than_one_t = 114;
constexpr std::int32_t k_line_z_right_of_t_truncation = 118;
constexpr std::int32_t k_line_t_after_hash_in_fraction = 118;
constexpr std::int32_t k_line_t_after_hash_in_integer_part = 122;
constexpr std::int32_t k_line_multiple_points = 129;
constexpr std::int32_t k_line_over_one_m_in_scientific = 137;
constexpr std::int32_t k_line_over_one_s_in_scientific = 138;
constexpr std::int32_t k_line_leading_z_in_scientific = 141;
constexpr std::int32_t k_line_variable_fraction_digits = 214;
}  // namespace

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
namespace forms {

bool g_short_paths = true;

void FormText::grow(std::size_t needed) {
  if (needed > static_cast<std::size_t>(k_max_string_length))
    raise_exception(as_fault(runtime_message(RuntimeRow::append_result_too_long_fault)), 0, 0);
  std::size_t capacity = std::max(needed, capacity_ * 2);
  auto bigger = std::make_unique<char[]>(capacity);
  std::memcpy(bigger.get(), data_, size_);
  heap_ = std::move(bigger);
  data_ = heap_.get();
  capacity_ = capacity;
}

void raise_form(std::uint32_t identity, const FormRef& form, std::int32_t line) {
  if (form.has_cell) raise_exception(identity, form.cell, line);
  OwnedCell subject = OwnedCell::adopt(new_cell(form.subject.empty() ? form.text : form.subject));
  raise_exception(identity, subject, line);
}

void raise_count_too_big(const FormRef& form, std::int32_t line) {
  raise_form(runtime_message(RuntimeRow::decimal_constant_too_big), form, line);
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
  if (i <= 0) raise_exception(standard_code::index_not_positive, 0, 0);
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
  std::int32_t count = 1;  // returned in 16 bits: a longer field is refused, not wrapped
  if (c == '=') {
    ++position;
  } else if (c >= '1' && c <= '9') {
    field.letter = 'D';
    --position;
  } else {
    // A run of the same (upper-case) character; the end of the form ends it.
    while (position <= length && form_char(text, position) == c) {
      ++count;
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
    // The count is a signed byte: 128..255 would read as negative, so they are refused.
    if (value > k_field_repeat_limit)
      raise_form(runtime_message(RuntimeRow::decimal_constant_too_big), form,
                 k_line_field_repeat_too_big);
    count += value - 1;
  }
  if (count > k_real_count_limit)
    raise_form(runtime_message(RuntimeRow::invalid_floating_point_format), form,
               k_line_field_too_long);
  if (form_char(text, position) == '#') {
    ++position;
    count = -count;
  }
  field.next = position;
  field.count = static_cast<std::int16_t>(count);
  return field;
}

namespace {

// The integer-form reader's counts, and one step per group of form characters. The counts are
// the summary's (forms.h); `rounding` also marks what came last: -1 after T, -2 after a '#' that
// follows a digit letter, after which no digit letter, Z, N (nor T after '#') may come.
class IntegerFormReading {
 public:
  static constexpr std::int32_t k_count_limit = k_reader_count_limit;
  static constexpr std::int32_t k_count_line = 58;

  explicit IntegerFormReading(const FormRef& form) : form_(form) {}

  void literal(char) {}  // literals take no place
  void repeat_literal(char, std::int32_t) {}

  void place(char form_char) {
    const auto c = upper(static_cast<std::uint8_t>(form_char));
    switch (c) {
      case 'D':
      case 'H':
      case 'O':
      case 'B':
        digit_letter(c);
        break;
      case 'T':
        truncation();
        break;
      case 'N':
        if (rounding_ != 0)
          raise_form(runtime_message(RuntimeRow::n_mixed_with_z_rounding), form_,
                     k_line_n_mixed_with_z_rounding);
        ++places_;
        tail_ = 0;
        break;
      case 'Z':
        if (rounding_ < 0)
          raise_form(runtime_message(RuntimeRow::z_right_of_t_truncation), form_,
                     k_line_z_right_of_t_truncation);
        if (radix_ != 0) ++rounding_;  // a rounding place only after a digit letter
        digit_place();
        break;
      case 'M':
      case 'S':
      case '$':
      case '*':
        lead(c);
        break;
      case '#':
        variable_width();
        break;
      default:
        break;  // separators and literals take no place
    }
  }

  IntegerFormSummary summary() const {
    const std::uint8_t radix = radix_ == 0 ? 10 : radix_;
    return {form_.cell, radix, tail_, places_, std::max(rounding_, 0), leads_, is_signed_};
  }

 private:
  // A place that can hold a digit; inside the tail it lengthens the tail.
  void digit_place() {
    ++places_;
    if (tail_ != -1) ++tail_;
  }

  // D, H, O, B: the radix, which must not change and must not follow a rounding place.
  void digit_letter(std::uint8_t c) {
    // What each digit letter stands for and reports, in the order D, H, O, B.
    struct Letter {
      std::uint8_t radix;
      RuntimeRow mixed;
      std::int32_t mixed_line;
      RuntimeRow rounded;
      std::int32_t rounded_line;
    };
    static constexpr Letter k_letters[4] = {
        {10, RuntimeRow::mixed_radix_in_form, 73, RuntimeRow::decimals_not_rounded, 74},
        {16, RuntimeRow::mixed_radix_in_form, 81, RuntimeRow::hexadecimals_not_rounded, 82},
        {8, RuntimeRow::mixed_radix, 89, RuntimeRow::octals_not_rounded, 90},
        {2, RuntimeRow::mixed_radix, 97, RuntimeRow::binaries_not_rounded, 98}};
    const Letter& l = k_letters[c == 'D' ? 0 : c == 'H' ? 1 : c == 'O' ? 2 : 3];
    if (radix_ != 0 && radix_ != l.radix) raise_form(runtime_message(l.mixed), form_, l.mixed_line);
    if (rounding_ != 0) raise_form(runtime_message(l.rounded), form_, l.rounded_line);
    radix_ = l.radix;
    digit_place();
  }

  // T: after a digit letter, not after Z rounding or '#'.
  void truncation() {
    if (radix_ == 0)
      raise_form(runtime_message(RuntimeRow::t_left_of_radix_digit), form_,
                 k_line_t_left_of_radix_digit);
    if (rounding_ != 0 && rounding_ != -1)
      raise_form(runtime_message(RuntimeRow::t_right_of_z_rounding), form_,
                 k_line_t_right_of_z_rounding);
    rounding_ = -1;
    digit_place();
  }

  // M, S, $, *: sign and currency places. The first S or $ only marks where the symbol goes;
  // the others can hold a digit when the value is wide.
  void lead(std::uint8_t c) {
    const bool holds_digit = c == 'M' || c == '*' || leads_ != 0;
    if (holds_digit) ++places_;
    ++leads_;
    if (c == 'M' || c == 'S') {
      is_signed_ = 1;
    } else if (tail_ != -1) {
      ++tail_;
    }
  }

  // '#': after a digit letter it starts the tail; before any it is a lead place.
  void variable_width() {
    if (radix_ == 0) {
      ++leads_;
      return;
    }
    tail_ = 0;
    if (rounding_ <= 0) rounding_ = -2;
  }

  const FormRef& form_;
  std::uint8_t radix_ = 0;
  std::int32_t tail_ = -1;
  std::int32_t places_ = 0;
  std::int32_t rounding_ = 0;
  std::int32_t leads_ = 0;
  std::uint8_t is_signed_ = 0;
};

}  // namespace

IntegerFormSummary read_integer_form(const FormRef& form) {
  static const Procedure k_proc{"VARNO_RUN$FORMAT.INTEGER", 7};
  Frame frame(k_proc);
  if (form.text.empty()) {
    static const Cell k_default = constant_cell("MD#");
    return {k_default, 10, 0, 2, 0, 1, 1};
  }
  // A reading depends on the text alone: the last few of this thread are kept.
  thread_local FormMemo<IntegerFormSummary> memo;
  if (const IntegerFormSummary* known = memo.find(form.text)) {
    IntegerFormSummary s = *known;
    s.form = form.cell;
    return s;
  }
  IntegerFormReading reading(form);
  walk_form_characters(form.text, form, reading);  // a final '=' is the formatter's to report
  const IntegerFormSummary summary = reading.summary();
  memo.store(form.text, summary);
  return summary;
}

namespace {

// The real-form reader's summary as it grows, field by field, with one step per field letter.
// "Before the point" means no '.' was read yet. The summary's counts are 16 bits wide: a form
// whose counts go beyond them is refused rather than wrapped.
class RealFormReading {
 public:
  explicit RealFormReading(const FormRef& form) : form_(form) {}

  // The field f read at `position`.
  void field(const FormField& f, std::int32_t position) {
    const std::int16_t n = f.count;
    if (s_.point != 0) keep_fraction_field(f);
    switch (f.letter) {
      case '$':
      case '*':
        lead_symbol(n);
        break;
      case 'M':
        minus(n);
        break;
      case 'S':
        sign(n);
        break;
      case 'N':
      case 'Z':
        zero_run(f.letter, n);
        break;
      case 'D':
        digits(n);
        break;
      case 'T':
        truncation(n);
        break;
      case '.':
        point(position);
        break;
      default:
        break;  // separators and literals count nothing here
    }
  }

  // The exponent letter at `position` ends the mantissa.
  void exponent(std::int32_t position) {
    s_.exponent = true;
    s_.exponent_position = position;
  }

  // The rules on the whole form, then the summary.
  const RealFormSummary& finish() {
    if (s_.exponent) {
      if (s_.minus_places >= 2)
        raise_form(runtime_message(RuntimeRow::over_one_m_in_scientific), form_,
                   k_line_over_one_m_in_scientific);
      if (s_.sign_places >= 2)
        raise_form(runtime_message(RuntimeRow::over_one_s_in_scientific), form_,
                   k_line_over_one_s_in_scientific);
      if (s_.leading_places != 0)
        raise_form(runtime_message(RuntimeRow::leading_z_in_scientific), form_,
                   k_line_leading_z_in_scientific);
    } else if (s_.fraction_places < 0) {
      raise_form(runtime_message(RuntimeRow::variable_fraction_digits), form_,
                 k_line_variable_fraction_digits);
    }
    return s_;
  }

 private:
  void add(std::int16_t& counter, std::int32_t n) const {
    const std::int32_t sum = counter + n;
    if (sum > k_real_count_limit || sum < -k_real_count_limit) too_wide();
    counter = static_cast<std::int16_t>(sum);
  }
  [[noreturn]] void too_wide() const {
    raise_form(runtime_message(RuntimeRow::invalid_floating_point_format), form_,
               k_line_summary_too_wide);
  }

  // The first few fields after the point are kept, so that the fraction printer need not read
  // its form again.
  void keep_fraction_field(const FormField& f) {
    if (s_.fraction_field_count < 0) return;
    if (s_.fraction_field_count < RealFormSummary::k_fields)
      s_.fraction_fields[s_.fraction_field_count++] = {f.letter, f.count};
    else
      s_.fraction_field_count = -1;  // too many to keep: the fraction reads its form again
  }

  // '$' and '*' lead the integer part: nothing but other '$' or '*' may come before them.
  void lead_symbol(std::int16_t n) {
    if (s_.point != 0 || s_.sign_places != 0 || s_.minus_places != 0 || s_.inner_places != 0 ||
        s_.leading_places != 0)
      raise_exception(runtime_message(RuntimeRow::misplaced_dollar_or_star), 0,
                      k_line_misplaced_dollar_or_star);
    add(s_.integer_places, n - 1);
  }
  // M places hold a digit as well as the sign.
  void minus(std::int16_t n) {
    if (s_.point != 0 || s_.sign_places != 0 || s_.inner_places != 0 || s_.leading_places != 0)
      raise_exception(runtime_message(RuntimeRow::misplaced_m), 0, k_line_misplaced_m);
    add(s_.minus_places, n);
    add(s_.integer_places, n);
  }
  // S places: the first holds only the sign.
  void sign(std::int16_t n) {
    if (s_.point != 0 || s_.minus_places != 0 || s_.inner_places != 0 || s_.leading_places != 0)
      raise_exception(runtime_message(RuntimeRow::misplaced_s), 0, k_line_misplaced_s);
    add(s_.sign_places, n);
    add(s_.integer_places, n - 1);
  }
  // N and Z: inner places after other integer places (or anywhere after the point), leading
  // places at the very start of the integer part. Only one leading group may stand there.
  void zero_run(std::uint8_t letter, std::int16_t n) {
    if (s_.point != 0) {
      add(s_.inner_places, n);
      add(s_.fraction_places, n);
      return;
    }
    if (s_.leading_places != 0)
      raise_form(runtime_message(letter == 'N' ? RuntimeRow::misplaced_n : RuntimeRow::misplaced_z),
                 form_, letter == 'N' ? k_line_misplaced_n : k_line_misplaced_z);
    if (letter == 'N') {
      if (s_.integer_places > s_.sign_places + s_.minus_places)
        add(s_.inner_places, n);
      else
        add(s_.leading_places, n);
      add(s_.integer_places, n);
    } else if (s_.integer_places != 0) {
      add(s_.inner_places, n);
      add(s_.integer_places, std::abs(n));
    } else {
      add(s_.leading_places, n);
      add(s_.integer_places, n);
    }
  }
  // D places; a '#' after them (a negative count) makes the part variable, its count negative.
  void digits(std::int16_t n) {
    if (s_.point != 0) {
      add(s_.fraction_places, std::abs(n));
      if (n < 0) s_.fraction_places = static_cast<std::int16_t>(-s_.fraction_places);
      return;
    }
    if (s_.inner_places != 0)
      raise_form(runtime_message(RuntimeRow::misplaced_d), form_, k_line_misplaced_d);
    add(s_.integer_places, std::abs(n));
    if (n < 0) s_.integer_places = static_cast<std::int16_t>(-s_.integer_places);
  }
  // The one T place of a form, never after a '#' in the same part.
  void truncation(std::int16_t n) {
    if (s_.truncate || n != 1)
      raise_form(runtime_message(RuntimeRow::more_than_one_t), form_, k_line_more_than_one_t);
    if (s_.point != 0) {
      if (s_.fraction_places < 0)
        raise_form(runtime_message(RuntimeRow::t_after_hash), form_,
                   k_line_t_after_hash_in_fraction);
      add(s_.fraction_places, 1);
    } else {
      if (s_.integer_places < 0)
        raise_form(runtime_message(RuntimeRow::t_after_hash), form_,
                   k_line_t_after_hash_in_integer_part);
      add(s_.integer_places, 1);
    }
    s_.truncate = true;
  }
  void point(std::int32_t position) {
    if (s_.point != 0)
      raise_form(runtime_message(RuntimeRow::multiple_points), form_, k_line_multiple_points);
    if (position > k_real_count_limit) too_wide();
    s_.point = static_cast<std::int16_t>(position);
  }

  const FormRef& form_;
  RealFormSummary s_;
};

}  // namespace

RealFormSummary read_real_form(const FormRef& form) {
  // A reading depends on the text alone: the last few of this thread are kept.
  thread_local FormMemo<RealFormSummary> memo;
  if (const RealFormSummary* known = memo.find(form.text)) return *known;
  RealFormReading reading(form);
  const auto length = static_cast<std::int32_t>(form.text.size());
  for (std::int32_t position = 1; position <= length;) {
    const FormField f = parse_field(form, position);
    if (f.letter == 'E') {
      reading.exponent(position);
      break;
    }
    reading.field(f, position);
    position = f.next;
  }
  const RealFormSummary& s = reading.finish();
  memo.store(form.text, s);
  return s;
}

}  // namespace forms

void use_short_paths(bool on) {
  forms::g_short_paths = on;
}

FormField parse_form_field(Cell form, std::int32_t position) {
  char buffer[3];
  return forms::parse_field(forms::FormRef::of(form, buffer), position);
}

IntegerFormSummary format_integer(Cell form) {
  char buffer[3];
  return forms::read_integer_form(forms::FormRef::of(form, buffer));
}

}  // namespace varno_run
