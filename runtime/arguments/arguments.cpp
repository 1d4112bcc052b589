// The argument library's command line: declaring procedures, the argument cursor, unquoting and
// the binder. Every raise here is an ordinary exception with the empty subject.
#include "runtime/arguments/arguments.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/cells/character_map.h"
#include "runtime/cells/link_blocks.h"
#include "runtime/cells/strings.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/numbers/integers.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_too_many_arguments = 20;
constexpr std::int32_t k_line_index_not_positive = 20;
constexpr std::int32_t k_line_quote_too_short = 26;
constexpr std::int32_t k_line_duplicate_keys = 33;
constexpr std::int32_t k_line_argument_set_twice = 33;
constexpr std::int32_t k_line_ambiguous_keyword = 37;
constexpr std::int32_t k_line_no_text_after_escape = 44;
constexpr std::int32_t k_line_expected_second_decimal_digit = 51;
constexpr std::int32_t k_line_expected_third_decimal_digit = 55;
constexpr std::int32_t k_line_decimal_code_too_big = 58;
constexpr std::int32_t k_line_leading_underscore_in_hexadecimal = 67;
constexpr std::int32_t k_line_expected_hexadecimal_pairs = 68;
constexpr std::int32_t k_line_no_closing_pound = 72;
constexpr std::int32_t k_line_expected_first_of_pair = 74;
constexpr std::int32_t k_line_expected_second_of_pair = 77;
constexpr std::int32_t k_line_trailing_underscore_in_hexadecimal = 87;
constexpr std::int32_t k_line_invalid_control_character = 98;
constexpr std::int32_t k_line_missing_delimiter = 111;
constexpr std::int32_t k_line_expected_final_argument = 126;
// VARNO$PARAMETER's refusal of a parameter beyond the 8-bit count has no source line of its own.
constexpr std::int32_t k_line_parameter_count = 0;
}  // namespace

}  // namespace varno

