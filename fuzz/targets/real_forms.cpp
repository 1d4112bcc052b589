// VARNO_RUN$FORM.DOUBLE: any double (its 64 bits taken from the input) through any form,
// decimal, scientific or hexadecimal, and VARNO_RUN$FORMAT.DOUBLE on the same pair when the form
// is not hexadecimal.
//
// Input: one byte choosing the form, eight bytes of the double's bits, then the form text when
// the choice does not name a reference form. Checks: the call returns a text or raises with a
// report; the two entry points agree on decimal forms (outcome and text). Reference: through
// "D#.Z5" and "MD#.Z5" a finite x prints the integer nearest to |x| * 10^5 (the product rounded to
// a double first, ties to even), split at its fifth digit, as "%llu.%05llu"; from 2^63 on, the
// exact decimal expansion of |x| as "%.5f" prints it; "MD#.Z5" puts '-' before a negative x, and
// "D#.Z5", which has no place for it, prints asterisks of that width instead (unless the digits are
// all 0). A denormal prints as zero, without a sign.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "runtime/forms/forms.h"

using namespace varno;

namespace {

std::string reference(double x, bool minus) {
  if (std::fpclassify(x) == FP_SUBNORMAL) return "0.00000";
  const double v = std::fabs(x) * 100000.0;
  char text[400];
  if (v < 9223372036854775808.0) {
    const auto u = static_cast<unsigned long long>(std::nearbyint(v));
    std::snprintf(text, sizeof text, "%llu.%05llu", u / 100000, u % 100000);
  } else {
    std::snprintf(text, sizeof text, "%.5f", std::fabs(x));
  }
  const std::string digits = text;
  if (x < 0 && !minus && digits.find_first_not_of("0.") != std::string::npos)
    return std::string(digits.size(), '*');
  return (minus && x < 0 ? "-" : "") + digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const std::uint64_t bits = in.u64();
  double x;
  std::memcpy(&x, &bits, 8);
  const std::string form = choice < 32 ? "D#.Z5" : choice < 64 ? "MD#.Z5" : std::string(in.rest());

  std::string by_form, by_format;
  fuzz::Result r = fuzz::call([&] {
    OwnedCell f = fuzz::text_cell(form);
    OwnedCell result = OwnedCell::adopt(varno_run::form_double(x, f));
    by_form = cell_string(result);
  });
  if (choice < 64 && std::isfinite(x)) {
    const std::string expected = reference(x, choice >= 32);
    if (r.ended || by_form != expected)
      fuzz::fail(form + " gave " + (r.ended ? r.message : fuzz::shown(by_form)) + ", expected " +
                 expected);
  }
  if (form.empty() || form.find("1.") != std::string::npos) return 0;
  fuzz::Result s = fuzz::call([&] {
    OwnedCell f = fuzz::text_cell(form);
    OwnedCell result = OwnedCell::adopt(varno_run::format_double(x, f));
    by_format = cell_string(result);
  });
  if (r.ended != s.ended ||
      (r.ended ? r.message != s.message || r.line != s.line : by_form != by_format))
    fuzz::fail(
        "FORM.DOUBLE and FORMAT.DOUBLE differ: " + (r.ended ? r.message : fuzz::shown(by_form)) +
        " against " + (s.ended ? s.message : fuzz::shown(by_format)));
  return 0;
}
