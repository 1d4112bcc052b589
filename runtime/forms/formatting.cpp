// The never-raising forms (formatting.h): the language's procedures under a handler procedure of
// their own, whose handler turns a refusal into a status.
#include "runtime/forms/formatting.h"

#include <cstring>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/forms/forms.h"

namespace varno {
namespace {

// The handler procedure that stands between a program's call and the forms: a refused form is
// an ordinary exception that ends here, in its handler.
constexpr std::int32_t k_line_form_text_handler = 1;
const Procedure k_form_text{"VARNO_RUN$FORM.TEXT", 3, CleanUp::handler, k_line_form_text_handler};

// Runs `through` on a cell holding the form, under k_form_text. Both cells are adopted, so they
// are released when the body is left, after the result's characters have been copied into `text`.
template <class Form>
std::string formed(std::string_view form, FormStatus& status, Form&& through) {
  std::string text;
  // Set before the run and changed only by the body's last step: a refusal at any point leaves
  // bad_form and an empty text, so the handler has nothing to do.
  status = FormStatus::bad_form;
  run_handler(
      k_form_text,
      [&] {
        const OwnedCell form_cell = OwnedCell::adopt(new_cell(form));
        const OwnedCell result = OwnedCell::adopt(through(form_cell.get()));
        text = cell_string(result.get());
        status = FormStatus::ok;
      },
      [] {});
  return text;
}

// Copies all or nothing, and adds no terminating NUL: "3.142" fits a buffer of exactly 5, while a
// buffer of 4 stays untouched and gets length 5 with too_small.
FormResult into(const std::string& text, FormStatus status, std::span<char> buffer) {
  if (status != FormStatus::ok) return {0, status};
  if (text.size() > buffer.size()) return {text.size(), FormStatus::too_small};
  std::memcpy(buffer.data(), text.data(), text.size());
  return {text.size(), FormStatus::ok};
}

}  // namespace

std::string form_real_text(double x, std::string_view form, FormStatus* status) {
  FormStatus s;
  std::string text = formed(form, s, [x](Cell f) { return varno_run::form_double(x, f); });
  if (status != nullptr) *status = s;
  return text;
}

// A negative x through a form without 'M' or 'S' is read as unsigned 64 bits, so -1 prints as 2^64
// - 1.
std::string form_integer_text(std::int64_t x, std::string_view form, FormStatus* status) {
  FormStatus s;
  std::string text = formed(form, s, [x](Cell f) { return varno_run::form_cell(x, f); });
  if (status != nullptr) *status = s;
  return text;
}

SiPrefix si_prefix(int exponent, bool utf8) noexcept {
  static constexpr std::string_view k_utf8[] = {"a", "f", "p", "n", "\u00b5", "m", "",
                                                "k", "M", "G", "T", "P",      "E"};
  static constexpr std::string_view k_ascii[] = {"a", "f", "p", "n", "u", "m", "",
                                                 "k", "M", "G", "T", "P", "E"};
  constexpr int k_lowest_group = -6;  // atto
  constexpr int k_highest_group = 6;  // exa
  // Division truncates toward zero, so negative exponents are rounded away from it to get the
  // floor: -3 gives -1, -4 gives -2.
  const int group = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
  // Here integer_digits is not a usable digit count: -19 gives -18.
  if (group < k_lowest_group) return {"", 0, exponent + 1};
  const int clamped = group > k_highest_group ? k_highest_group : group;
  const std::string_view prefix = (utf8 ? k_utf8 : k_ascii)[clamped - k_lowest_group];
  // Exponent 4 gives "k", 3 and 2 digits; 21 is clamped to "E", 18 and 4 digits.
  return {prefix, 3 * clamped, exponent - 3 * clamped + 1};
}

// The whole text is formed before the buffer's size matters, so a retry formats again.
FormResult form_real(double x, std::string_view form, std::span<char> buffer) noexcept {
  FormStatus status;
  const std::string text = form_real_text(x, form, &status);
  return into(text, status, buffer);
}

FormResult form_integer(std::int64_t x, std::string_view form, std::span<char> buffer) noexcept {
  FormStatus status;
  const std::string text = form_integer_text(x, form, &status);
  return into(text, status, buffer);
}

}  // namespace varno
