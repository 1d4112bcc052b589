// VARNO_RUN$FORM.DOUBLE: any double (its 64 bits taken from the input) through any form,
// decimal, scientific or hexadecimal, and VARNO_RUN$FORMAT.DOUBLE on the same pair when the form
// is not hexadecimal.
//
// Input: eight bytes of the double's bits, then the form. Checks: the call returns a text or
// raises with a report; the two entry points agree on forms without "1." (outcome and text); the
// result of a returned call is never longer than the string limit (new_cell refuses more).
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "runtime/forms/forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint64_t bits = in.u64();
  double x;
  std::memcpy(&x, &bits, 8);
  const std::string form(in.rest());

  std::string by_form, by_format;
  fuzz::Result r = fuzz::call([&] {
    OwnedCell f = fuzz::text_cell(form);
    OwnedCell result = OwnedCell::adopt(varno_run::form_double(x, f));
    by_form = cell_string(result);
  });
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
