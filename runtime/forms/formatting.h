// Forms for programs that call the runtime from plain C++: a value and a form in, the text in a
// caller's buffer or in a std::string out. They never raise: a form the language refuses comes
// back as a status, the process goes on. The text is exactly what the language's procedures give
// (varno_run::form_double and varno_run::form_cell, forms.h, whose comment has the grammar).
//
//   char buffer[32];
//   const varno::FormResult r = varno::form_real(3.14159, "MD#.Z3", buffer);  // "3.142", 5
//   std::string text = varno::form_real_text(-2.5, "MD#.Z2");                // "-2.50"
//
// They need the runtime started (start_runtime, runtime/process/process.h), since the forms read
// the character tables that the start fills. A processor fault or an exhausted store inside the
// formatting ends the process with its report, as anywhere in the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varno {

enum class FormStatus : std::uint8_t {
  ok,         // the text is in the buffer (or the string)
  too_small,  // the buffer holds less than the text: `length` is the size it needs, no text
  bad_form,   // the language refuses the form: `length` is 0
};

struct FormResult {
  std::size_t length = 0;
  FormStatus status = FormStatus::bad_form;
};

// x through a real form ("MD#.Z3", "MZ.Z5eMD#", "1.H13p#", "" for the default).
FormResult form_real(double x, std::string_view form, std::span<char> buffer) noexcept;
// x (a signed 64-bit value) through an integer form ("MD#", "Z8H", "M3D,3D,3D").
FormResult form_integer(std::int64_t x, std::string_view form, std::span<char> buffer) noexcept;

// The same into a std::string; "" when the form is refused (and *status says why, when given).
std::string form_real_text(double x, std::string_view form, FormStatus* status = nullptr);
std::string form_integer_text(std::int64_t x, std::string_view form, FormStatus* status = nullptr);

// The SI prefix of a number whose first significant digit stands for 10^exponent: the prefix of
// 10^(3 floor(exponent / 3)), from a (10^-18) to E (10^18), and the digits that stand before the
// point, 1 to 3 (more for an exponent above E's, which keeps the E). Micro is "µ" in UTF-8, "u" in
// ASCII. An exponent below a's has no prefix: `prefix` is empty and `power` is 0.
struct SiPrefix {
  std::string_view prefix;
  int power = 0;           // the prefix's power of ten
  int integer_digits = 1;  // exponent - power + 1
};
SiPrefix si_prefix(int exponent, bool utf8) noexcept;

}  // namespace varno
