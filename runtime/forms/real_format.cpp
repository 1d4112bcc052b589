// Real formatting: the entry with its default forms, the decimal formatter and the fraction
// digits.
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/internal/form_text.h"
#include "runtime/forms/internal/powers_of_ten.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_denormal_scientific = 145;
constexpr std::int32_t k_line_denormal_variable_fraction = 159;
constexpr std::int32_t k_line_denormal_short_mantissa = 181;
constexpr std::int32_t k_line_denormal_long_mantissa = 193;
constexpr std::int32_t k_line_invalid_floating_point_format = 266;
constexpr std::int32_t k_line_nyi_denormal_sign = 276;
}  // namespace

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
namespace {

using forms::FormRef;
using forms::FormText;

// The detail text of the last "many fractional digits" failure (a copy of the form).
Cell g_many_digits_detail = 0;

constexpr double k_two_63 = 9223372036854775808.0;

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
// log10 as glibc computes it: from the natural logarithm of the significand scaled into [1, 2)
// ([0.5, 1) below 1) and the binary exponent times log10(2) in two parts. MinGW-w64's own log10,
// and musl's (the WebAssembly build's), differ from it in the last place, which near a power of
// ten moves the exponent that the scientific forms print (999.9999999999994 printed as 9.99...e2
// where glibc gives 0.99...e3). Their natural logarithms are glibc's.
double decimal_log(double x) {
  constexpr double k_two_54 = 1.80143985094819840000e+16;
  constexpr double k_inverse_ln_10 = 4.34294481903251816668e-01;
  constexpr double k_log10_2_high = 3.01029995663611771306e-01;
  constexpr double k_log10_2_low = 3.69423907715893078616e-13;
  if (!(x > 0) || std::isinf(x)) return std::log10(x);  // 0, negative, infinite, NaN
  std::int32_t k = 0;
  if (x < 0x1p-1022) {  // subnormal: scaled up first
    x *= k_two_54;
    k -= 54;
  }
  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  std::int32_t high = static_cast<std::int32_t>(bits >> 32);
  k += (high >> 20) - 1023;
  const std::int32_t below = k < 0 ? 1 : 0;
  high = (high & 0x000fffff) | ((0x3ff - below) << 20);
  const double y = static_cast<double>(k + below);
  bits =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | (bits & 0xffffffffu);
  const double z = y * k_log10_2_low + k_inverse_ln_10 * std::log(std::bit_cast<double>(bits));
  return z + y * k_log10_2_high;
}
#else
double decimal_log(double x) {
  return std::log10(x);
}
#endif

// 10^e as the standard library's pow computes it.
double power_of_ten(std::int32_t e) {
  if (e < varno::forms::k_power_low) return 0.0;
  if (e > varno::forms::k_power_high) return HUGE_VAL;
  return varno::forms::k_powers_of_ten[static_cast<std::size_t>(e - varno::forms::k_power_low)];
}

// The decimal digits of the integer nearest to v (finite, v >= 0; a tie goes to the even one).
void integer_digits(double v, FormText& out) {
  if (v < k_two_63) {
    std::uint64_t u = static_cast<std::uint64_t>(v);
    const double rest = v - static_cast<double>(u);
    if (rest > 0.5 || (rest == 0.5 && (u & 1) != 0)) ++u;
    out.commit(static_cast<std::size_t>(forms::decimal_digits(u, out.reserve_more(20))));
    return;
  }
  // From 2^63 on every double is an integer: its exact digits.
  char* begin = out.reserve_more(330);
  auto result = std::to_chars(begin, begin + 330, v, std::chars_format::fixed, 0);
  out.commit(static_cast<std::size_t>(result.ptr - begin));
}

int count_decimal_digits(std::int64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

forms::IntegerValue integer_value(std::string_view digits) {
  forms::IntegerValue value;
  if (digits.size() <= 19) {
    for (char c : digits) value.value = value.value * 10 + static_cast<unsigned>(c - '0');
  } else {
    value.decimal = digits;
  }
  return value;
}

bool starts_with_sign_place(std::string_view form) {
  if (form.empty()) return false;
  const char c = form[0];
  return c == 'S' || c == 's' || c == 'M' || c == 'm';
}

// VARNO_RUN$FORMAT.DOUBLE's second pass, over a form already read: the digits of abs(x) scaled
// to the form, then the integer part, the fraction and the exponent, each appended to `out`.
class RealFormat {
 public:
  RealFormat(FormText& out, double x, const FormRef& form, const forms::RealFormSummary& s)
      : out_(out),
        x_(x),
        ax_(std::fabs(x)),
        form_(form),
        s_(s),
        text_(form.text),
        mantissa_(s.exponent ? text_.substr(0, s.exponent_position - 1) : text_),
        denormal_(is_denormal_ieee(&x)),
        integer_places_(s.integer_places),
        fraction_places_(s.fraction_places) {}

  void run() {
    const std::size_t begin = out_.size();
    if (s_.exponent)
      scientific_digits();
    else
      fixed_digits();
    if (!split_) split_digits();
    if (integer_places_ != 0)
      integer_part();
    else
      lead_part();
    if (s_.point != 0) fraction_part();
    if (s_.exponent) exponent_part();
    if (!fits_ || unsigned_negative()) std::memset(out_.data() + begin, '*', out_.size() - begin);
  }

 private:
  // abs(x) * 10^e; the power split when it alone would overflow.
  double scaled(std::int32_t e) const {
    return e > 308 ? ax_ * power_of_ten(e - 30) * power_of_ten(30) : ax_ * power_of_ten(e);
  }

  // A fixed form: abs(x) * 10^B rounded to an integer (B fraction places). A denormal prints as
  // zero. The integer places stay as the form has them whatever the sign, so that a negative
  // value takes the same way as a positive one (the integer part's form places its '-').
  void fixed_digits() {
    if (denormal_ != 0) {
      digits_.push('0');
      return;
    }
    v_ = ax_ == 0 ? 0.0 : ax_ * power_of_ten(fraction_places_);
    if (v_ < k_two_63) {
      integer_digits(v_, digits_);
      return;
    }
    // Beyond 63 bits: the exact decimal expansion of abs(x), rounded to the fraction places.
    const auto room = static_cast<std::size_t>(fraction_places_) + 330;
    char* begin = digits_.reserve_more(room);
    auto result =
        std::to_chars(begin, begin + room, ax_, std::chars_format::fixed, fraction_places_);
    digits_.commit(static_cast<std::size_t>(result.ptr - begin));
    const std::string_view all = digits_.view();
    const std::size_t point = all.find('.');
    whole_ = all.substr(0, point);
    fraction_ = point == std::string_view::npos ? std::string_view() : all.substr(point + 1);
    split_ = true;
  }

  // A scientific form: the mantissa's digits, at most 19 (the digits of a 64-bit integer), and
  // the decimal exponent ex of abs(x) (10^(ex-1) <= abs(x) < 10^ex).
  void scientific_digits() {
    if (denormal_ != 0 && (denormal_ & 0xFFFF) == 0)
      raise_exception(standard_code::log2_of_zero, 0, k_line_denormal_scientific);
    if (x_ != 0) ex_ = static_cast<std::int16_t>(std::trunc(decimal_log(ax_))) + 1;
    if (s_.minus_places != 0 && integer_places_ != 0) --integer_places_;
    const std::int32_t sum = integer_places_ + fraction_places_;
    if (fraction_places_ < 0) {
      // A variable fraction: all 19 digits, less their trailing zeros.
      if (denormal_ != 0)
        raise_exception(runtime_message(RuntimeRow::nyi_denormal), 0,
                        k_line_denormal_variable_fraction);
      v_ = scaled(19 - ex_);
      integer_digits(v_, digits_);
      if (v_ != 0)
        while (digits_.size() > 1 && digits_.back() == '0') digits_.truncate(digits_.size() - 1);
      fraction_places_ = static_cast<std::int32_t>(digits_.size()) - integer_places_;
      return;
    }
    if (sum <= 19) {
      if (denormal_ != 0)
        raise_exception(runtime_message(RuntimeRow::nyi_denormal), 0,
                        k_line_denormal_short_mantissa);
      // Below 10^-300 the power is split so that it does not overflow on the way.
      v_ = ex_ > -300 ? scaled(sum - ex_) : ax_ * power_of_ten(sum - (ex_ + 30)) * power_of_ten(30);
    } else if (integer_places_ != 0) {
      // More places than 19 digits: the fraction keeps what is left of them.
      if (denormal_ != 0)
        raise_exception(runtime_message(RuntimeRow::nyi_denormal), 0,
                        k_line_denormal_long_mantissa);
      v_ = scaled(19 - ex_);
      fraction_places_ = 19 - integer_places_;
    } else {
      Cell old = g_many_digits_detail;
      g_many_digits_detail = new_cell(text_);
      release_cell(old);
      raise_exception(runtime_message(RuntimeRow::nyi_many_fraction_digits), g_many_digits_detail,
                      201);
    }
    if (s_.truncate) v_ = std::trunc(v_);
    integer_digits(v_, digits_);
  }

  // The integer part and the fraction digits: u div 10^B and u mod 10^B, on the digits. A
  // negative B (variable fraction, scientific) widens the integer part with zeros.
  void split_digits() {
    const std::string_view u = digits_.view();
    if (fraction_places_ < 0) {
      widened_.append(u);
      if (u != "0") widened_.append(static_cast<std::size_t>(-fraction_places_), '0');
      whole_ = widened_.view();
      return;
    }
    if (u.size() > static_cast<std::size_t>(fraction_places_)) {
      whole_ = u.substr(0, u.size() - static_cast<std::size_t>(fraction_places_));
      fraction_ = u.substr(whole_.size());
    } else {
      whole_ = "0";
      fraction_ = u;
    }
  }

  bool signs() const { return s_.minus_places != 0 || s_.sign_places != 0; }

  // A negative value whose digits are not all zero, through a form with no sign place to show
  // its '-': the text would be another number, so it is asterisks. A form whose first digit place
  // is written in lower case ("d#.d5", the RC program's) shows the magnitude instead.
  bool unsigned_negative() const {
    if (!(x_ < 0) || denormal_ != 0 || signs()) return false;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '=') {
        ++i;
      } else if (c == 'd' || c == 'z' || c == 'n' || c == 't') {
        return false;
      } else if (c == 'D' || c == 'Z' || c == 'N' || c == 'T') {
        break;
      }
    }
    return digits_.view().find_first_not_of("0.") != std::string_view::npos;
  }

