// VARNO_RUN$FORM.BYTE, .PARCEL, .WORD and .CELL: any value through any form.
//
// Input: one byte choosing the width and the form, eight bytes of value, then the form text (when
// the choice does not name one of the reference forms). Differential: "MD#", "D#" and "H#" print
// what snprintf prints with "%lld", "%llu" and "%llX" of the value as the entry point reads it (a
// signed form sign-extends the 32-bit argument; an unsigned one keeps the width's low bits).
#include <cstdio>
#include <string>

#include "fuzz/harness.h"
#include "runtime/forms/forms.h"

using namespace varno;

namespace {

const char* const k_reference_forms[] = {"MD#", "D#", "H#"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const std::uint64_t bits = in.u64();
  const int width = choice & 3;  // BYTE, PARCEL, WORD, CELL
  const int reference = (choice >> 2) & 3;
  const std::string form = reference < 3 ? k_reference_forms[reference] : std::string(in.rest());

  std::string text;
  fuzz::Result r = fuzz::call([&] {
    OwnedCell f = fuzz::text_cell(form);
    const auto value32 = static_cast<std::int32_t>(bits);
    OwnedCell result =
        OwnedCell::adopt(width == 0   ? varno_run::form_byte(value32, f)
                         : width == 1 ? varno_run::form_parcel(value32, f)
                         : width == 2 ? varno_run::form_word(value32, f)
                                      : varno_run::form_cell(static_cast<std::int64_t>(bits), f));
    text = cell_string(result);
  });
  if (reference == 3) return 0;
  if (r.ended) fuzz::fail("the form " + form + " raised \"" + r.message + "\"");

  // The value as the entry point reads it.
  const std::int64_t signed_value =
      width == 3 ? static_cast<std::int64_t>(bits) : static_cast<std::int32_t>(bits);
  const std::uint64_t mask = width == 0   ? 0xFFu
                             : width == 1 ? 0xFFFFu
                             : width == 2 ? 0xFFFFFFFFu
                                          : ~std::uint64_t{0};
  const std::uint64_t unsigned_value = static_cast<std::uint64_t>(signed_value) & mask;
  char expected[32];
  if (reference == 0)
    std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(signed_value));
  else if (reference == 1)
    std::snprintf(expected, sizeof expected, "%llu",
                  static_cast<unsigned long long>(unsigned_value));
  else
    std::snprintf(expected, sizeof expected, "%llX",
                  static_cast<unsigned long long>(unsigned_value));
  if (text != expected)
    fuzz::fail("width " + std::to_string(width) + " form " + form + " gave " + fuzz::shown(text) +
               ", snprintf " + expected);
  return 0;
}
