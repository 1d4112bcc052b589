// VARNO_RUN$FORM.IEEE.HEXADECIMAL: any double through any hexadecimal real form.
//
// Input: eight bytes of the double's bits, one byte choosing the form, then the form text.
// Round trip: through "M1.H13pMH#" (sign, 13 fraction digits, the exponent with its sign and as
// many digits as it needs) a finite nonzero double prints a text that the real reader, given the
// same text with '#' before the "1.", reads back to the very same bits; denormals included, which
// print normalised.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "runtime/forms/forms.h"
#include "runtime/numbers/reals.h"

using namespace varno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint64_t bits = in.u64();
  double x;
  std::memcpy(&x, &bits, 8);
  const bool round_trip = in.byte() < 64;
  const std::string form = round_trip ? "M1.H13pMH#" : std::string(in.rest());

  std::string text;
  fuzz::Result r = fuzz::call([&] {
    OwnedCell f = fuzz::text_cell(form);
    OwnedCell result = OwnedCell::adopt(varno_run::form_ieee_hexadecimal(x, f));
    text = cell_string(result);
  });
  if (!round_trip || x == 0 || !std::isfinite(x)) return 0;
  if (r.ended) fuzz::fail("the round-trip form raised \"" + r.message + "\"");
  const std::size_t mantissa = text.find("1.");
  if (mantissa == std::string::npos) fuzz::fail("no mantissa in " + fuzz::shown(text));
  const std::string constant = text.substr(0, mantissa) + "#" + text.substr(mantissa);
  double back = 0;
  fuzz::Result b = fuzz::call([&] {
    OwnedCell c = fuzz::text_cell(constant);
    back = varno::real_varno_double(c, 0);
  });
  std::uint64_t back_bits;
  std::memcpy(&back_bits, &back, 8);
  if (b.ended || back_bits != bits)
    fuzz::fail(fuzz::shown(constant) + " reads back as " +
               (b.ended ? "\"" + b.message + "\"" : std::to_string(back_bits)) + ", not " +
               std::to_string(bits));
  return 0;
}