  // The integer part through the form before the point, as an integer form. A negative value
  // whose integer part is 0 goes through it as -0, so that its '-' takes the place and the width
  // that any other negative value's does.
  void integer_part() {
    fraction_digits_ = fraction_;
    const std::string_view integer_form = s_.point != 0 ? text_.substr(0, s_.point - 1) : mantissa_;
    forms::IntegerValue value = integer_value(whole_);
    value.real_integer_part = true;
    // A negative denormal shows its '-' as any negative value that rounds to 0 does.
    if (x_ < 0 && signs()) value.negative = true;
    forms::form_cell_text(out_, FormRef::of(integer_form), value);
  }

  // No integer places: the form before the point holds only lead characters. They print as the
  // integer form they make with one D place more (whose digit is cut off again), then the sign;
  // all the digits go to the fraction.
  void lead_part() {
    if (s_.point == 1 || s_.point == 2)
      forms::raise_form(runtime_message(RuntimeRow::invalid_floating_point_format), form_,
                        k_line_invalid_floating_point_format);
    FormText lead_form;
    lead_form.append(s_.point != 0 ? text_.substr(0, s_.point - 1) : mantissa_);
    lead_form.push('D');
    // A refusal names the form's lead characters as written, not with the added place.
    FormRef lead_ref = FormRef::of(lead_form.view());
    lead_ref.subject = lead_form.view().substr(0, lead_form.size() - 1);
    forms::form_cell_text(out_, lead_ref, forms::IntegerValue{});
    if (!out_.empty()) out_.truncate(out_.size() - 1);
    // A value of 1 or more has no place for its integer digits, and a form with no fraction
    // places either has no place for any digit: asterisks, as an integer form without digit
    // places gives.
    if (whole_ != "0" || fraction_places_ == 0) fits_ = false;
    if (whole_ != "0") all_digits_.append(whole_);
    all_digits_.append(fraction_);
    fraction_digits_ = all_digits_.view();
    if (denormal_ != 0)
      raise_exception(runtime_message(RuntimeRow::nyi_denormal_sign), 0, k_line_nyi_denormal_sign);
    if (x_ < 0 && signs()) out_.push('-');
    if (x_ >= 0 && s_.sign_places != 0) out_.push('+');
  }

