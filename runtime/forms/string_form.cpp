// String forms: rearranging and re-casing a string.
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/internal/dependencies.h"
#include "runtime/forms/internal/form_text.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_repeat_too_big = 74;
constexpr std::int32_t k_line_index_under_zero = 78;
constexpr std::int32_t k_line_only_one_hash = 91;
constexpr std::int32_t k_line_hash_must_follow_command = 108;
}  // namespace

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
namespace {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// Folds ASCII letters only, 'c' (99) to 'C' (67). It serves to recognise command letters; source
// text is re-cased through the forms helpers in append_as.
constexpr char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr bool is_command(char c) {
  const char u = upper(c);
  return u == 'C' || u == 'L' || u == 'U' || u == 'X';
}

// Appends `text` as command `command` ('C', 'U', 'L' or 'X') takes it.
void append_as(forms::FormText& out, char command, std::string_view text) {
  // X consumes source text without output, so the caller advances its position and nothing is
  // appended here.
  if (command == 'X' || text.empty()) return;
  if (command == 'C') {
    out.append(text);
    return;
  }
  OwnedCell source = OwnedCell::adopt(new_cell(text));
  // Both cells have owners, so they are released even if the append throws. `mapped` and `buffer`
  // must outlive the view taken below.
  OwnedCell mapped =
      OwnedCell::adopt(command == 'U' ? forms::upper_case(source) : forms::lower_case(source));
  char buffer[3];
  out.append(cell_view(mapped, buffer));
}

}  // namespace

// Walks the form once, left to right, while `next` moves through the source. With s "hello" and
// form "UL#", U yields "H" and L# lower-cases the rest, giving "Hello".
Cell form_string(Cell s, Cell form) {
  static const Procedure k_proc{"VARNO_RUN$FORM.STRING", 2};
  Frame frame(k_proc);
  char form_buffer[3], source_buffer[3];
  const std::string_view f = cell_view(form, form_buffer);
  const std::string_view source = cell_view(s, source_buffer);
  if (f.empty()) return copy_cell(s);

  forms::FormText out;
  if (is_digit(f[0]) || f[0] == '#') {
    // The whole form is a count: s that many times.
    const auto count = static_cast<std::int32_t>(forms::read_word_constant(form));
    if (count <= 0 || source.empty()) return 0;
    // Checked before anything is built, and in 64 bits so that the product cannot wrap past the
    // limit.
    if (static_cast<std::uint64_t>(source.size()) * static_cast<std::uint64_t>(count) >
        static_cast<std::uint64_t>(k_max_string_length))
      raise_exception(as_fault(runtime_message(RuntimeRow::append_result_too_long_fault)), 0, 0);
    for (std::int32_t i = 0; i < count; ++i) out.append(source);
    return out.to_cell();
  }

  std::size_t next = 0;  // source position (0-based)
  char mode = 0;         // the command letter whose '#' comes next
  bool hash_used = false;
  bool escape = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    // Tested ahead of every other case, so an escaped digit, command letter, '#' or '=' is plain
    // text.
    if (escape) {
      out.push(c);
      escape = false;
      continue;
    }
    if (is_digit(c)) {
      const char repeated = f[i - 1];  // the form's first character is no digit here
      // The count is held in a byte: a larger one is refused rather than wrapped.
      const std::int32_t count = forms::read_repeat_count(f, i, forms::k_string_count_limit);
      if (count > forms::k_string_count_limit)
        raise_exception(runtime_message(RuntimeRow::decimal_constant_too_big), form,
                        k_line_repeat_too_big);
      // read_repeat_count has moved `i` past the digits; stepping back offsets the loop's own ++i.
      --i;
      if (count != 0) {
        // One copy is already out, hence count - 1: "=53" writes an escaped 5, then two more,
        // giving "555".
        out.append(static_cast<std::size_t>(count - 1), repeated);
      } else {
        // A count of 0 takes back the last output character, so there must be one; "X0" raises
        // because X wrote nothing.
        if (out.empty())
          raise_exception(standard_code::index_under_zero, 0, k_line_index_under_zero);
        out.truncate(out.size() - 1);
      }
      continue;
    }
    if (is_command(c) && i + 1 < f.size() && f[i + 1] == '#') {
      if (hash_used)
        raise_exception(runtime_message(RuntimeRow::only_one_hash), form, k_line_only_one_hash);
      // Only records the command; the '#' on the next pass does the copying.
      mode = upper(c);
      continue;
    }
    if (is_command(c)) {
      // Once the source is used up, a command adds nothing and is no error.
      if (next < source.size()) append_as(out, upper(c), source.substr(next++, 1));
      continue;
    }
    if (c == '#') {
      if (mode == 0 && !hash_used)
        raise_exception(runtime_message(RuntimeRow::hash_must_follow_command), form,
                        k_line_hash_must_follow_command);
      const std::string_view rest = next < source.size() ? source.substr(next) : std::string_view();
      // The rest is consumed whole, so later single commands find no source left.
      next = source.size();
      if (mode != 0) append_as(out, mode, rest);
      mode = 0;
      hash_used = true;
      continue;
    }
    if (c == '=') {
      escape = true;
      continue;
    }
    out.push(c);
  }
  return out.to_cell();
}

}  // namespace varno_run
