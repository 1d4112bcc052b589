// Integer constants. One radix reader and one general reader, parameterised by width and by family
// (message table, class table, procedure records); the named procedures are thin entries that open
// their own frame, so a raise names the procedure that raised.
#include "runtime/numbers/integers.h"

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/numbers/internal/number_text.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_signed_missing_hexadecimal = 28;
constexpr std::int32_t k_line_signed_hexadecimal_position = 28;
constexpr std::int32_t k_line_signed_decimal_position = 37;
constexpr std::int32_t k_line_signed_hexadecimal_overflow = 31;
constexpr std::int32_t k_line_signed_missing_decimal = 37;
constexpr std::int32_t k_line_signed_decimal_overflow = 40;
constexpr std::int32_t k_line_signed_hexadecimal_trailing_underscore = 43;
constexpr std::int32_t k_line_signed_decimal_trailing_underscore = 52;
}  // namespace

namespace numbers {
namespace {

// The values are array indexes: k_bits_per_digit, the k_line_ arrays with three entries,
// MessageRows::too_big and both procedure arrays of Family are laid out binary, octal,
// hexadecimal, so a change of order here has to be made in all of them.
enum Radix { k_binary = 0, k_octal = 1, k_hexadecimal = 2 };

// Rows of the family's message table.
struct MessageRows {
  int trailing_underscore;  // "ERROR:  Trailing underscore on an integer constant."
  int too_big[3];           // "ERROR:  A binary / An octal / A Hexadecimal constant is too big."
  int no_digits;            // "ERROR:  No digits in an integer constant."
  int junk_after_digits;    // "ERROR:  Junk after an integer constant."
  int missing_decimal;      // "ERROR:  Missing integer decimal constant."
  int decimal_too_big;      // "ERROR:  An integer decimal constant is too big."
  int negative_too_big;     // "ERROR:  A negative integer constant is too big."
  int junk_after_decimal;   // "ERROR:  Junk after a constant integer."
};

// Everything that differs between the two families apart from the width, which is a template
// argument. The wide records fit one width per family, so k_varno_family goes with W = 8 or 64 and
// k_run_family with W = 8 or 32; another pairing would open a frame under the wrong name.
struct Family {
  std::uint32_t (*message)(int row);
  // A function rather than a table pointer, so the table is looked up when a hexadecimal character
  // is tested and the Family itself can be constexpr.
  const std::uint32_t* (*classes)();
  MessageRows rows;
  // Used by general_entry alone, which opens one of these frames when it meets a radix prefix. The
  // named radix readers open their own.
  const Procedure* byte_radix[3];  // the family's 8-bit radix readers
  const Procedure* wide_radix[3];  // its 64-bit (VARNO$) or 32-bit (VARNO_RUN$) radix readers
};

// Source lines of the raises, the same in both families.
constexpr std::int32_t k_line_trailing[3] = {34, 34, 36};
constexpr std::int32_t k_line_too_big[3] = {38, 38, 52};
constexpr std::int32_t k_line_no_digits[3] = {45, 45, 58};
constexpr std::int32_t k_line_junk[3] = {46, 46, 59};
constexpr std::int32_t k_line_missing_decimal = 63;
constexpr std::int32_t k_line_decimal_trailing = 74;
constexpr std::int32_t k_line_negative_decimal_too_big = 80;
constexpr std::int32_t k_line_decimal_too_big = 84;
constexpr std::int32_t k_line_negative_too_big = 93;
constexpr std::int32_t k_line_junk_after_decimal = 103;

constexpr int k_bits_per_digit[3] = {1, 3, 4};

// The most decimal digits that stay below every limit of a width (2^(w-1) with '-').
template <int W>
constexpr int k_safe_digits = W == 8    ? 2
                              : W == 32 ? 9
                                        : 18;

// Callers rely on this not returning: the code after each test assumes that the test passed. The
// message is fetched from the family's table at the moment of the raise.
[[noreturn, gnu::cold, gnu::noinline]] void raise_row(const Family& f, int row, std::int32_t line) {
  raise_exception(f.message(row), 0, line);
}

// The lowest w bits, 0xFF for 8. Width 64 is a case of its own because shifting a 64-bit value by
// 64 is undefined.
constexpr std::uint64_t width_mask(int w) {
  return w == 64 ? ~0ull : (1ull << w) - 1;
}

// The digit value of c in the radix, or -1 when it is none of its digits.
inline int digit_of(const Family& f, Radix r, std::uint8_t c) {
  switch (r) {
    case k_binary:
      return c == '0' || c == '1' ? c - '0' : -1;
    case k_octal:
      return c >= '0' && c <= '7' ? c - '0' : -1;
    case k_hexadecimal:
      // The class table alone decides what a hexadecimal digit is; the arithmetic below holds just
      // for 0-9, A-F and a-f.
      if ((f.classes()[c] & k_hexadecimal_class) == 0) return -1;
      // Clearing bit 0x20 folds lower case to upper: 'f' (0x66) becomes 'F' (0x46), which gives 70
      // - 65 + 10 = 15.
      return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10;
  }
  return -1;
}

// The digits of a radix constant from `i`; `whole` demands that they end the text. Hands back the
// position after them in `out`.
template <int W>
std::uint64_t read_radix(const Family& f, Radix r, const NumberText& t, std::int32_t i, bool whole,
                         std::int32_t& out) {
  const int k = k_bits_per_digit[r];
  std::uint64_t value = 0;
  bool seen = false;
  for (;;) {
    std::uint8_t c = t.at(i);
    // This runs before any digit is required, so "2#_101" is accepted. A run of underscores is
    // skipped as one, but a digit must follow it: "2#1_" raises here instead of ending after the
    // 1.
    if (c == '_') {
      do c = t.at(++i);
      while (c == '_');
      if (digit_of(f, r, c) < 0) raise_row(f, f.rows.trailing_underscore, k_line_trailing[r]);
    }
    int d = digit_of(f, r, c);
    if (d < 0) break;
    // The top k bits of the width must be free before the shift. For an octal BYTE, "377" reaches
    // 31 before its last digit, 31 >> 5 is 0 and the result is 255; "400" reaches 32, 32 >> 5 is 1
    // and it raises. Leading zeros never count towards the limit.
    if ((value >> (W - k)) != 0) raise_row(f, f.rows.too_big[r], k_line_too_big[r]);
    value = (value << k) | static_cast<std::uint64_t>(d);
    seen = true;
    ++i;
  }
  // A separate flag is needed because the value 0 is also what "0" gives. This test comes before
  // the one for junk, so a text such as "2#x" is reported as having no digits.
  if (!seen) raise_row(f, f.rows.no_digits, k_line_no_digits[r]);
  // The end is judged by position, not by reading a 0, since a byte 0 inside the text reads the
  // same as the end and must still count as junk.
  if (whole && i <= t.length()) raise_row(f, f.rows.junk_after_digits, k_line_junk[r]);
  // Written after the last possible raise. general_entry passes its own index both as the start
  // and as `out`, which works because the start is taken by value.
  out = i;
  return value;
}

// The end position goes through a local, so a raise leaves the caller's variable alone. Only a
// position of exactly 0 demands the whole text; a negative one also starts at character 1 but lets
// anything follow. The value is below 2^W, so the narrowing casts in the named readers lose
// nothing.
template <int W>
std::uint64_t radix_entry(const Family& f, Radix r, Cell text, std::int32_t& position) {
  NumberText t(text);
  std::int32_t out;
  std::uint64_t value = read_radix<W>(f, r, t, t.start(position), position == 0, out);
  position = out;
  return value;
}

// Reads sign, prefix and digits in that order, builds the unsigned magnitude first and applies the
// sign last. Digits after a prefix go through read_radix, decimal digits are read here against a
// limit that depends on the sign.
template <int W>
std::uint64_t general_entry(const Family& f, Cell text, std::int32_t& position) {
  NumberText t(text);
  const bool whole = position == 0;
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  std::uint8_t sign = '+';
  // One sign at most is taken. A second one, as in "--5", is then found where a digit should be
  // and raises as a missing decimal.
  if (c == '-' || c == '~' || c == '+') {
    sign = c;
    c = t.at(++i);
  }

  int radix = -1;
  // The '#' has to be seen before the 2 or 8 is taken as a prefix, or "25" would lose its first
  // digit. Looking one character ahead needs no length test, as at() gives 0 beyond the end.
  if ((c == '2' || c == '8') && t.at(i + 1) == '#') {
    radix = c == '2' ? k_binary : k_octal;
    i += 2;
  } else if (c == '#') {
    radix = k_hexadecimal;
    i += 1;
  }

  std::uint64_t value;
  if (radix >= 0) {
    // The radix reader of the family and width reads the digits, as a call of its own.
    const Procedure& reader = W == 8 ? *f.byte_radix[radix] : *f.wide_radix[radix];
    // This frame lasts until the end of the branch. Errors in the digits therefore name the radix
    // reader, while a negative value that is too big, found further down, names the general
    // reader.
    Frame frame(reader);
    value = read_radix<W>(f, static_cast<Radix>(radix), t, i, whole, i);
  } else {
    // The first character must be a digit, so "_5" raises here, although an underscore directly
    // after a radix prefix is accepted.
    if (!is_decimal_character(c)) raise_row(f, f.rows.missing_decimal, k_line_missing_decimal);
    // For a BYTE the limit is 128 with '-', giving q = 12 and d_max = 8, and 255 with '+', '~' or
    // no sign, giving q = 25 and d_max = 5.
    const std::uint64_t limit = sign == '-' ? 1ull << (W - 1) : width_mask(W);
    const std::uint64_t q = limit / 10;
    const std::uint64_t d_max = limit % 10;
    value = c - '0';
    // The digits after the first, walked by pointer up to the end of the text: eight at a time
    // while no value of that many digits can pass the limit, then one by one with the test.
    const std::uint8_t* p = t.data() + i;
    const std::uint8_t* const end = t.data() + t.length();
    // With one digit already read, a 64-bit value takes at most two blocks (17 digits), a 32-bit
    // value one (9 digits) and a BYTE none, so no overflow test is needed. A block holding an
    // underscore or any other non-digit is left whole to the loop below.
    for (int digits = 1; digits + 8 <= k_safe_digits<W> && end - p >= 8; digits += 8, p += 8) {
      const std::uint64_t w = eight_characters(p);
      if (!all_decimal_digits(w)) break;
      value = value * 100'000'000 + eight_digit_value(w);
    }
    for (; p < end; ++p) {
      // The cast to a byte wraps characters below '0' to large values ('/' gives 255), so the
      // single test d > 9 rejects both sides of the digit range.
      std::uint64_t d = static_cast<std::uint8_t>(*p - '0');
      if (d > 9) [[unlikely]] {
        if (*p != '_') break;
        do ++p;
        while (p < end && *p == '_');
        // The end is tested first, because p may not be read there.
        if (p == end || !is_decimal_character(*p))
          raise_row(f, f.rows.trailing_underscore, k_line_decimal_trailing);
        d = *p - '0';
      }
      // Tests value * 10 + d against the limit without computing it, which could wrap at 64 bits.
      // As a BYTE, "-128" has value 12 and d 8 and passes; "-129" has d 9 and raises.
      if (value >= q && (value > q || d > d_max)) [[unlikely]]
        raise_row(f, f.rows.decimal_too_big,
                  sign == '-' ? k_line_negative_decimal_too_big : k_line_decimal_too_big);
      value = value * 10 + d;
    }
    // Turns the pointer back into a 1-based position: after all of "12", p is 2 past the start and
    // i becomes 3, which is length + 1.
    i = static_cast<std::int32_t>(p - t.data()) + 1;
  }

  if (sign == '-') {
    // Decimal digits were already held to this limit, so this catches radix constants, which may
    // fill the whole width: as a BYTE, "-#80" gives 0x80 and "-#81" raises.
    if (value > 1ull << (W - 1)) raise_row(f, f.rows.negative_too_big, k_line_negative_too_big);
    value = (0 - value) & width_mask(W);
  } else if (sign == '~') {
    value = ~value & width_mask(W);
  }
  // read_radix has already made this test for a prefixed constant, with its own message and line.
  if (radix < 0 && whole && i <= t.length())
    raise_row(f, f.rows.junk_after_decimal, k_line_junk_after_decimal);
  position = i;
  return value;
}

// Procedure records. Each reader takes two slots (text and position).
constexpr Procedure k_varno_binary_byte{"VARNO$INTEGER.BINARY..BYTE", 2};
constexpr Procedure k_varno_binary_cell{"VARNO$INTEGER.BINARY..CELL", 2};
constexpr Procedure k_varno_octal_byte{"VARNO$INTEGER.OCTAL..BYTE", 2};
constexpr Procedure k_varno_octal_cell{"VARNO$INTEGER.OCTAL..CELL", 2};
constexpr Procedure k_varno_hexadecimal_byte{"VARNO$INTEGER.HEXADECIMAL..BYTE", 2};
constexpr Procedure k_varno_hexadecimal_cell{"VARNO$INTEGER.HEXADECIMAL..CELL", 2};
constexpr Procedure k_varno_varno_byte{"VARNO$INTEGER.VARNO..BYTE", 2};
constexpr Procedure k_varno_varno_cell{"VARNO$INTEGER.VARNO..CELL", 2};
constexpr Procedure k_run_binary_byte{"VARNO_RUN$INTEGER.BINARY..BYTE", 2};
constexpr Procedure k_run_binary_word{"VARNO_RUN$INTEGER.BINARY..WORD", 2};
constexpr Procedure k_run_octal_byte{"VARNO_RUN$INTEGER.OCTAL..BYTE", 2};
constexpr Procedure k_run_octal_word{"VARNO_RUN$INTEGER.OCTAL..WORD", 2};
constexpr Procedure k_run_hexadecimal_byte{"VARNO_RUN$INTEGER.HEXADECIMAL..BYTE", 2};
constexpr Procedure k_run_hexadecimal_word{"VARNO_RUN$INTEGER.HEXADECIMAL..WORD", 2};
constexpr Procedure k_run_varno_byte{"VARNO_RUN$INTEGER.VARNO..BYTE", 2};
constexpr Procedure k_run_varno_word{"VARNO_RUN$INTEGER.VARNO..WORD", 2};

// The rows are positional and must follow the field order of MessageRows; the inner three are
// binary, octal, hexadecimal.
constexpr Family k_varno_family{
    binder_message,
    varno_classes,
    {19, {24, 27, 28}, 25, 26, 18, 20, 21, 23},
    {&k_varno_binary_byte, &k_varno_octal_byte, &k_varno_hexadecimal_byte},
    {&k_varno_binary_cell, &k_varno_octal_cell, &k_varno_hexadecimal_cell},
};
// Same field order as above, but other rows, and the wide records are the WORD readers.
constexpr Family k_run_family{
    runtime_message,
    varno_run_classes,
    {20, {21, 47, 46}, 22, 17, 55, 56, 57, 59},
    {&k_run_binary_byte, &k_run_octal_byte, &k_run_hexadecimal_byte},
    {&k_run_binary_word, &k_run_octal_word, &k_run_hexadecimal_word},
};

}  // namespace
}  // namespace numbers