  // A text that did not fit: asterisks only. (A check-protected text also begins with '*', but
  // it has digits: "***5" is 5.)
  static bool all_asterisks(std::string_view text) {
    return !text.empty() && text.find_first_not_of('*') == std::string_view::npos;
  }

  // The point and the fraction through the fields after it (already read with the form when
  // there were few of them). An integer part of asterisks makes the fraction asterisks too.
  void fraction_part() {
    const std::size_t end =
        s_.exponent ? static_cast<std::size_t>(s_.exponent_position - 1) : text_.size();
    const std::string_view fraction_form = text_.substr(s_.point, end - s_.point);
    FormText piece;
    const bool known = s_.fraction_field_count >= 0;
    forms::fraction_text(piece, FormRef::of(fraction_form), fraction_digits_, fraction_places_,
                         false, known ? s_.fraction_fields : nullptr,
                         known ? s_.fraction_field_count : 0);
    if (all_asterisks(out_.view())) {
      out_.append(piece.size() + 1, '*');
    } else {
      out_.push('.');
      out_.append(piece.view());
    }
  }

  // The exponent letter as written and ex less the integer places through the exponent's integer
  // form. An exponent that cannot be shown makes the whole text asterisks.
  void exponent_part() {
    const std::string_view exponent_form =
        text_.substr(static_cast<std::size_t>(s_.exponent_position));
    FormText et;
    if (v_ != 0) {
      if (ex_ >= integer_places_ || starts_with_sign_place(exponent_form))
        forms::form_parcel_text(et, FormRef::of(exponent_form), ex_ - integer_places_);
      else
        et.append(static_cast<std::size_t>(count_decimal_digits(integer_places_ - ex_)), '*');
    } else {
      forms::form_parcel_text(et, FormRef::of(exponent_form), 0);
    }
    if (all_asterisks(et.view())) {
      const std::size_t width = out_.size() + 1 + et.size();
      out_.clear();
      out_.append(width, '*');
    } else if (all_asterisks(out_.view())) {
      out_.append(et.size() + 1, '*');
    } else {
      out_.push(text_[static_cast<std::size_t>(s_.exponent_position - 1)]);
      out_.append(et.view());
    }
  }

