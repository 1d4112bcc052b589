// VARNO_RUN$FORM.STRING: any string through any string form.
//
// Input: the string, a 0 byte, then the form. Checks: the call returns a text or raises with a
// report; the empty form and "C#" give the string itself.
#include <string>

#include "fuzz/harness.h"
#include "runtime/forms/forms.h"

using namespace varno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string s(in.until_zero());
  const std::string form(in.rest());
  std::string text;
  fuzz::Result r = fuzz::call([&] {
    OwnedCell source = fuzz::text_cell(s);
    OwnedCell f = fuzz::text_cell(form);
    OwnedCell result = OwnedCell::adopt(varno_run::form_string(source, f));
    text = cell_string(result);
  });
  if ((form.empty() || form == "C#") && (r.ended || text != s))
    fuzz::fail("the form " + fuzz::shown(form) +
               " changed the string: " + (r.ended ? r.message : fuzz::shown(text)));
  return 0;
}