using numbers::k_binary;
using numbers::k_hexadecimal;
using numbers::k_octal;
using numbers::k_run_family;
using numbers::k_varno_family;
using numbers::radix_entry;

}  // namespace varno

namespace varno {

// The pattern of all the named readers: the frame is opened first and stays open until the return,
// so it covers every raise made while reading.
std::uint8_t integer_binary_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_binary_byte);
  return static_cast<std::uint8_t>(radix_entry<8>(k_varno_family, k_binary, text, position));
}
std::uint64_t integer_binary_cell(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_binary_cell);
  return radix_entry<64>(k_varno_family, k_binary, text, position);
}
std::uint8_t integer_octal_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_octal_byte);
  return static_cast<std::uint8_t>(radix_entry<8>(k_varno_family, k_octal, text, position));
}
std::uint64_t integer_octal_cell(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_octal_cell);
  return radix_entry<64>(k_varno_family, k_octal, text, position);
}
std::uint8_t integer_hexadecimal_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_hexadecimal_byte);
  return static_cast<std::uint8_t>(radix_entry<8>(k_varno_family, k_hexadecimal, text, position));
}
std::uint64_t integer_hexadecimal_cell(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_hexadecimal_cell);
  return radix_entry<64>(k_varno_family, k_hexadecimal, text, position);
}
std::uint8_t integer_varno_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_varno_byte);
  return static_cast<std::uint8_t>(numbers::general_entry<8>(k_varno_family, text, position));
}
std::uint64_t integer_varno_cell(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_varno_varno_cell);
  return numbers::general_entry<64>(k_varno_family, text, position);
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