  FormText& out_;
  const double x_;
  const double ax_;
  const FormRef& form_;
  const forms::RealFormSummary& s_;
  const std::string_view text_;
  const std::string_view mantissa_;  // the form before the exponent letter
  const std::uint64_t denormal_;     // the fraction bits when x is a denormal, else 0
  std::int32_t integer_places_;
  std::int32_t fraction_places_;
  std::int32_t ex_ = 1;
  double v_ = 0.0;  // the scaled value
  // The scaled value's digits, and `whole_` (the integer part) and `fraction_` (the digits below
  // the point) once split; `widened_` and `all_digits_` hold the texts they may point into.
  FormText digits_;
  std::string_view whole_, fraction_, fraction_digits_;
  bool split_ = false;
  bool fits_ = true;  // false: the value has no place in the form, the text is asterisks
  FormText widened_;
  FormText all_digits_;
};

// The short paths of the common forms: the fixed forms "[M|S]D#.<field>" (any case, one fraction
// field of 1 to 17 D, Z or N places: "d#.d5", "MD#.Z5") and the scientific forms
// "MZ.<Z field>eMD#" ("MZ.Z5eMD#", the empty form's), for a value that is not negative, finite
// and not a denormal (fixed forms also take zero). They give the text that RealFormat gives, in
// one pass: the same scaled value and rounding, split in integer arithmetic, then the sign place,
// the digits, the point, the fraction digits with their trailing zeros as the field shows them,
// and the exponent. A negative value shows its '-' in the sign place; through a fixed form
// without one it shows its magnitude when the digit letter is a lower-case 'd' ("d#.d5"), and
// goes to RealFormat (asterisks) otherwise. A value they do not cover (scaled to 2^63 or more, a
// mantissa that rounded up to two digits, an exponent near the ends of the range) goes to
// RealFormat.
struct ShortForm {
  enum Kind : std::uint8_t { none, fixed, scientific } kind = none;
  char lead = 0;            // fixed: the sign place, 'M', 'S' or 0
  char letter = 0;          // the fraction field: 'D', 'Z' or 'N'
  std::int32_t places = 0;  // its places
  char exponent_letter = 0;
  bool magnitude = false;  // fixed, no sign place, a lower-case 'd': a negative value shows |x|
};

constexpr char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

ShortForm short_form(std::string_view text, const forms::RealFormSummary& s) {
  if (!forms::g_short_paths || s.truncate || s.fraction_field_count != 1 || s.point < 2) return {};
  const forms::FieldShape field = s.fraction_fields[0];
  if (field.count < 1 || field.count > 17 || field.count != s.fraction_places ||
      (field.letter != 'D' && field.letter != 'Z' && field.letter != 'N'))
    return {};
  const std::string_view integer = text.substr(0, static_cast<std::size_t>(s.point - 1));
  if (!s.exponent) {
    if (integer.size() < 2 || integer.size() > 3 || integer.back() != '#' ||
        upper_case(integer[integer.size() - 2]) != 'D')
      return {};
    const char lead = integer.size() == 3 ? upper_case(integer[0]) : '\0';
    if (lead != '\0' && lead != 'M' && lead != 'S') return {};
    return {ShortForm::fixed, lead, static_cast<char>(field.letter),
            field.count,      0,    lead == '\0' && integer[0] == 'd'};
  }
  const std::string_view exponent = text.substr(static_cast<std::size_t>(s.exponent_position));
  if (integer.size() != 2 || upper_case(integer[0]) != 'M' || upper_case(integer[1]) != 'Z' ||
      field.letter != 'Z' || exponent.size() != 3 || upper_case(exponent[0]) != 'M' ||
      upper_case(exponent[1]) != 'D' || exponent[2] != '#')
    return {};
  return {ShortForm::scientific, 'M', 'Z', field.count,
          text[static_cast<std::size_t>(s.exponent_position - 1)]};
}

