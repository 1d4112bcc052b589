// Real formatting: the entry with its default forms, the decimal formatter and the fraction
// digits.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/form_text.h"

namespace varno_run {
namespace {

using forms::FormRef;
using forms::FormText;

// The detail text of the last "many fractional digits" failure (a copy of the form).
Cell g_many_digits_detail = 0;

constexpr double k_two_63 = 9223372036854775808.0;

#if defined(_WIN32)
// 10^e as glibc's pow gives it, without calling the pow of MinGW-w64's C runtime, which is off by
// up to tens of units in the last place for negative exponents (10^-30 by 17): the correctly
// rounded value read from the text "1e<e>", except at the two exponents where glibc's pow lands
// one unit above it. So every target formats alike.
double ten_to_the(std::int32_t e) {
  if (e > 308) return HUGE_VAL;
  char text[8];
  auto [end, error] = std::to_chars(text, text + sizeof text, e);
  (void)error;
  std::string digits = "1e" + std::string(text, end);
  double v = 0.0;  // below the smallest subnormal: 0, as the text is out of range
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (e == 23 || e == 210) v = std::nextafter(v, HUGE_VAL);
  return v;
}
#else
double ten_to_the(std::int32_t e) {
  return std::pow(10.0, e);
}
#endif

// 10^e as the standard library's pow computes it, looked up for the exponents forms reach.
double power_of_ten(std::int32_t e) {
  constexpr std::int32_t k_low = -400, k_high = 400;
  static const std::array<double, k_high - k_low + 1> table = [] {
    std::array<double, k_high - k_low + 1> t{};
    for (std::int32_t i = k_low; i <= k_high; ++i) t[i - k_low] = ten_to_the(i);
    return t;
  }();
  if (e < k_low) return 0.0;
  if (e > k_high) return HUGE_VAL;
  return table[e - k_low];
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

// VARNO_RUN$FORMAT.DOUBLE after its Frame; `out` starts empty.
void format_double_text(FormText& out, double x, const FormRef& form) {
  const forms::RealFormSummary s = forms::read_real_form(form);
  if (!std::isfinite(x)) {
    // No digits to show: asterisks as wide as the text of a one-digit value.
    FormText one;
    format_double_text(one, std::signbit(x) ? -1.0 : 1.0, form);
    out.append(one.size(), '*');
    return;
  }
  const std::string_view text = form.text;
  const std::string_view mantissa = s.exponent ? text.substr(0, s.exponent_position - 1) : text;
  const std::uint64_t denormal = is_denormal_ieee(&x);
  const double ax = std::fabs(x);
  std::int32_t integer_places = s.integer_places;
  std::int32_t fraction_places = s.fraction_places;
  std::int32_t ex = 1;
  double v = 0.0;

  // The scaled value's digits: `whole` (the integer part) and `fraction` (the digits below the
  // point) once split.
  FormText digits;
  std::string_view whole, fraction;
  bool split = false;

  auto scaled = [&](std::int32_t e) {  // abs(x) * 10^e; the power split when it would overflow
    return e > 308 ? ax * power_of_ten(e - 30) * power_of_ten(30) : ax * power_of_ten(e);
  };

  if (!s.exponent) {
    if (denormal != 0) {
      digits.push('0');
    } else {
      if (x < 0 && s.minus_places != 0 && integer_places != 0) --integer_places;
      v = ax == 0 ? 0.0 : ax * power_of_ten(fraction_places);
      if (v < k_two_63) {
        integer_digits(v, digits);
      } else {
        // Beyond 63 bits: the exact decimal expansion of abs(x), rounded to the fraction places.
        char* begin = digits.reserve_more(static_cast<std::size_t>(fraction_places) + 330);
        auto result = std::to_chars(begin, begin + fraction_places + 330, ax,
                                    std::chars_format::fixed, fraction_places);
        digits.commit(static_cast<std::size_t>(result.ptr - begin));
        const std::string_view all = digits.view();
        const std::size_t point = all.find('.');
        whole = all.substr(0, point);
        fraction = point == std::string_view::npos ? std::string_view() : all.substr(point + 1);
        split = true;
      }
    }
  } else {
    if (denormal != 0 && (denormal & 0xFFFF) == 0) raise_exception(11, 0, 145);
    if (x != 0) ex = static_cast<std::int16_t>(std::trunc(std::log10(ax))) + 1;
    if (s.minus_places != 0 && integer_places != 0) --integer_places;
    const std::int32_t sum = integer_places + fraction_places;
    if (fraction_places < 0) {
      if (denormal != 0) raise_exception(runtime_message(36), 0, 159);
      v = scaled(19 - ex);
      integer_digits(v, digits);
      if (v != 0)
        while (digits.size() > 1 && digits.back() == '0') digits.truncate(digits.size() - 1);
      fraction_places = static_cast<std::int32_t>(digits.size()) - integer_places;
    } else {
      if (sum <= 19) {
        if (denormal != 0) raise_exception(runtime_message(36), 0, 181);
        v = ex > -300 ? scaled(sum - ex) : ax * power_of_ten(sum - (ex + 30)) * power_of_ten(30);
      } else if (integer_places != 0) {
        if (denormal != 0) raise_exception(runtime_message(36), 0, 193);
        v = scaled(19 - ex);
        fraction_places = 19 - integer_places;
      } else {
        Cell old = g_many_digits_detail;
        g_many_digits_detail = new_cell(text);
        release_cell(old);
        raise_exception(runtime_message(37), g_many_digits_detail, 201);
      }
      if (s.truncate) v = std::trunc(v);
      integer_digits(v, digits);
    }
  }

  // Integer part and fraction digits: u div 10^B and u mod 10^B, on the digits.
  FormText widened;  // the integer digits followed by zeros, for negative fraction places
  if (!split) {
    const std::string_view u = digits.view();
    if (fraction_places >= 0) {
      if (u.size() > static_cast<std::size_t>(fraction_places)) {
        whole = u.substr(0, u.size() - static_cast<std::size_t>(fraction_places));
        fraction = u.substr(whole.size());
      } else {
        whole = "0";
        fraction = u;
      }
    } else {
      widened.append(u);
      if (u != "0") widened.append(static_cast<std::size_t>(-fraction_places), '0');
      whole = widened.view();
    }
  }
  const bool signs = s.minus_places != 0 || s.sign_places != 0;
  std::string_view fraction_digits = fraction;
  FormText all_digits;  // without integer places the fraction value is all of u

  if (integer_places != 0) {
    const std::string_view integer_form = s.point != 0 ? text.substr(0, s.point - 1) : mantissa;
    forms::IntegerValue value = integer_value(whole);
    if (denormal == 0 && x < 0 && signs) value.negative = true;
    if (value.negative && whole == "0")
      out.append("-0");
    else
      forms::form_cell_text(out, FormRef::of(integer_form), value);
  } else {
    if (s.point == 1 || s.point == 2) forms::raise_form(runtime_message(39), form, 266);
    FormText lead_form;
    lead_form.append(s.point != 0 ? text.substr(0, s.point - 1) : mantissa);
    lead_form.push('D');
    forms::form_cell_text(out, FormRef::of(lead_form.view()), forms::IntegerValue{});
    if (!out.empty()) out.truncate(out.size() - 1);
    if (whole != "0") all_digits.append(whole);
    all_digits.append(fraction);
    fraction_digits = all_digits.view();
    if (denormal != 0) raise_exception(runtime_message(40), 0, 276);
    if (x < 0 && signs) out.push('-');
    if (x >= 0 && s.sign_places != 0) out.push('+');
  }

  if (s.point != 0) {
    const std::size_t end =
        s.exponent ? static_cast<std::size_t>(s.exponent_position - 1) : text.size();
    const std::string_view fraction_form = text.substr(s.point, end - s.point);
    FormText piece;
    const bool known = s.fraction_field_count >= 0;
    forms::fraction_text(piece, FormRef::of(fraction_form), fraction_digits, fraction_places, false,
                         known ? s.fraction_fields : nullptr, known ? s.fraction_field_count : 0);
    if (!out.empty() && out[0] == '*') {
      out.append(piece.size() + 1, '*');
    } else {
      out.push('.');
      out.append(piece.view());
    }
  }

  if (s.exponent) {
    const std::string_view exponent_form =
        text.substr(static_cast<std::size_t>(s.exponent_position));
    FormText et;
    if (v != 0) {
      if (ex >= integer_places || starts_with_sign_place(exponent_form))
        forms::form_parcel_text(et, FormRef::of(exponent_form), ex - integer_places);
      else
        et.append(static_cast<std::size_t>(count_decimal_digits(integer_places - ex)), '*');
    } else {
      forms::form_parcel_text(et, FormRef::of(exponent_form), 0);
    }
    if (!et.empty() && et[0] == '*') {
      const std::size_t width = out.size() + 1 + et.size();
      out.clear();
      out.append(width, '*');
    } else if (!out.empty() && out[0] == '*') {
      out.append(et.size() + 1, '*');
    } else {
      out.push(text[static_cast<std::size_t>(s.exponent_position - 1)]);
      out.append(et.view());
    }
  }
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
        if (n != -1) raise_form(as_fault(runtime_message(92)), fraction_form, 33);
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

Cell format_double(double x, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORMAT.DOUBLE", 3};
  Frame frame(k_proc);
  char buffer[3];
  FormText out;
  format_double_text(out, x, FormRef::of(form, buffer));
  return out.to_cell();
}

Cell form_double(double x, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORM.DOUBLE", 3};
  Frame frame(k_proc);
  if (cell_length(form) == 0) {
    static const Cell k_fixed = constant_cell("MD#.ZN4");
    static const Cell k_scientific = constant_cell("MZ.Z5eMD#");
    constexpr double k_low = std::bit_cast<double>(std::uint64_t{0x3F1797CC39FFD60F});  // 9e-05
    constexpr double k_high =
        std::bit_cast<double>(std::uint64_t{0x40F869FFFFF583A6});  // 99999.99999000001
    const double ax = std::fabs(x);
    const bool fixed = (ax > k_low && ax <= k_high) || x == 0 || std::isnan(x);
    return format_double(x, fixed ? k_fixed : k_scientific);
  }
  char buffer[3];
  if (cell_view(form, buffer).find("1.") != std::string_view::npos)
    return form_ieee_hexadecimal(x, form);
  return format_double(x, form);
}

}  // namespace varno_run
