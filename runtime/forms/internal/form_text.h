// Inside the forms library: the text builder and the text-level entry points that the public
// procedures (forms.h) wrap. The formatters write into one FormText and make a single cell at the
// end, so a real number's integer part, fraction and exponent cost no intermediate cells.
//
// Each text-level function opens the Frame of the procedure it stands for, so a raise inside it
// names that procedure, as a call of the public procedure would.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "runtime/cells/cell.h"
#include "runtime/forms/forms.h"

namespace varno {

struct Procedure;  // runtime/exceptions/procedure.h

}  // namespace varno

namespace varno_run::forms {

// Whether the short paths of the common forms are taken (forms_testing.h turns them off, so that
// tests can compare them with the general formatters).
extern bool g_short_paths;

// A growing text with room for short results inline. Growing past the string limit raises the
// same fault as making a cell that long.
class FormText {
 public:
  FormText() = default;
  FormText(const FormText&) = delete;
  FormText& operator=(const FormText&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char* data() { return data_; }
  const char* data() const { return data_; }
  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }
  char back() const { return data_[size_ - 1]; }
  std::string_view view() const { return {data_, size_}; }

  void push(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = c;
  }
  void append(std::string_view text) {
    if (text.empty()) return;
    if (size_ + text.size() > capacity_) grow(size_ + text.size());
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  void append(std::size_t count, char c) {
    if (size_ + count > capacity_) grow(size_ + count);
    std::memset(data_ + size_, c, count);
    size_ += count;
  }
  // Room for `count` more characters, written by the caller through data() + size().
  char* reserve_more(std::size_t count) {
    if (size_ + count > capacity_) grow(size_ + count);
    return data_ + size_;
  }
  void commit(std::size_t count) { size_ += count; }
  void truncate(std::size_t size) { size_ = size; }
  void clear() { size_ = 0; }
  void fill(char c) { std::memset(data_, c, size_); }

  // A new cell owned by the caller.
  varno::Cell to_cell() const { return varno::new_cell(view()); }

 private:
  void grow(std::size_t needed);

  char inline_[120];
  std::unique_ptr<char[]> heap_;
  char* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = sizeof inline_;
};

// A form as the readers see it: its text, and its cell when the caller has one (it is the subject
// of the form's errors; a form cut out of a larger one gets a cell only when it raises).
struct FormRef {
  std::string_view text;
  varno::Cell cell = 0;
  bool has_cell = false;
  // The text a raise names when the form has no cell, if not `text` itself: a form made from
  // another one (a real form's lead characters with a digit place added) names what was written.
  std::string_view subject;