constexpr auto k_integer_powers = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t p = 1;
  for (std::uint64_t& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// u div 10^places and u mod 10^places, each power a constant of its own (a multiplication, where
// a division by a variable costs several times that).
struct Split {
  std::uint64_t whole, fraction;
};
Split split(std::uint64_t u, std::int32_t places) {
  switch (places) {
#define VARNO_SPLIT(n)                                   \
  case n: {                                              \
    constexpr std::uint64_t scale = k_integer_powers[n]; \
    return {u / scale, u % scale};                       \
  }
    VARNO_SPLIT(1)
    VARNO_SPLIT(2)
    VARNO_SPLIT(3)
    VARNO_SPLIT(4)
    VARNO_SPLIT(5)
    VARNO_SPLIT(6)
    VARNO_SPLIT(7)
    VARNO_SPLIT(8)
    VARNO_SPLIT(9)
#undef VARNO_SPLIT
    default: {
      const std::uint64_t scale = k_integer_powers[static_cast<std::size_t>(places)];
      return {u / scale, u % scale};
    }
  }
}

// The integer nearest to v (0 <= v < 2^63; a tie goes to the even one), as integer_digits has it.
std::uint64_t rounded(double v) {
  std::uint64_t u = static_cast<std::uint64_t>(v);
  const double rest = v - static_cast<double>(u);
  if (rest > 0.5 || (rest == 0.5 && (u & 1) != 0)) ++u;
  return u;
}

// `places` fraction digits of `fraction` after `at`, zeros before them; with a D field, the
// trailing zeros become blanks (a zero fraction keeps its first digit). Answers the end of the
// text.
char* fraction_digits(char* at, std::uint64_t fraction, std::int32_t places, char letter) {
  char* end = at + places;
  std::memset(at, '0', static_cast<std::size_t>(places));
  if (fraction != 0) forms::decimal_digits_before(fraction, end);
  if (letter != 'D') return end;
  char* kept = fraction == 0 ? at + 1 : at;
  char* zeros = end;
  while (zeros > kept && zeros[-1] == '0') --zeros;
  std::memset(zeros, ' ', static_cast<std::size_t>(end - zeros));
  return end;
}

// A short form's text for a value, before it is written: the parts that short_parts finds and
// short_text writes, and the length of the text.
struct ShortReal {
  std::uint64_t whole = 0;     // the integer part (scientific: the mantissa's one digit)
  std::uint64_t fraction = 0;  // the fraction digits shown, as an integer
  std::int32_t places = 0;     // the characters they take (an N field drops trailing zeros)
  std::int32_t exponent = 0;   // scientific: the exponent shown
  std::int32_t length = 0;
  bool negative = false;  // the sign place shows '-'
  // Fixed, abs(x) * 10^places at 2^63 or beyond: the integer part's digits, the first
  // `long_whole` characters of `digits` (the exact expansion, as the formatter takes it); else 0.
  std::int32_t long_whole = 0;
  char digits[330];
};

// The fraction of `places` places with `letter`: an N field drops the trailing zeros (a zero
// fraction keeps one), the others show every place.
void shown_fraction(std::uint64_t fraction, std::int32_t places, char letter, ShortReal& r) {
  r.fraction = fraction;
  r.places = places;
  if (letter != 'N') return;
  if (fraction == 0) {
    r.places = 1;
    return;
  }
  for (; r.fraction % 10 == 0; r.fraction /= 10) --r.places;
}

bool fixed_parts(double x, const ShortForm& f, ShortReal& r) {
  const double ax = std::fabs(x);
  if (!(ax <= std::numeric_limits<double>::max())) return false;  // NaN, infinite: the formatter
  if (ax != 0 && ax < 0x1p-1022) {  // a denormal prints as zero, with the '-' of its sign place
    shown_fraction(0, f.places, f.letter, r);
    r.negative = x < 0 && f.lead != '\0';
    r.length = (f.lead == 'S' || r.negative ? 1 : 0) + 1 + 1 + r.places;
    return true;
  }
  if (x < 0) {
    if (f.lead == '\0' && !f.magnitude) return false;
    r.negative = f.lead != '\0';
  }
  const double v = ax == 0 ? 0.0 : ax * power_of_ten(f.places);
  if (!(v < k_two_63)) {
    // The exact decimal expansion rounded to the places ("%.*f"), as RealFormat prints it.
    const char* end =
        std::to_chars(r.digits, r.digits + sizeof r.digits, ax, std::chars_format::fixed, f.places)
            .ptr;
    std::uint64_t fraction = 0;
    for (const char* c = end - f.places; c != end; ++c)
      fraction = fraction * 10 + static_cast<unsigned>(*c - '0');
    r.long_whole = static_cast<std::int32_t>(end - r.digits) - f.places - 1;
    shown_fraction(fraction, f.places, f.letter, r);
    r.length = (f.lead == 'S' || r.negative ? 1 : 0) + r.long_whole + 1 + r.places;
    return true;
  }
  const Split parts = split(rounded(v), f.places);
  r.whole = parts.whole;
  shown_fraction(parts.fraction, f.places, f.letter, r);
  r.length = (f.lead == 'S' || r.negative ? 1 : 0) + forms::decimal_digit_count(parts.whole) + 1 +
             r.places;
  return true;
}

// trunc(decimal_log(10^k)) at the powers of ten (pow's, as the table holds them), each asked of
// the logarithm once (a value that is a power of ten is common: "0.1", "1e-6"). Kept as its
// difference from k (0, or 1 or -1 where the last place put it across k) plus 2, so that the
// table's zeros mean "not asked yet"; a race asks twice and stores the same answer.
std::atomic<std::int8_t> g_power_logs[varno::forms::k_power_high - varno::forms::k_power_low + 1];
constexpr std::int8_t k_not_asked = 0;
std::int32_t power_log(std::int32_t k) {
  std::atomic<std::int8_t>& known =
      g_power_logs[static_cast<std::size_t>(k - varno::forms::k_power_low)];
  std::int8_t answer = known.load(std::memory_order_relaxed);
  if (answer == k_not_asked) {
    answer = static_cast<std::int8_t>(
        static_cast<std::int32_t>(std::trunc(decimal_log(power_of_ten(k)))) - k + 2);
    known.store(answer, std::memory_order_relaxed);
  }
  return k + answer - 2;
}

// trunc(log10(x)) for a normal x > 0, as decimal_log gives it, without the call while x lies
// clearly between two powers of ten (pow's, as the table holds them): log10(x) is then more than
// 6e-12 from every integer, far beyond its error, so its integer part is k for x >= 1 and k + 1
// below 1 (trunc goes toward zero), where 10^k <= x < 10^(k+1). At a power of ten itself it
// takes decimal_log's answer there (power_log); only near one does it ask decimal_log for x.
std::int32_t truncated_log10(double x) {
  // 2^(binary - 1) <= x < 2^binary (x is normal).
  const auto binary =
      static_cast<std::int32_t>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7FF) - 1022;
  // floor((binary - 1) log10(2)) (78913 / 2^18 is log10(2) closely enough over the whole range):
  // 10^k <= 2^(binary - 1) <= x, and x < 2^binary < 10^(k + 2).
  std::int32_t k = ((binary - 1) * 78913) >> 18;
  auto power = [](std::int32_t e) {
    return e > varno::forms::k_power_high ? HUGE_VAL : power_of_ten(e);
  };
  // One up when x reaches the next power, one down when pow's 10^k lies a little above x (both
  // cannot be: 10^k < 10^(k+1) <= x); the two loads wait on nothing.
  k += static_cast<std::int32_t>(x >= power(k + 1)) - static_cast<std::int32_t>(x < power(k));
  // At least 2^17 units in the last place from both powers: more than 1.4e-11 of x.
  constexpr std::int64_t k_margin = std::int64_t{1} << 17;
  const auto bits = std::bit_cast<std::int64_t>(x);
  const std::int64_t above = bits - std::bit_cast<std::int64_t>(power(k));
  if (above > k_margin && std::bit_cast<std::int64_t>(power(k + 1)) - bits > k_margin)
    return x >= 1 ? k : k + 1;
  if (above == 0) return power_log(k);
  return static_cast<std::int32_t>(std::trunc(decimal_log(x)));
}