std::uint8_t integer_binary_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_binary_byte);
  return static_cast<std::uint8_t>(radix_entry<8>(k_run_family, k_binary, text, position));
}
std::uint32_t integer_binary_word(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_binary_word);
  return static_cast<std::uint32_t>(radix_entry<32>(k_run_family, k_binary, text, position));
}
std::uint8_t integer_octal_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_octal_byte);
  return static_cast<std::uint8_t>(radix_entry<8>(k_run_family, k_octal, text, position));
}
std::uint32_t integer_octal_word(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_octal_word);
  return static_cast<std::uint32_t>(radix_entry<32>(k_run_family, k_octal, text, position));
}
std::uint8_t integer_hexadecimal_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_hexadecimal_byte);
  return static_cast<std::uint8_t>(radix_entry<8>(k_run_family, k_hexadecimal, text, position));
}
std::uint32_t integer_hexadecimal_word(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_hexadecimal_word);
  return static_cast<std::uint32_t>(radix_entry<32>(k_run_family, k_hexadecimal, text, position));
}
std::uint8_t integer_varno_byte(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_varno_byte);
  return static_cast<std::uint8_t>(numbers::general_entry<8>(k_run_family, text, position));
}
std::uint32_t integer_varno_word(Cell text, std::int32_t& position) {
  Frame frame(numbers::k_run_varno_word);
  return static_cast<std::uint32_t>(numbers::general_entry<32>(k_run_family, text, position));
}

}  // namespace varno_run