  static FormRef of(varno::Cell c, char (&buffer)[3]) {
    return {varno::cell_view(c, buffer), c, true, {}};
  }
  static FormRef of(std::string_view text) { return {text, 0, false, {}}; }
};

// Raises the report of a repeat count beyond its counter ("ERROR:  An integer decimal constant is
// too big.") with the form as subject.
[[noreturn]] void raise_count_too_big(const FormRef& form, std::int32_t line);

// Raises `identity` with the form as subject (borrowed, or made for the raise and drained).
[[noreturn]] void raise_form(std::uint32_t identity, const FormRef& form, std::int32_t line);

// An integer to print: sign and magnitude. The magnitude is `value`, or, when `decimal` is not
// empty, the decimal digits in `decimal` (no leading zeros; beyond 64 bits for huge reals).
struct IntegerValue {
  std::uint64_t value = 0;
  bool negative = false;
  std::string_view decimal;
  // The integer part of a real form: its Z and T places after a digit letter are digit places,
  // as the real-form reader counts them (the real value is rounded or cut at the form's last
  // place, so rounding or truncating the integer part again would show another number).
  bool real_integer_part = false;
};

// VARNO_RUN$FORMAT.INTEGER on a form text.
IntegerFormSummary read_integer_form(const FormRef& form);
// VARNO_RUN$FORM.CELL on a value given as sign and magnitude: appends the text to `out`. A signed
// form prints the sign; an unsigned one prints the magnitude.
void form_cell_text(FormText& out, const FormRef& form, const IntegerValue& value);
// VARNO_RUN$FORM.PARCEL / .WORD on a form text: append the text to `out`.
void form_parcel_text(FormText& out, const FormRef& form, std::int32_t value);
void form_word_text(FormText& out, const FormRef& form, std::int32_t value);
// VARNO_RUN$PARSE.FORM.FIELD on a form text.
FormField parse_field(const FormRef& form, std::int32_t position);

// A field's letter and count, as the fraction printer needs them.
struct FieldShape {
  std::uint8_t letter;
  std::int16_t count;
};

// The counts the real-form reader keeps (the first pass of VARNO_RUN$FORMAT.DOUBLE), and the
// fields it read after the point, so that the fraction printer need not read them again.
struct RealFormSummary {
  static constexpr int k_fields = 8;
  std::int16_t point = 0;
  std::int16_t integer_places = 0;
  std::int16_t fraction_places = 0;
  std::int16_t minus_places = 0;
  std::int16_t sign_places = 0;
  std::int16_t inner_places = 0;
  std::int16_t leading_places = 0;
  bool truncate = false;
  bool exponent = false;
  std::int32_t exponent_position = 0;
  std::int8_t fraction_field_count = 0;  // -1: more fields than kept
  FieldShape fraction_fields[k_fields] = {};
};
// Reads a real form; raises its layout errors. Runs inside VARNO_RUN$FORMAT.DOUBLE's frame.
RealFormSummary read_real_form(const FormRef& form);

// The fraction digits of VARNO_RUN$FORMAT.FRACTION: `digits` are the decimal digits of the
// fraction value (leading zeros allowed), `places` the digits still to print, `negative` the sign
// of the value. Appends the text to `out`.
// `fields`, when given, are the fraction form's fields already read (count of them in
// `field_count`).
void fraction_text(FormText& out, const FormRef& fraction_form, std::string_view digits,
                   std::int32_t places, bool negative, const FieldShape* fields = nullptr,
                   int field_count = 0);

// The readings of the last few form texts of this thread: a reading depends on the text alone,
// so a text read once without error is not read again.
template <class Reading, int N = 4>
class FormMemo {
 public:
  const Reading* find(std::string_view text) const {
    if (text.size() > sizeof(Entry::text)) return nullptr;
    for (const Entry& e : entries_)
      if (e.used && e.length == text.size() && same(e.text, text.data(), text.size()))
        return &e.reading;
    return nullptr;
  }
  void store(std::string_view text, const Reading& reading) {
    if (text.size() > sizeof(Entry::text)) return;
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % N;
    e.used = true;
    e.length = static_cast<std::uint8_t>(text.size());
    std::memcpy(e.text, text.data(), text.size());
    e.reading = reading;
  }