constexpr std::int32_t k_scientific_integer_places = 1;  // "MZ": the Z place (M shows the sign)

bool scientific_parts(double x, const ShortForm& f, ShortReal& r) {
  // Zero, NaN, denormal, infinite: the formatter.
  r.negative = x < 0;
  x = std::fabs(x);
  if (!(x >= 0x1p-1022 && x <= std::numeric_limits<double>::max())) return false;
  const std::int16_t ex = static_cast<std::int16_t>(truncated_log10(x)) + 1;
  const std::int32_t e = k_scientific_integer_places + f.places - ex;
  if (ex <= -300 || e > 308) return false;
  const double v = x * power_of_ten(e);
  if (!(v > 0 && v < k_two_63)) return false;
  const Split parts = split(rounded(v), f.places);
  if (parts.whole >= 10) return false;
  r.whole = parts.whole;
  r.fraction = parts.fraction;
  r.places = f.places;
  r.exponent = ex - k_scientific_integer_places;
  const std::int32_t shown = r.exponent < 0 ? -r.exponent : r.exponent;
  // ' ', the digit, '.', the fraction, the letter, the exponent's sign and digits.
  r.length = 3 + f.places + 1 + (r.exponent < 0 ? 1 : 0) +
             forms::decimal_digit_count(static_cast<std::uint64_t>(shown));
  return true;
}

// The parts of x's text through the short form f; false for a value it does not cover.
bool short_parts(double x, const ShortForm& f, ShortReal& r) {
  return f.kind == ShortForm::fixed ? fixed_parts(x, f, r) : scientific_parts(x, f, r);
}