namespace varno {

// Signed readers and class tests ----------------------------------------------------------------

namespace numbers {
namespace {

constexpr Procedure k_signed_decimal{"VARNO$SIGNED.DECIMAL", 2};
constexpr Procedure k_signed_hexadecimal{"VARNO$SIGNED.HEXADECIMAL", 2};
constexpr Procedure k_is_decimal{"VARNO$IS.DECIMAL..BYTE", 1, CleanUp::safe};
constexpr Procedure k_is_hexadecimal{"VARNO$IS.HEXADECIMAL..BYTE", 1, CleanUp::safe};
constexpr Procedure k_run_is_hexadecimal{"VARNO_RUN$IS.HEXADECIMAL..BYTE", 1, CleanUp::safe};

constexpr std::uint32_t k_index_under_one = 13;  // standard code: "ERROR:  Function index <= 0."

// Both signed readers test digits through this table, decimal ones included, whereas general_entry
// tests decimal digits without any table.
inline bool varno_class(std::uint8_t c, std::uint32_t mask) {
  return (varno_classes()[c] & mask) != 0;
}

}  // namespace
}  // namespace numbers

}  // namespace varno

namespace varno {

std::int32_t signed_decimal(Cell text, std::int32_t& position) {
  using namespace numbers;
  Frame frame(k_signed_decimal);
  // Must come before start(), which would quietly turn such a position into 1.
  if (position < 1) raise_exception(k_index_under_one, 0, k_line_signed_decimal_position);
  NumberText t(text);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = t.at(++i);
  // Guarantees a first digit, which lets the loop below store before it tests. An underscore
  // straight after the sign fails here, and '~' or a radix prefix is not known to this reader.
  if (!varno_class(c, k_decimal_class))
    raise_exception(as_fault(binder_message(BinderRow::missing_decimal_number)), text,
                    k_line_signed_missing_decimal);
  const std::uint32_t d_max = negative ? 8 : 7;
  std::uint32_t value = 0;
  do {
    const std::uint32_t d = c - '0';
    // 214748364 is the limit without its last digit. "2147483648" arrives there with d = 8 and
    // raises, while "-2147483648" is allowed 8 and passes.
    if (value > 214748364u || (value == 214748364u && d > d_max))
      raise_exception(binder_message(BinderRow::signed_integer_overflow), text,
                      k_line_signed_decimal_overflow);
    value = value * 10 + d;
    c = t.at(++i);
    // Goes round once per underscore, so "1__2" reads as 12, and raises as soon as a run is
    // followed by something other than a digit, the end of the text included.
    while (c == '_') {
      c = t.at(++i);
      if (c != '_' && !varno_class(c, k_decimal_class))
        raise_exception(binder_message(BinderRow::trailing_underscore_on_constant), text,
                        k_line_signed_decimal_trailing_underscore);
    }
  } while (varno_class(c, k_decimal_class));
  position = i;
  // Negating as unsigned keeps the lowest value defined: 2147483648 becomes 0x80000000, which is
  // -2147483648 as a signed result.
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::int32_t signed_hexadecimal(Cell text, std::int32_t& position) {
  using namespace numbers;
  Frame frame(k_signed_hexadecimal);
  if (position < 1) raise_exception(k_index_under_one, 0, k_line_signed_hexadecimal_position);
  NumberText t(text);
  std::int32_t i = t.start(position);
  std::uint8_t c = t.at(i);
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = t.at(++i);
  if (!varno_class(c, k_hexadecimal_class))
    raise_exception(as_fault(binder_message(BinderRow::missing_hexadecimal_number)), text,
                    k_line_signed_missing_hexadecimal);
  std::uint32_t value = 0;
  do {
    // Tests only that the top digit is free, so there is no separate signed limit: "80000000"
    // gives -2147483648 without a raise, and "-FFFFFFFF" gives 1.
    if ((value >> 28) != 0)
      raise_exception(binder_message(BinderRow::signed_integer_overflow), 0,
                      k_line_signed_hexadecimal_overflow);
    // The low four bits of a letter count from 1 in either case, so 9 is added: 'A' (0x41) gives 1
    // + 9 = 10 and 'f' (0x66) gives 6 + 9 = 15.
    value = value * 16 + (c & 0xF) + (is_decimal_character(c) ? 0 : 9);
    c = t.at(++i);
    while (c == '_') {
      c = t.at(++i);
      if (c != '_' && !varno_class(c, k_hexadecimal_class))
        raise_exception(binder_message(BinderRow::trailing_underscore_on_constant), 0,
                        k_line_signed_hexadecimal_trailing_underscore);
    }
  } while (varno_class(c, k_hexadecimal_class));
  position = i;
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The result is the class bit itself, 0x20 or 0, so callers must compare with 0 and not with 1. A
// byte index cannot leave the 256 entries.
std::uint32_t is_decimal_byte(std::uint8_t character) {
  return run_safe(numbers::k_is_decimal,
                  [&] { return numbers::varno_classes()[character] & numbers::k_decimal_class; });
}

std::uint32_t is_hexadecimal_byte(std::uint8_t character) {
  return run_safe(numbers::k_is_hexadecimal, [&] {
    return numbers::varno_classes()[character] & numbers::k_hexadecimal_class;
  });
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

// Asks the runtime library's table, not the one behind the function of the same name in varno.
std::uint32_t is_hexadecimal_byte(std::uint8_t character) {
  return run_safe(numbers::k_run_is_hexadecimal, [&] {
    return numbers::varno_run_classes()[character] & numbers::k_hexadecimal_class;
  });
}

}  // namespace varno_run
