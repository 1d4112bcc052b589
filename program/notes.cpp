#include "program/notes.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "program/notes_testing.h"
#include "runtime/forms/forms.h"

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

// The default form's fixed range: 9e-05 < abs(x) <= 99999.99999000001.
bool in_default_fixed_range(double x) {
  const double a = std::fabs(x);
  return x == 0.0 || (a > 9e-05 && a <= 99999.99999000001);
}

// A finite number for a note. Inside the default form's fixed range the default form gives it
// ("4.0", "-338.62754"); outside, a scientific form with one integer digit and seven fraction
// digits whose trailing zeros drop ("1.5915494E-15", "1.0E20"), with the sign put before it. The
// scientific forms give most values below 1 a mantissa below 1 ("0.1591549E-14"); those take one
// integer place more. Subnormal doubles, which scientific forms do not take, are given by their
// bound.
std::string number(double x) {
  if (in_default_fixed_range(x)) return formatted(x, "");
  const std::string sign = x < 0 ? "-" : "";
  if (varno_run::is_denormal_ieee(&x) != 0)
    return sign + "(a subnormal double, below " + number(std::numeric_limits<double>::min()) + ")";
  const double magnitude = std::fabs(x);
  std::string text = without_leading_blanks(formatted(magnitude, "D.N7EMD#"));
  if (text.compare(0, 2, "0.") == 0)
    text = without_leading_blanks(formatted(magnitude, "DD.N7EMD#"));
  return sign + text;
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

void note_results(double r, double c, double f) {
  const double values[3] = {r, c, f};
  static const char names[3] = {'R', 'C', 'F'};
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
  }
}

}  // namespace zeltra_notes