// Writes the r.length characters of the text at p: for a fixed form the sign place, the digits,
// the point and the fraction digits with their trailing zeros as the field shows them; for a
// scientific one the blank of the minus place, the digit, the point, the fraction, the exponent.
void short_text(char* p, const ShortForm& f, const ShortReal& r) {
  if (f.kind == ShortForm::fixed) {
    if (r.negative)
      *p++ = '-';
    else if (f.lead == 'S')
      *p++ = '+';
    if (r.long_whole != 0) {
      std::memcpy(p, r.digits, static_cast<std::size_t>(r.long_whole));
      p += r.long_whole;
    } else {
      p += forms::decimal_digits(r.whole, p);
    }
    *p++ = '.';
    fraction_digits(p, r.fraction, r.places, f.letter);
    return;
  }
  *p++ = r.negative ? '-' : ' ';
  *p++ = static_cast<char>('0' + r.whole);
  *p++ = '.';
  p = fraction_digits(p, r.fraction, r.places, 'Z');
  *p++ = f.exponent_letter;
  if (r.exponent < 0) *p++ = '-';
  forms::decimal_digits(static_cast<std::uint64_t>(r.exponent < 0 ? -r.exponent : r.exponent), p);
}

bool short_real(FormText& out, double x, const ShortForm& f) {
  ShortReal r;
  if (!short_parts(x, f, r)) return false;
  short_text(out.reserve_more(static_cast<std::size_t>(r.length)), f, r);
  out.commit(static_cast<std::size_t>(r.length));
  return true;
}

// The last short real form of this thread that FORM.DOUBLE printed, kept by its text (a form
// cell that is a hunk may be released, and its block hold another text later): the text as a
// hunk holds it (its length byte, the characters, zeros to the end of the last word) and the form
// it reads as. A form is remembered once it was read without error, and its reading depends on
// the text alone, so FORM.DOUBLE can print through it at once: nothing of FORMAT.DOUBLE can
// raise for it. Forms with "1." (hexadecimal) are never short forms.
struct KnownReal {
  static constexpr std::size_t k_words = 8;
  std::uint32_t words[k_words] = {};  // up to 30 characters
  ShortForm form;
};
constinit thread_local KnownReal t_known_real{};

void remember_real(const FormRef& form, const ShortForm& f) {
  if (!form.has_cell || !is_hunk(form.cell) || form.text.size() > 30 ||
      form.text.find("1.") != std::string_view::npos)
    return;
  KnownReal known;
  unsigned char bytes[sizeof known.words] = {};
  bytes[0] = static_cast<unsigned char>(form.text.size());
  std::memcpy(bytes + 1, form.text.data(), form.text.size());
  std::memcpy(known.words, bytes, sizeof bytes);
  known.form = f;
  t_known_real = known;
}

// The short form of `form` when it is the one remembered, else nullptr.
const ShortForm* known_real(Cell form) {
  const KnownReal& known = t_known_real;
  if (!is_hunk(form) || known.form.kind == ShortForm::none || !forms::g_short_paths) return nullptr;
  const std::uint8_t* hunk = hunk_address(form);
  if (hunk[0] != (known.words[0] & 0xFF)) return nullptr;  // another length, or a big hunk
  const std::size_t words = (static_cast<std::size_t>(hunk[0]) + 4) / 4;  // the size, in words
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t w;
    std::memcpy(&w, hunk + 4 * i, 4);
    if (w != known.words[i]) return nullptr;
  }
  return &known.form;
}

// VARNO_RUN$FORMAT.DOUBLE after its Frame; `out` starts empty. With `remember`, a short form is
// remembered for FORM.DOUBLE (known_real).
void format_double_text(FormText& out, double x, const FormRef& form, bool remember = false) {
  const forms::RealFormSummary s = forms::read_real_form(form);
  if (const ShortForm f = short_form(form.text, s); f.kind != ShortForm::none) {
    if (remember) remember_real(form, f);
    if (short_real(out, x, f)) return;
  }
  if (!std::isfinite(x)) {
    // No digits to show: asterisks as wide as the text of a one-digit value.
    FormText one;
    format_double_text(one, std::signbit(x) ? -1.0 : 1.0, form);
    out.append(one.size(), '*');
    return;
  }
  RealFormat(out, x, form, s).run();
}

}  // namespace

