// The integer readers of both families, every radix and width, at positions 0 and 1 (and,
// now and then, further in), and the two signed readers.
//
// Input: one byte choosing the family member, one byte choosing the position, then the text.
// Differential checks between the families, which are member by member the same procedure:
//   - the BYTE readers of VARNO$ and VARNO_RUN$ agree exactly: value, position handed back, or the
//     same message, subject and line;
//   - when a VARNO_RUN$ WORD reader succeeds, its VARNO$ CELL counterpart succeeds at the same
//     position with the same low 32 bits.
// Reference: a text of decimal digits only, read whole by the general readers, gives the value
// strtoull gives, or raises exactly when that value does not fit the width.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "fuzz/harness.h"
#include "runtime/numbers/integers.h"

using namespace varno;

namespace {

struct Read {
  fuzz::Result result;
  std::uint64_t value = 0;
  std::int32_t position = 0;
};

template <class Reader>
Read read(Reader reader, const std::string& text, std::int32_t position) {
  Read out;
  out.position = position;
  out.result = fuzz::call([&] {
    OwnedCell cell = fuzz::text_cell(text);
    out.value = reader(cell, out.position);
  });
  if (out.result.ended && out.position != position)
    fuzz::fail("a reader that raised moved the caller's position");
  return out;
}

using VarnoByte = std::uint8_t (*)(Cell, std::int32_t&);
using VarnoCell = std::uint64_t (*)(Cell, std::int32_t&);
using RunWord = std::uint32_t (*)(Cell, std::int32_t&);

struct Family {
  const char* name;
  VarnoByte varno_byte;
  VarnoByte run_byte;
  VarnoCell varno_cell;
  RunWord run_word;
};

const Family k_families[] = {
    {"binary", varno::integer_binary_byte, varno_run::integer_binary_byte,
     varno::integer_binary_cell, varno_run::integer_binary_word},
    {"octal", varno::integer_octal_byte, varno_run::integer_octal_byte, varno::integer_octal_cell,
     varno_run::integer_octal_word},
    {"hexadecimal", varno::integer_hexadecimal_byte, varno_run::integer_hexadecimal_byte,
     varno::integer_hexadecimal_cell, varno_run::integer_hexadecimal_word},
    {"general", varno::integer_varno_byte, varno_run::integer_varno_byte, varno::integer_varno_cell,
     varno_run::integer_varno_word},
};

void same_outcome(const char* what, const Read& a, const Read& b) {
  const bool same =
      a.result.ended == b.result.ended &&
      (a.result.ended ? a.result.message == b.result.message &&
                            a.result.subject == b.result.subject && a.result.line == b.result.line
                      : a.value == b.value && a.position == b.position);
  if (!same)
    fuzz::fail(std::string(what) + ": the families differ: " +
               (a.result.ended
                    ? "raised \"" + a.result.message + "\" line " + std::to_string(a.result.line)
                    : std::to_string(a.value) + " @" + std::to_string(a.position)) +
               " against " +
               (b.result.ended
                    ? "raised \"" + b.result.message + "\" line " + std::to_string(b.result.line)
                    : std::to_string(b.value) + " @" + std::to_string(b.position)));
}

bool all_decimal_digits(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// Value of a digits-only text, or false when it exceeds `limit`.
bool decimal_value(const std::string& t, std::uint64_t limit, std::uint64_t& value) {
  errno = 0;
  value = std::strtoull(t.c_str(), nullptr, 10);
  return errno != ERANGE && value <= limit;
}

void check_reference(const char* what, const Read& r, const std::string& text,
                     std::uint64_t limit) {
  std::uint64_t expected = 0;
  const bool fits = decimal_value(text, limit, expected);
  if (fits && (r.result.ended || r.value != expected))
    fuzz::fail(std::string(what) + " misread a decimal number: " +
               (r.result.ended ? r.result.message : std::to_string(r.value)));
  if (!fits && !r.result.ended)
    fuzz::fail(std::string(what) + " took a decimal number too big for its width");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t member = in.byte();
  const std::uint8_t where = in.byte();
  const std::string text(in.rest());
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  const std::int32_t position = where < 112   ? 0
                                : where < 224 ? 1
                                              : static_cast<std::int32_t>(where % (length + 4)) - 1;

  if (member % 5 == 4) {  // the signed readers
    for (auto reader : {varno::signed_decimal, varno::signed_hexadecimal}) {
      Read r = read(reader, text, position);
      if (!r.result.ended && (r.position <= position || r.position > length + 1))
        fuzz::fail("a signed reader handed back position " + std::to_string(r.position));
    }
    return 0;
  }
  const Family& family = k_families[member % 5];
  Read varno_byte = read(family.varno_byte, text, position);
  Read run_byte = read(family.run_byte, text, position);
  same_outcome(family.name, varno_byte, run_byte);
  Read varno_cell = read(family.varno_cell, text, position);
  Read run_word = read(family.run_word, text, position);
  if (!run_word.result.ended &&
      (varno_cell.result.ended || varno_cell.position != run_word.position ||
       (varno_cell.value & 0xFFFFFFFFu) != run_word.value))
    fuzz::fail(std::string(family.name) + ": the WORD reader took a text the CELL reader " +
               (varno_cell.result.ended ? "refused" : "read differently"));
  for (const Read* r : {&varno_byte, &varno_cell, &run_word})
    if (!r->result.ended && position == 0 && r->position != length + 1)
      fuzz::fail("a whole-text read stopped at " + std::to_string(r->position));
  if (family.varno_cell == varno::integer_varno_cell && position == 0 && all_decimal_digits(text)) {
    check_reference("VARNO$INTEGER.VARNO..BYTE", varno_byte, text, 0xFF);
    check_reference("VARNO$INTEGER.VARNO..CELL", varno_cell, text, ~std::uint64_t{0});
    check_reference("VARNO_RUN$INTEGER.VARNO..WORD", run_word, text, 0xFFFFFFFFu);
  }
  return 0;
}