namespace varno {
namespace {

[[noreturn]] void fail(BinderRow row, std::int32_t line) {
  raise_exception(binder_message(row), 0, line);
}

constexpr Cell k_two_quotes = immediate_cell("\"\"");
constexpr Cell k_dash = immediate_cell("-");
constexpr Cell k_one = immediate_cell("1");
constexpr Cell k_semicolon = immediate_cell(";");

ArgumentCursor g_cursor{};

// The library's two module-level heaps (never filled in this system).
HeapRecord g_path_list_heap{};
HeapRecord g_string_heap{};

// A parameter's kind as the binder reads it: the low 16 bits, signed, when the field is at most
// 65535; otherwise 0 (plain).
std::int32_t kind_of(const Parameter& p) {
  return p.kind <= 65535 ? static_cast<std::int16_t>(p.kind) : 0;
}
// A kind code as kind_of gives it (all of them fit 16 bits).
constexpr std::int32_t as_kind(std::uint32_t code) {
  return static_cast<std::int32_t>(code);
}
bool is_list(std::int32_t kind) {
  return kind == as_kind(k_kind_list) || kind == as_kind(k_kind_list_alt);
}
bool is_unquoted(std::int32_t kind) {
  return kind == as_kind(k_kind_switch) || kind == as_kind(k_kind_unquoted) ||
         kind == as_kind(k_kind_unquoted_alt);
}

}  // namespace

const ArgumentCursor& argument_cursor() {
  return g_cursor;
}

// --- Declaring ---------------------------------------------------------------------------------

void signature(Signature& signature, Cell name, std::int32_t, Parameter* parameters,
               std::uint8_t option, Cell description) {
  static const Procedure k_proc{"VARNO$SIGNATURE", 6};
  Frame frame(k_proc);
  signature.count = 0;
  signature.name.assign_copy(name);
  signature.description.assign_copy(description);
  signature.parameters = parameters;
  signature.option = option;
}

void parameter(Signature& signature, Cell key, std::int32_t type, std::uint32_t kind,
               Cell default_value, Cell description, Cell alternate, std::int32_t marked,
               std::int32_t) {
  static const Procedure k_proc{"VARNO$PARAMETER", 9};
  Frame frame(k_proc);
  // The count and the positions are 8 bits: a 256th parameter would wrap the count to 0 and fill
  // the element before the array. It is refused before anything changes.
  if (signature.count == k_max_parameters)
    fail(BinderRow::too_many_arguments, k_line_parameter_count);
  signature.count = static_cast<std::uint8_t>(signature.count + 1);
  Parameter& p = signature.parameters[signature.count - 1];
  p.position = signature.count;
  p.key.assign_copy(key);
  p.alternate.assign_copy(alternate);
  p.default_value.assign_copy(default_value);
  p.description.assign_copy(description);
  p.kind = kind;
  p.type = static_cast<std::uint8_t>(type & 7);
  p.marked = static_cast<std::uint8_t>(marked & 1);
}

std::string help_text(const Signature& signature) {
  const auto text = [](const OwnedCell& c) { return cell_string(c.get()); };
  std::string out = text(signature.name);
  if (signature.description.get() != 0) out += ": " + text(signature.description);
  out += '\n';
  // The keyword column: "  -KEY VALUE" (a switch without VALUE), as wide as the widest.
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (int i = 0; i < signature.count; ++i) {
    const Parameter& p = signature.parameters[i];
    std::string head = "  -" + text(p.key);
    if (p.kind != k_kind_switch) head += " VALUE";
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  for (int i = 0; i < signature.count; ++i) {
    const Parameter& p = signature.parameters[i];
    std::string line = heads[i];
    line.append(width - line.size() + 2, ' ');
    line += text(p.description);
    if (p.default_value.get() != 0) line += " (default: " + text(p.default_value) + ")";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + '\n';
  }
  return out;
}

// --- The argument cursor -----------------------------------------------------------------------

void open_argument(std::int32_t count, const char* const* vector) {
  static const Procedure k_proc{"VARNO$OPEN.ARGUMENT", 2};
  Frame frame(k_proc);
  g_cursor.count = count;
  g_cursor.vector = vector;
  g_cursor.index = 1;
}

Cell next_argument() {
  static const Procedure k_proc{"VARNO$NEXT.ARGUMENT", 1};
  Frame frame(k_proc);
  // A missing vector or a null entry inside the count ends the arguments like the count does.
  if (g_cursor.index >= g_cursor.count || g_cursor.vector == nullptr ||
      g_cursor.vector[g_cursor.index] == nullptr)
    return 0;
  Cell argument = c_to_string(g_cursor.vector[g_cursor.index]);
  ++g_cursor.index;
  return argument == 0 ? k_two_quotes : argument;
}

// --- Unquoting ---------------------------------------------------------------------------------

// The text is rewritten in a work buffer: each escape is replaced by the byte(s) it stands for
// and scanning goes on after them, so a produced byte is never read again as a delimiter or an
// escape. Indices into the buffer are 0-based. The steps below run inside the frame of
// VARNO$UNQUOTE..STRING, so their failures are raised from that procedure.
namespace {

// The character at index j of the text as rewritten; the byte 0 beyond the end.
std::uint8_t byte_at(const std::string& s, std::size_t j) {
  return j < s.size() ? static_cast<std::uint8_t>(s[j]) : 0;
}

// "^ddd" at i (the first digit at i + 1): three decimal digits, at most 255, become that byte.
// Returns the index after it.
std::size_t replace_decimal_escape(std::string& s, std::size_t i) {
  const std::uint8_t d = byte_at(s, i + 1);
  if (!is_decimal_character(byte_at(s, i + 2)))
    fail(BinderRow::expected_decimal_digits, k_line_expected_second_decimal_digit);
  if (!is_decimal_character(byte_at(s, i + 3)))
    fail(BinderRow::expected_decimal_digits, k_line_expected_third_decimal_digit);
  int v = (d - '0') * 100 + (byte_at(s, i + 2) - '0') * 10 + (byte_at(s, i + 3) - '0');
  if (v > 255) fail(BinderRow::decimal_code_too_big, k_line_decimal_code_too_big);
  s.replace(i, 4, 1, static_cast<char>(v));
  return i + 1;
}

// "^#" at i: pairs of hexadecimal digits, single underscores between pairs, then '#', become the
// pairs' bytes. Returns the index after them.
std::size_t replace_hexadecimal_escape(std::string& s, std::size_t i) {
  std::size_t j = i + 2;
  if (byte_at(s, j) == '_')
    fail(BinderRow::leading_underscore_in_hexadecimal, k_line_leading_underscore_in_hexadecimal);
  if (byte_at(s, j) == '#')
    fail(BinderRow::expected_hexadecimal_pairs, k_line_expected_hexadecimal_pairs);
  std::string bytes;
  for (;;) {
    if (j >= s.size()) fail(BinderRow::no_closing_pound, k_line_no_closing_pound);
    if (!is_hexadecimal_character(byte_at(s, j)))
      fail(BinderRow::expected_hexadecimal_digit, k_line_expected_first_of_pair);
    if (j + 1 >= s.size()) fail(BinderRow::no_closing_pound, k_line_no_closing_pound);
    if (!is_hexadecimal_character(byte_at(s, j + 1)))
      fail(BinderRow::expected_hexadecimal_digit, k_line_expected_second_of_pair);
    const char pair[3] = {'#', s[j], s[j + 1]};
    std::int32_t position = 0;
    bytes.push_back(
        static_cast<char>(integer_varno_byte(immediate_cell(std::string_view(pair, 3)), position)));
    j += 2;
    if (j >= s.size()) fail(BinderRow::no_closing_pound, k_line_no_closing_pound);
    if (byte_at(s, j) == '#') break;
    if (byte_at(s, j) == '_') {
      ++j;
      if (j >= s.size()) fail(BinderRow::no_closing_pound, k_line_no_closing_pound);
      if (byte_at(s, j) == '#')
        fail(BinderRow::trailing_underscore_in_hexadecimal,
             k_line_trailing_underscore_in_hexadecimal);
    }
  }
  s.replace(i, j + 1 - i, bytes);
  return i + bytes.size();
}

// The escape that the '^' at i begins. Returns the index after what replaced it.
std::size_t replace_escape(std::string& s, std::size_t i) {
  if (i + 1 == s.size()) fail(BinderRow::no_text_after_escape, k_line_no_text_after_escape);
  const std::uint8_t d = byte_at(s, i + 1);
  if (is_decimal_character(d)) return replace_decimal_escape(s, i);
  if (d == '#') return replace_hexadecimal_escape(s, i);
  if (d == '^') {
    s.erase(i + 1, 1);
    return i + 1;
  }
  if (d >= '>' && d <= ']') {
    s.replace(i, 2, 1, static_cast<char>(d & 31));
    return i + 1;
  }
  fail(BinderRow::invalid_control_character, k_line_invalid_control_character);
}

// Rewrites the escapes and doubled delimiters after the opening delimiter (s[0]) up to the closing
// one; returns the closing delimiter's index, or std::string::npos when there is none.
std::size_t rewrite_to_closing_delimiter(std::string& s) {
  const std::uint8_t q = byte_at(s, 0);
  std::size_t i = 1;
  while (i < s.size()) {
    const std::uint8_t c = byte_at(s, i);
    if (c == q) {
      if (i + 1 == s.size() || byte_at(s, i + 1) != q) return i;
      s.erase(i + 1, 1);  // a doubled delimiter: one stays as an ordinary character
      ++i;
    } else if (c == '^') {
      i = replace_escape(s, i);
    } else {
      ++i;
    }
  }
  return std::string::npos;
}

}  // namespace

Cell unquote_string(Cell quoted, OwnedCell& rest) {
  static const Procedure k_proc{"VARNO$UNQUOTE..STRING", 3};
  Frame frame(k_proc);
  OwnedCell taken = OwnedCell::adopt(quoted);
  std::string s = cell_string(taken);
  taken.reset();
  if (s.size() < 2) fail(BinderRow::quote_too_short, k_line_quote_too_short);
  const std::size_t close = rewrite_to_closing_delimiter(s);
  if (close == std::string::npos) fail(BinderRow::missing_delimiter, k_line_missing_delimiter);
  std::string_view text(s);
  OwnedCell unquoted = OwnedCell::adopt(new_cell(text.substr(1, close - 1)));
  rest.reset(new_cell(text.substr(close + 1)));
  return unquoted.release();
}

// --- Binding -----------------------------------------------------------------------------------

// A key equal to the typed keyword wins over every key it only abbreviates, wherever it stands
// in the signature; two equal keys are a duplicate; two or more abbreviated keys and no equal
// one are ambiguous.
std::int32_t keyword_parameter(const Signature& signature, Cell keyword) {
  static const Procedure k_proc{"VARNO$KEYWORD.PARAMETER", 2};
  Frame frame(k_proc);
  OwnedCell typed = OwnedCell::adopt(cell_tail(keyword, 1));
  OwnedCell upper = OwnedCell::adopt(varno_run::up_s(typed));
  const std::int32_t n = cell_length(upper);
  OwnedCell head;
  std::int32_t exact = 0;
  std::int32_t prefix = 0;
  bool ambiguous = false;
  for (std::int32_t i = 1; i <= signature.count; ++i) {
    const Cell key = signature.parameters[i - 1].key;
    head.reset(cell_left(key, n));
    if (!cell_equal(head, upper)) continue;
    if (cell_equal(key, upper)) {
      if (exact != 0) fail(BinderRow::duplicate_keys, k_line_duplicate_keys);
      exact = i;
    } else if (prefix == 0) {
      prefix = i;
    } else {
      ambiguous = true;
    }
  }
  if (exact != 0) return exact;
  if (ambiguous) fail(BinderRow::ambiguous_keyword, k_line_ambiguous_keyword);
  return prefix;
}

std::int32_t set_positional(const Signature& signature, Cell value, std::int32_t k, std::int32_t,
                            OwnedCell* values) {
  static const Procedure k_proc{"VARNO$SET.POSITIONAL", 5};
  Frame frame(k_proc);
  if (k > signature.count) fail(BinderRow::too_many_arguments, k_line_too_many_arguments);
  // No caller of the library passes a number below 1; refuse one rather than write before the
  // array.
  if (k < 1) raise_exception(standard_code::index_not_positive, 0, k_line_index_not_positive);
  OwnedCell& v = values[k - 1];
  if (is_list(kind_of(signature.parameters[k - 1]))) {
    if (v == 0) {
      v.assign_copy(value);
    } else {
      OwnedCell joined = OwnedCell::adopt(cell_concat(v, k_semicolon));
      v.reset(cell_concat(joined, value));
    }
    return k;
  }
  if (v != 0) fail(BinderRow::argument_set_twice, k_line_argument_set_twice);
  v.assign_copy(value);
  return k + 1;
}

void argument_default(const Signature& signature, std::int32_t, OwnedCell* values) {
  static const Procedure k_proc{"VARNO$ARGUMENT.DEFAULT", 3};
  Frame frame(k_proc);
  OwnedCell rest;
  for (std::int32_t i = 1; i <= signature.count; ++i) {
    const Parameter& p = signature.parameters[i - 1];
    OwnedCell& v = values[i - 1];
    const std::int32_t kind = kind_of(p);
    if (v == 0 && p.default_value != 0) {
      if (kind == as_kind(k_kind_unquoted_default))
        v.reset(unquote_string(copy_cell(p.default_value), rest));
      else
        v.assign_copy(p.default_value);
    }
    if (is_unquoted(kind)) {
      const std::uint8_t first = cell_char_at(v, 1);
      // The value keeps its cell until its unquoted text is there.
      if (first == '"' || first == '\'') v.reset(unquote_string(copy_cell(v), rest));
    }
  }
}

std::uint8_t argument_positional(std::int32_t argc, const char* const* argv,
                                 const Signature& signature, std::int32_t value_count,
                                 OwnedCell* values) {
  static const Procedure k_proc{"VARNO$ARGUMENT.POSITIONAL", 5};
  Frame frame(k_proc);
  OwnedCell a;
  open_argument(argc, argv);
  // pending: 0 nothing waits; k > 0 parameter k waits for its value; -k list mode of list k.
  std::int32_t pending = 0;
  std::int32_t next = 1;
  auto is_switch = [&signature](std::int32_t k) {
    return kind_of(signature.parameters[k - 1]) == as_kind(k_kind_switch);
  };
  auto bind = [&](Cell value, std::int32_t k) {
    return set_positional(signature, value, k, value_count, values);
  };
  for (;;) {
    a.reset(next_argument());
    if (a == 0) break;
    const std::int32_t saved = pending;
    if (pending > 0) {
      bind(a, pending);
      pending = 0;
      if (is_list(kind_of(signature.parameters[saved - 1])))
        pending = -saved;
      else if (saved == next)
        ++next;
      continue;
    }
    const bool keyword_like = cell_char_at(a, 1) == '-';
    if (keyword_like && a == k_dash) {
      pending = pending < 0 ? -pending : next;
      continue;
    }
    const std::int32_t match = keyword_like ? keyword_parameter(signature, a) : 0;
    if (match == 0) {
      if (pending < 0)
        bind(a, -pending);
      else
        next = bind(a, next);
    } else if (is_switch(match)) {
      if (match == next) ++next;
      bind(k_one, match);
      pending = 0;
    } else {
      pending = match;
    }
  }
  if (pending > 0) fail(BinderRow::expected_final_argument, k_line_expected_final_argument);
  argument_default(signature, value_count, values);
  return 1;
}

// --- Module body -------------------------------------------------------------------------------

void root_argument(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO$ROOT.ARGUMENT", 1};
  Frame frame(k_proc);
  if (flag == 0) return;
  drain_heap_path_list(&g_path_list_heap);
  drain_heap_string(&g_string_heap);
}

}  // namespace varno

namespace varno {

static_assert(sizeof(varno::Parameter) == 24, "the parameter record keeps its layout");

}  // namespace varno