 private:
  static bool same(const char* a, const char* b, std::size_t n) {  // forms are short
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  struct Entry {
    bool used = false;
    std::uint8_t length = 0;
    char text[30];
    Reading reading;
  };
  Entry entries_[N];
  int next_ = 0;
};

// The largest count each counter of the forms holds as a positive number. A form that asks for
// more raises instead of letting the counter wrap (see forms.h).
constexpr std::int32_t k_reader_count_limit = 32'767;  // the integer-form reader's repeat count
constexpr std::int32_t k_formatter_count_limit = 127;  // the integer formatter's repeat count
constexpr std::int32_t k_field_repeat_limit = 127;     // a field's repeat count (a signed byte)
constexpr std::int32_t k_real_count_limit = 32'767;    // field counts, real summary counts
constexpr std::int32_t k_string_count_limit = 255;     // a string form's repeat count

// A repeat count: the run of decimal digits that starts at text[i] (a digit 1..9). Leaves i after
// the run. The value stops growing at limit + 1, so a count beyond `limit` shows as such however
// many digits the run has.
inline std::int32_t read_repeat_count(std::string_view text, std::size_t& i, std::int32_t limit) {
  std::int32_t count = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (count <= limit) count = std::min(count * 10 + (text[i] - '0'), limit + 1);
  return count;
}

// The escape and repeat-count rules that the integer-form reader and the integer formatter share:
// walks the form's characters in order and hands each place to `steps`.
// - '=' makes the next character a literal: steps.literal(c), and a count right after it repeats
//   the literal (steps.repeat_literal(c, n - 1)) instead of a place.
// - A run of digits that starts with 1..9 is a repeat count n: the character before it comes
//   n - 1 times more; as the form's first characters it stands for n D places. A count beyond
//   Steps::k_count_limit raises (raise_count_too_big) at Steps::k_count_line.
// - A '0' that continues no count is a literal: steps.literal('0').
// - Every other character is a place: steps.place(c), as the form writes it (either case).
// Answers whether the form ended with a '=' whose literal is missing.
template <class Steps>
bool walk_form_characters(std::string_view text, const FormRef& form, Steps& steps) {
  bool escape = false;   // the character before was '='
  bool literal = false;  // the character before was an escaped literal (or a '0' after one)
  char escaped = 0;
  std::size_t i = 0;
  std::int32_t repeats = 0;  // places still to come of `repeated`
  char repeated = 0;
  for (;;) {
    char c;
    if (repeats > 0) {
      --repeats;
      c = repeated;
    } else {
      if (i >= text.size()) break;
      c = text[i++];
      if (escape) {
        steps.literal(c);
        escape = false;
        literal = true;
        escaped = c;
        continue;
      }
      if (c >= '1' && c <= '9') {
        const std::size_t start = --i;
        const std::int32_t n = read_repeat_count(text, i, Steps::k_count_limit);
        if (n > Steps::k_count_limit) raise_count_too_big(form, Steps::k_count_line);
        if (literal) {
          steps.repeat_literal(escaped, n - 1);
        } else if (start == 0) {
          repeated = 'D';  // the first digit is one D place itself, and n - 1 more follow
          repeats = n;
        } else {
          repeated = text[start - 1];
          repeats = n - 1;
        }
        continue;
      }
      if (c == '0') {
        steps.literal('0');
        continue;
      }
      literal = false;
      if (c == '=') {
        escape = true;
        continue;
      }
    }
    steps.place(c);  // the one call site, so that the steps are inlined into this loop
  }
  return escape;
}

// The cell of a short path's result of `length` characters (4 or more): a new string hunk, from
// the calling thread's cache when it has a block, else from the store, inside the frame of
// `procedure` when one is given. A short path raises nothing itself, so the procedure whose result
// it is opens its frame only here, where the store can raise (no memory), and the raise names it
// as ever. Answers where the characters go.
[[gnu::noinline]] varno::Cell framed_string_hunk(const varno::Procedure& procedure,
                                                 std::int32_t length, std::uint8_t*& characters);
inline char* result_text(std::int32_t length, varno::Cell& cell,
                         const varno::Procedure* procedure) {
  std::uint8_t* characters = nullptr;
  cell = varno::new_cached_string_hunk(length, characters);
  if (cell == 0)
    cell = procedure != nullptr ? framed_string_hunk(*procedure, length, characters)
                                : varno::new_string_hunk(length, characters);
  return reinterpret_cast<char*>(characters);
}

// The number of decimal digits of v (1 for 0).
inline int decimal_digit_count(std::uint64_t v) {
  static constexpr auto k_powers = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
      p = power;
      power *= 10;
    }
    return powers;
  }();
  // floor(log10(2^width)) is width x 1233 / 4096 for every width up to 64; the value has that
  // many digits, or one more when it reaches that power of ten.
  // With the low bit set, 0 counts as one digit and no other count changes (10^k is even).
  const std::uint64_t u = v | 1;
  const int width = 64 - std::countl_zero(u);
  const int guess = (width * 1233) >> 12;
  return guess + static_cast<int>(u >= k_powers[guess]);
}

inline constexpr char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v, most significant first, ending just before `end` (decimal_digit_count
// of them).
inline void decimal_digits_before(std::uint64_t v, char* end) {
  char* p = end;
  // Eight digits at a time while the value has more, in 32-bit steps that do not wait on each
  // other; then pairs.
  while (v >= 100'000'000) {
    const std::uint64_t q = v / 100'000'000;
    const auto low = static_cast<std::uint32_t>(v - q * 100'000'000);
    const std::uint32_t high_half = low / 10000, low_half = low % 10000;
    p -= 8;
    std::memcpy(p, k_digit_pairs + 2 * (high_half / 100), 2);
    std::memcpy(p + 2, k_digit_pairs + 2 * (high_half % 100), 2);
    std::memcpy(p + 4, k_digit_pairs + 2 * (low_half / 100), 2);
    std::memcpy(p + 6, k_digit_pairs + 2 * (low_half % 100), 2);
    v = q;
  }
  auto w = static_cast<std::uint32_t>(v);
  while (w >= 100) {
    p -= 2;
    std::memcpy(p, k_digit_pairs + 2 * (w % 100), 2);
    w /= 100;
  }
  if (w >= 10) {
    p -= 2;
    std::memcpy(p, k_digit_pairs + 2 * w, 2);
  } else {
    *--p = static_cast<char>('0' + w);
  }
}

// The decimal digits of v, most significant first, into `buffer` (room for
// decimal_digit_count(v) of them, at most 20); returns the count.
inline int decimal_digits(std::uint64_t v, char* buffer) {
  const int n = decimal_digit_count(v);
  decimal_digits_before(v, buffer + n);
  return n;
}

}  // namespace varno_run::forms