namespace forms {

void fraction_text(FormText& out, const FormRef& fraction_form, std::string_view digits,
                   std::int32_t places, bool negative, const FieldShape* fields, int field_count) {
  static const Procedure k_proc{"VARNO_RUN$FORMAT.FRACTION", 4};
  Frame frame(k_proc);
  // r, the fraction value still to print, is a tail of `digits`; it is zero once its start has
  // passed the last nonzero digit.
  const std::size_t last_nonzero = digits.find_last_not_of('0');
  const bool value_zero = last_nonzero == std::string_view::npos;
  std::size_t r_start = 0;
  auto r_zero = [&] { return value_zero || r_start > last_nonzero; };

  std::int32_t k = places;
  const auto length = static_cast<std::int32_t>(fraction_form.text.size());
  std::int32_t position = 1;
  int field = 0;
  while (fields != nullptr ? field < field_count : position <= length) {
    FieldShape f;
    if (fields != nullptr) {
      f = fields[field++];
    } else {
      const FormField read = parse_field(fraction_form, position);
      position = read.next;
      f = {read.letter, read.count};
    }
    const std::uint8_t c = f.letter;
    std::int32_t n = f.count;
    if (c == 'D' || c == 'T' || c == 'Z' || c == 'N') {
      if (n < 0) {
        if (n != -1)
          raise_form(as_fault(runtime_message(RuntimeRow::variable_fraction_field)), fraction_form,
                     33);
        n = k;
      }
      n = std::min(n, k);
      // The next n digits: q = r div 10^(k - n), r = r mod 10^(k - n).
      const std::size_t keep = static_cast<std::size_t>(k - n);
      const std::size_t r_length = digits.size() - r_start;
      std::string_view q;
      if (r_length > keep) {
        q = digits.substr(r_start, r_length - keep);
        r_start += r_length - keep;
      }
      const std::size_t leading = std::min(q.find_first_not_of('0'), q.size());
      q.remove_prefix(leading);
      const auto width = static_cast<std::size_t>(std::max(n, 1));
      const std::size_t piece = out.size();
      if (q.size() > width || (negative && !q.empty())) {
        out.append(width, '*');
      } else {
        out.append(width - q.size(), '0');
        out.append(q);
      }
      if (c != 'Z' && r_zero()) {
        // Trailing zeros: blanks for D and T, dropped for N; the first digit of a zero value
        // stays.
        const std::size_t lowest = (k == places && value_zero) ? 2 : 1;
        for (std::size_t j = width; j >= lowest; --j) {
          if (out[piece + j - 1] != '0') break;
          if (c == 'N')
            out.truncate(piece + j - 1);
          else
            out[piece + j - 1] = ' ';
        }
      }
      k -= n;
    } else if (c == '_' || c == ',') {
      for (std::int32_t i = 0; i < n; ++i) out.push(r_zero() ? ' ' : static_cast<char>(c));
    } else {
      for (std::int32_t i = 0; i < n; ++i) out.push(static_cast<char>(c));
    }
  }
}

}  // namespace forms

Cell format_fraction(std::int64_t fraction, std::int16_t places, Cell fraction_form) {
  char buffer[3];
  char digits[20];
  const bool negative = fraction < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(fraction) : static_cast<std::uint64_t>(fraction);
  const int count = forms::decimal_digits(magnitude, digits);
  FormText out;
  forms::fraction_text(out, FormRef::of(fraction_form, buffer),
                       std::string_view(digits, static_cast<std::size_t>(count)), places, negative);
  return out.to_cell();
}

namespace {

const Procedure k_format_double{"VARNO_RUN$FORMAT.DOUBLE", 3};
const Procedure k_form_double{"VARNO_RUN$FORM.DOUBLE", 3};

Cell format_double_cell(double x, Cell form, bool remember) {
  Frame frame(k_format_double);
  char buffer[3];
  FormText out;
  format_double_text(out, x, FormRef::of(form, buffer), remember);
  return out.to_cell();
}

// FORM.DOUBLE's way through the form's reading and the formatter, out of line so that the short
// path before it saves nothing it does not use.
[[gnu::noinline]] Cell form_double_general(double x, Cell form) {
  Frame frame(k_form_double);
  if (cell_length(form) == 0) {
    static const Cell k_fixed = constant_cell("MD#.ZN4");
    static const Cell k_scientific = constant_cell("MZ.Z5eMD#");
    constexpr double k_low = std::bit_cast<double>(std::uint64_t{0x3F1797CC39FFD60F});  // 9e-05
    constexpr double k_high =
        std::bit_cast<double>(std::uint64_t{0x40F869FFFFF583A6});  // 99999.99999000001
    const double ax = std::fabs(x);
    const bool fixed = (ax > k_low && ax <= k_high) || x == 0 || std::isnan(x);
    return format_double_cell(x, fixed ? k_fixed : k_scientific, false);
  }
  char buffer[3];
  if (cell_view(form, buffer).find("1.") != std::string_view::npos)
    return form_ieee_hexadecimal(x, form);
  return format_double_cell(x, form, true);
}

}  // namespace

Cell format_double(double x, Cell form) {
  return format_double_cell(x, form, false);
}

// Through a form it remembers, FORM.DOUBLE prints the text in one pass and writes it in place in
// the result's hunk, inside both frames as the formatter would be (a trap of the floating point
// unit, where a program unmasks one, names the same procedure).
Cell form_double(double x, Cell form) {
  if (const ShortForm* f = known_real(form)) {
    Frame outer(k_form_double);
    Frame inner(k_format_double);
    ShortReal r;
    if (short_parts(x, *f, r)) {
      if (r.length <= 3) {
        char text[3];
        short_text(text, *f, r);
        return immediate_cell(std::string_view(text, static_cast<std::size_t>(r.length)));
      }
      Cell cell;
      short_text(forms::result_text(r.length, cell, nullptr), *f, r);
      return cell;
    }
  }
  return form_double_general(x, form);
}

}  // namespace varno_run
