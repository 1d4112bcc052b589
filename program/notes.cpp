#include "program/notes.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "program/notes_testing.h"
#include "runtime/arguments/arguments.h"
#include "runtime/forms/formatting.h"
#include "runtime/forms/forms.h"

using namespace varno;

namespace zeltra_notes {
namespace {

// The form of the result line.
constexpr std::string_view k_line_form = "d#.d5";

NoteWriter g_writer = nullptr;

// One note, on standard error; a failed write is of no consequence.
void note(const std::string& text) {
  const std::string line = "zeltra: note: " + text + "\n";
  if (g_writer != nullptr) {
    g_writer(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// x through a form of the runtime, as text.
std::string formatted(double x, std::string_view form) {
  OwnedCell text = OwnedCell::adopt(varno_run::form_double(x, constant_cell(form)));
  return cell_string(text);
}

std::string without_leading_blanks(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

std::string without_trailing_blanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The default form's fixed range: 9e-05 < abs(x) <= 99999.99999000001.
bool in_default_fixed_range(double x) {
  const double a = std::fabs(x);
  return x == 0.0 || (a > 9e-05 && a <= 99999.99999000001);
}

// A positive normal double in a scientific form with one integer digit and seven fraction digits
// whose trailing zeros drop ("1.5915494E-15", "1.0E20"). The scientific forms give most values
// below 1 a mantissa below 1 ("0.1591549E-14"); those take one integer place more.
std::string scientific(double magnitude) {
  std::string text = without_leading_blanks(formatted(magnitude, "D.N7EMD#"));
  if (text.compare(0, 2, "0.") == 0)
    text = without_leading_blanks(formatted(magnitude, "DD.N7EMD#"));
  return text;
}

// A finite number for a note. Inside the default form's fixed range the default form gives it
// ("4.0", "-338.62754"); outside, the scientific form above, with the sign put before it.
// Subnormal doubles, which scientific forms do not take, are given by their bound.
std::string number(double x) {
  if (in_default_fixed_range(x)) return formatted(x, "");
  const std::string sign = x < 0 ? "-" : "";
  if (varno_run::is_denormal_ieee(&x) != 0)
    return sign + "(a subnormal double, below " + number(std::numeric_limits<double>::min()) + ")";
  return sign + scientific(std::fabs(x));
}

// The significant digits of a decimal text ("0.00002", "1.5915494E-5", " 10.0E-4") without the
// zeros before and after them, and the power of ten of the first one: {"15915494", -5}. A text
// without a nonzero digit gives {"", 0}.
struct Digits {
  std::string digits;
  int exponent = 0;
  bool operator==(const Digits&) const = default;
};

Digits digits_of(std::string_view text) {
  const std::size_t e = text.find_first_of("Ee");
  int exponent = e == std::string_view::npos ? 0 : std::stoi(std::string(text.substr(e + 1)));
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  Digits d;
  int place = 0;  // the power of ten of the character, before the exponent
  int integer_places = 0;
  for (char c : mantissa.substr(0, point))
    if (c >= '0' && c <= '9') ++integer_places;
  place = integer_places - 1;
  for (char c : mantissa) {
    if (c < '0' || c > '9') continue;
    if (d.digits.empty() && c != '0') d.exponent = place + exponent;
    if (!d.digits.empty() || c != '0') d.digits.push_back(c);
    --place;
  }
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  if (d.digits.empty()) d.exponent = 0;
  return d;
}

// Digits in a unit with an SI prefix, one to three integer digits: {"15915494", -11} in "F" is
// "15.915494 pF". Outside the prefixes from femto to giga, the scientific form in the unit.
std::string prefixed(const Digits& d, std::string_view unit) {
  constexpr int k_lowest = -15;  // femto
  constexpr int k_highest = 11;  // the largest exponent that giga takes
  if (d.exponent < k_lowest || d.exponent > k_highest) {
    std::string text =
        d.digits.substr(0, 1) + "." + (d.digits.size() > 1 ? d.digits.substr(1) : "0");
    return text + "E" + std::to_string(d.exponent) + " " + std::string(unit);
  }
  const varno::SiPrefix si = varno::si_prefix(d.exponent, false);
  const auto integer_places = static_cast<std::size_t>(si.integer_digits);
  std::string digits = d.digits;
  if (digits.size() < integer_places) digits.append(integer_places - digits.size(), '0');
  const std::string fraction = digits.size() > integer_places ? digits.substr(integer_places) : "0";
  return digits.substr(0, integer_places) + "." + fraction + " " + std::string(si.prefix) +
         std::string(unit);
}

std::string in_quotes(std::string_view s) {
  std::string q(1, '"');
  q.append(s);
  q.push_back('"');
  return q;
}

bool is_hex_letter(char c) {
  return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the mantissa digits of a constant as read (its exponent aside) hold a nonzero digit:
// then a value of 0 came from the double range, not from the digits.
bool mantissa_is_nonzero(std::string_view read) {
  if (!read.empty() && (read[0] == '+' || read[0] == '-')) read.remove_prefix(1);
  if (read.size() >= 2 && read[1] == '#') {  // 2#..., 8#...
    for (char c : read.substr(2))
      if (c >= '1' && c <= '9') return true;
    return false;
  }
  const bool hexadecimal = !read.empty() && read[0] == '#';
  for (char c : read) {
    if (hexadecimal ? (c == 'P' || c == 'p') : (c == 'E' || c == 'e')) break;
    if ((c >= '1' && c <= '9') || (hexadecimal && is_hex_letter(c))) return true;
  }
  return false;
}

// Whether characters not read look like more of a nonzero number: a digit 1 to 9, or the
// hexadecimal digits of a C-style "0x" prefix.
bool rest_looks_nonzero(std::string_view rest) {
  for (char c : rest)
    if (c >= '1' && c <= '9') return true;
  if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'X'))
    for (char c : rest.substr(1))
      if (is_hex_letter(c)) return true;
  return false;
}

// Whether an argument looks like an option of the usual tools: "-" or "--" and a letter ("-h",
// "--help", "-X"), "--" alone, or "-?". Numbers ("-5", "-.5", "-#3E8") do not.
bool looks_like_an_option(std::string_view a) {
  if (a.size() < 2 || a[0] != '-') return false;
  const char c = a[1];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '?';
}

}  // namespace

void set_note_writer(NoteWriter writer) {
  g_writer = writer;
}

void note_reading(char name, Cell text, double value, std::int32_t next) {
  // The common case, a whole text read as a finite nonzero value, costs no copy.
  if (next > cell_length(text) && value != 0.0 && !std::isinf(value)) return;
  const std::string whole = cell_string(text);
  const std::size_t end = next < 1 ? 0 : std::min<std::size_t>(whole.size(), next - 1);
  const std::string_view read = std::string_view(whole).substr(0, end);
  const std::string_view rest = std::string_view(whole).substr(end);
  const std::string label = std::string(1, name) + " " + in_quotes(whole);

  if (!rest.empty())
    note(label + " was read as " +
         (std::isinf(value) ? (value < 0 ? "minus infinity" : "infinity") : number(value)) +
         " from " + in_quotes(read) + "; the characters " + in_quotes(rest) +
         " after it were not read");

  if (value == 0.0) {
    const bool underflow = mantissa_is_nonzero(read);
    if (!underflow && !rest_looks_nonzero(rest)) return;
    std::string text_of_note = label + (underflow ? " is below the smallest double and" : "") +
                               " reads as 0, and a value of 0 counts as not given";
    // "0x3E8": the prefix of hexadecimal constants here is '#'.
    const bool signed_read = !read.empty() && (read[0] == '+' || read[0] == '-');
    const std::string sign = signed_read ? std::string(1, read[0]) : std::string();
    if (read.substr(signed_read ? 1 : 0) == "0" && rest.size() > 1 &&
        (rest[0] == 'x' || rest[0] == 'X'))
      text_of_note += "; hexadecimal values are written with '#', as '" + sign + "#" +
                      std::string(rest.substr(1)) + "'";
    note(text_of_note);
  } else if (std::isinf(value)) {
    note(label + " is beyond the largest double and reads as " +
         (value < 0 ? "minus infinity" : "infinity"));
  }
}

void note_arguments(std::int32_t argc, const char* const* argv, const varno::Signature& signature) {
  const std::int32_t count = signature.count;
  std::string keywords;
  for (std::int32_t k = 1; k <= count; ++k)
    keywords += std::string(k == 1       ? ""
                            : k == count ? " and "
                                         : ", ") +
                "-" + cell_string(signature.parameters[k - 1].key);
  const auto key = [&](std::int32_t k) { return cell_string(signature.parameters[k - 1].key); };
  const auto note_taken = [&](std::string_view a, const std::string& how) {
    if (!looks_like_an_option(a)) return;
    note(in_quotes(a) + " was taken as " + how + ": zeltra's only options are the keywords " +
         keywords + ", and its help comes from running it without arguments");
  };

  // The binder's walk (every parameter of zeltra's signature is a plain value): the parameter
  // that a keyword or a lone "-" announced, the one the next positional value fills, and those
  // set; it stops where binding raises ("Argument set twice.", "Too many arguments,").
  std::int32_t pending = 0;
  std::string_view announced;  // the keyword or "-" itself (argv lives as long as the process)
  std::int32_t next = 1;
  std::vector<bool> set(count + 1, false);
  for (std::int32_t i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (pending > count) {
      // A lone "-" after the last position announces a value that no parameter takes.
      note_taken(a, "the value after " + in_quotes(announced) + ", one more than zeltra takes");
      return;
    }
    if (pending > 0) {
      note_taken(a,
                 "the value of " + key(pending) + ", the argument after " + in_quotes(announced));
      if (set[pending]) return;
      set[pending] = true;
      if (pending == next) ++next;
      pending = 0;
      continue;
    }
    if (a == "-") {
      pending = next;
      announced = a;
      continue;
    }
    if (!a.empty() && a[0] == '-') {
      OwnedCell keyword = OwnedCell::adopt(new_cell(a));
      const std::int32_t k = varno::keyword_parameter(signature, keyword);
      if (k > 0) {
        pending = k;
        announced = a;
        continue;
      }
    }
    if (next > count) {
      note_taken(a, "a value by position, one more than zeltra takes");
      return;
    }
    note_taken(a, "the value of " + key(next) + ", by position");
    if (set[next]) return;
    set[next] = true;
    ++next;
  }
}

void note_results(double r, double c, double f) {
  const double values[3] = {r, c, f};
  static const char names[3] = {'R', 'C', 'F'};
  static const char* const units[3] = {"ohm", "F", "Hz"};
  static const int unit_exponents[3] = {0, -6, 0};  // C is in microfarads
  for (int i = 0; i < 3; ++i) {
    const double x = values[i];
    const std::string name(1, names[i]);
    if (std::isnan(x)) continue;
    if (std::isinf(x)) {
      note(name + " is " + (x < 0 ? "minus " : "") + "infinite, too large for \"" +
           std::string(k_line_form) + "\", which shows asterisks");
      continue;
    }
    if (x < 0)
      note(name + " = " + number(x) + " is negative; the line shows its magnitude (\"" +
           std::string(k_line_form) + "\" has no sign place)");
    // Five fraction places show every finite magnitude from 0.00001 on, with all its integer
    // digits; only smaller ones can come out as 0.0.
    if (x != 0.0 && std::fabs(x) < 0.00001 &&
        formatted(std::fabs(x), k_line_form) == formatted(0.0, k_line_form))
      note(name + " = " + number(x) + " is too small for \"" + std::string(k_line_form) +
           "\", which shows it as 0.0");
    // Five fraction places show a magnitude below 0.001 with one or two significant digits
    // (none below 0.000005: the note above).
    if (x == 0.0 || std::fabs(x) >= 0.001) continue;
    const std::string shown = without_trailing_blanks(formatted(std::fabs(x), k_line_form));
    const Digits on_the_line = digits_of(shown);
    if (on_the_line.digits.empty() || on_the_line.exponent >= -3) continue;
    Digits exact = digits_of(scientific(std::fabs(x)));
    if (exact == on_the_line) continue;  // the line shows all of it
    exact.exponent += unit_exponents[i];
    note(name + " is shown as " + shown + ", fewer than three significant digits; with eight, " +
         name + " = " + (x < 0 ? "-" : "") + prefixed(exact, units[i]));
  }
}

}  // namespace zeltra_notes
