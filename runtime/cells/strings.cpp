#include "runtime/cells/strings.h"

#include <algorithm>
#include <cstring>

#include "runtime/cells/hunks.h"
#include "runtime/cells/internal/thread_cache.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace varno {

namespace {
// Source lines of the raises in this file.
constexpr std::int32_t k_line_empty_search_pattern = 15;
constexpr std::int32_t k_line_character_past_the_string = 15;
constexpr std::int32_t k_line_append_two_hunks_too_long = 85;
constexpr std::int32_t k_line_append_hunk_to_null = 156;
constexpr std::int32_t k_line_append_result_too_long = 159;
constexpr std::int32_t k_line_nyi_right_append_null = 204;
constexpr std::int32_t k_line_append_short_right_too_long = 236;
constexpr std::int32_t k_line_append_short_to_null = 258;
}  // namespace

namespace {

// The longest string whose length fits a small hunk's single header byte; from 256 characters on
// the header is a whole word.
constexpr std::int32_t k_small_max = 255;

// Character bytes of an immediate string (bits 8..31) and its length field.
constexpr Cell k_character_bits = 0xFFFFFF00u;
inline std::int32_t immediate_length(Cell c) {
  return static_cast<std::int32_t>((c >> 3) & 3);
}

// An immediate string of the first m (0..3) character bytes of `bits`.
inline Cell immediate_of(Cell bits, std::int32_t m) {
  if (m <= 0) return 0;
  // Keeps the top m bytes and drops later characters. For m = 2 the mask is 0xFFFF0000, so "ABC"
  // (0x41424318) becomes "AB" (0x41420010).
  Cell mask = k_character_bits << (8 * (3 - m));
  return (bits & mask) | (static_cast<Cell>(m) << 3);
}

// An immediate string of m (0..3) bytes taken one by one.
inline Cell immediate_from(const std::uint8_t* chars, std::int32_t m) {
  Cell c = 0;
  for (std::int32_t i = 0; i < m; ++i) c |= static_cast<Cell>(chars[i]) << (24 - 8 * i);
  return m == 0 ? 0 : c | (static_cast<Cell>(m) << 3);
}

// Character 1 of a hunk cell.
inline const std::uint8_t* hunk_characters(Cell c) {
  // A nonzero first byte is a small hunk's length, with characters from byte 1. Zero marks a big
  // hunk, whose length fills the other three bytes of the first word, with characters from byte 4.
  const std::uint8_t* h = hunk_address(c);
  return h[0] != 0 ? h + 1 : h + 4;
}

// Clears the bytes after the first `size` bytes of a block up to the end of their last word.
inline void clear_tail(std::uint8_t* block, std::int32_t size) {
  // For size 6 this zeroes bytes 6 and 7; for size 8 it writes nothing. Word copies can bring
  // characters of the source into these bytes, and padding has to stay zero.
  for (std::int32_t k = size; (k & 3) != 0; ++k) block[k] = 0;
}

// A canonical string of m bytes from `chars` (no frame: the caller's procedure builds it).
Cell build(const std::uint8_t* chars, std::int32_t m) {
  // A hunk is made for 4 characters or more only, and other code relies on that: cell_left and
  // append_a take it as given that a hunk is never shorter.
  if (m <= 3) return immediate_from(chars, m);
  std::uint8_t* out;
  Cell c = new_string_hunk(m, out);
  std::memcpy(out, chars, static_cast<std::size_t>(m));
  return c;
}

// The short strings' fast path: a new small hunk for `length` (4..255) characters, its length byte
// written and its last word zero, from the thread's cache alone (no call, no lock, nothing that
// can raise), or nullptr when the cache has no block of its class.
inline std::uint8_t* cached_small_hunk(std::int32_t length) {
  auto* h = static_cast<std::uint8_t*>(varno_run::hunk_cache::pop(length + 1));
  if (h != nullptr) h[0] = static_cast<std::uint8_t>(length);
  return h;
}
// The same from its class's top slot alone (the quickest case, which saves no registers).
inline std::uint8_t* top_small_hunk(std::int32_t length) {
  auto* h = static_cast<std::uint8_t*>(varno_run::hunk_cache::pop_top(length + 1));
  if (h != nullptr) h[0] = static_cast<std::uint8_t>(length);
  return h;
}

// Copies n (0..255) bytes, writing none outside destination[0, n): in at most two overlapping
// moves up to 16 bytes, without a call.
inline void copy_short(std::uint8_t* destination, const std::uint8_t* source, std::int32_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, source, 8);
    std::memcpy(&tail, source + n - 8, 8);
    std::memcpy(destination, &head, 8);
    std::memcpy(destination + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, source, 4);
    std::memcpy(&tail, source + n - 4, 4);
    std::memcpy(destination, &head, 4);
    std::memcpy(destination + n - 4, &tail, 4);
  } else if (n < 4) {
    for (std::int32_t i = 0; i < n; ++i) destination[i] = source[i];
  } else {  // 17..255: 16 bytes at a time, the last 16 overlapping (no `rep movs`, whose start
            // costs more than such a copy)
    for (std::int32_t i = 0; i + 16 < n; i += 16) std::memcpy(destination + i, source + i, 16);
    std::memcpy(destination + n - 16, source + n - 16, 16);
  }
}

// The characters of a cell that is immediate or a small hunk (unpacked into `buffer` when
// immediate), or nullptr for a big hunk; `length` receives the count.
inline const std::uint8_t* short_characters(Cell c, std::uint8_t (&buffer)[4],
                                            std::int32_t& length) {
  if (!is_hunk(c)) {
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<std::uint8_t>(c >> (24 - 8 * i));
    length = immediate_length(c);
    return buffer;
  }
  const std::uint8_t* h = hunk_address(c);
  length = h[0];
  return length != 0 ? h + 1 : nullptr;
}

inline bool is_letter(std::uint8_t c) {
  // ASCII letters only: digits, punctuation and bytes above 127 separate words in proper_case and
  // are left unchanged by the conversions.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline std::uint8_t upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}
inline std::uint8_t lower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
}

// Case conversion of every character (the three bytes of an immediate string each on its own).
template <std::uint8_t (*Convert)(std::uint8_t)>
Cell convert_case(Cell s) {
  if (!is_hunk(s)) {
    // The low byte holds the length and is carried over as it is. Unused character bytes are zero,
    // which neither conversion changes.
    Cell out = s & 0xFFu;
    for (int shift = 8; shift < 32; shift += 8)
      out |= static_cast<Cell>(Convert(static_cast<std::uint8_t>(s >> shift))) << shift;
    return out;
  }
  std::int32_t n = cell_length(s);
  const std::uint8_t* in = hunk_characters(s);
  std::uint8_t* out;
  Cell c = new_string_hunk(n, out);
  for (std::int32_t i = 0; i < n; ++i) out[i] = Convert(in[i]);
  return c;
}

// Proper case of n bytes into out (may be the same array).
void proper_case(const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
  bool in_word = false;
  for (std::int32_t i = 0; i < n; ++i) {
    // Each letter is raised first and lowered again if a letter came before it, so "o'neil mc2x"
    // gives "O'Neil Mc2X". Byte i is read before it is written and not looked at again, which is
    // why both arrays may be the same.
    std::uint8_t c = upper(in[i]);
    if (!is_letter(c)) {
      in_word = false;
    } else if (in_word) {
      c = lower(c);
    } else {
      in_word = true;
    }
    out[i] = c;
  }
}

Cell proper_of(const std::uint8_t* chars, std::int32_t n) {
  if (n <= 3) {
    std::uint8_t b[3];
    proper_case(chars, b, n);
    return immediate_from(b, n);
  }
  std::uint8_t* out;
  Cell c = new_string_hunk(n, out);
  proper_case(chars, out, n);
  return c;
}

}  // namespace

// Inline expressions ------------------------------------------------------------------------

Cell cell_left(Cell s, std::int32_t n, std::int32_t line) {
  if (n < 0) raise_exception(standard_code::index_under_zero, 0, line);
  if (n == 0) return 0;
  // An n beyond the length gives the whole string, and an empty string stays 0.
  if (!is_hunk(s)) return immediate_of(s, std::min(n, immediate_length(s)));
  if (n <= 3) return immediate_from(hunk_characters(s), n);  // a hunk has at least 4 characters
  return varno_run::left_long(s, n);
}

Cell cell_right(Cell s, std::int32_t n, std::int32_t line) {
  if (n < 0) raise_exception(standard_code::index_under_zero, 0, line);
  if (is_hunk(s)) return varno_run::right_long(s, n);
  std::int32_t length = immediate_length(s);
  std::int32_t m = std::min(n, length);
  // Shifts the unwanted leading characters out at the top. For "ABC" and n = 2, a shift of 8 bits
  // leaves "BC" in the top bytes, and the new length 2 is set.
  return immediate_of((s & k_character_bits) << (8 * (length - m)), m);
}

Cell cell_tail(Cell s, std::int32_t n, std::int32_t line) {
  if (n < 0) raise_exception(standard_code::index_under_zero, 0, line);
  if (is_hunk(s)) return varno_run::erase_long(s, n);
  std::int32_t m = immediate_length(s) - n;
  // Leaving here when nothing remains also bounds the shift below: n is then less than the length,
  // so at most 2.
  if (m <= 0) return 0;
  return immediate_of((s & k_character_bits) << (8 * n), m);
}

namespace {
// A forward middle of m (4..255) characters from character a of a small hunk: from the thread's
// cache's list when it has a block, else MIDDLE.LONG.
[[gnu::noinline]] Cell middle_small_or_long(Cell s, std::int32_t a, std::int32_t b,
                                            std::int32_t m) {
  if (std::uint8_t* out = cached_small_hunk(m)) {
    copy_short(out + 1, hunk_address(s) + a, m);
    return hunk_cell(out);
  }
  return varno_run::middle_long(s, a, b);
}
}  // namespace

Cell cell_middle(Cell s, std::int32_t a, std::int32_t b, std::int32_t line) {
  if (a <= 0 || b <= 0) raise_exception(standard_code::index_not_positive, 0, line);
  if (!is_hunk(s)) return varno_run::middle_head(s, a, b);
  // A forward middle of a small hunk, served by the thread's cache: MIDDLE.LONG's result without
  // its frames, in which nothing could raise. The top slot's case is handled here, the list's
  // out of line.
  const std::uint8_t* h = hunk_address(s);
  const std::int32_t length = h[0];
  if (length == 0 || a > b) return varno_run::middle_long(s, a, b);
  if (a > length) return 0;
  const std::int32_t m = std::min(b, length) - a + 1;
  if (m <= 3) return immediate_from(h + a, m);
  if (std::uint8_t* out = top_small_hunk(m)) {
    copy_short(out + 1, h + a, m);
    return hunk_cell(out);
  }
  return middle_small_or_long(s, a, b, m);
}

namespace {
// The join of two short strings (neither empty) into a small hunk from the thread's cache's list
// when it has a block, else APPEND.A.
[[gnu::noinline]] Cell join_small_or_append(Cell a, Cell b) {
  std::uint8_t left_buffer[4], right_buffer[4];
  std::int32_t l, r;
  const std::uint8_t* left = short_characters(a, left_buffer, l);
  const std::uint8_t* right = short_characters(b, right_buffer, r);
  if (std::uint8_t* out = cached_small_hunk(l + r)) {
    copy_short(out + 1, left, l);
    copy_short(out + 1 + l, right, r);
    return hunk_cell(out);
  }
  return varno_run::append_a(a, b);
}
}  // namespace

Cell cell_concat(Cell a, Cell b) {
  if (b == 0) return copy_cell(a);
  if (a == 0) return copy_cell(b);
  // Two immediate strings that fit one: APPEND.A's first case, done here without the call.
  if (!is_hunk(a) && !is_hunk(b)) {
    std::int32_t l = immediate_length(a), t = l + immediate_length(b);
    if (t <= 3)
      return (a & k_character_bits) | ((b & k_character_bits) >> (8 * l)) |
             (static_cast<Cell>(t) << 3);
  }
  // Two short strings whose join is a small hunk that the thread's cache serves: APPEND.A's
  // result without its frame, in which nothing could raise (neither is empty, and the join is
  // far below the longest string).
  // The top slot's case is handled here, the list's out of line.
  std::uint8_t left_buffer[4], right_buffer[4];
  std::int32_t l, r;
  const std::uint8_t* left = short_characters(a, left_buffer, l);
  const std::uint8_t* right = short_characters(b, right_buffer, r);
  if (left != nullptr && right != nullptr && l + r <= k_small_max && l + r > 3) {
    if (std::uint8_t* out = top_small_hunk(l + r)) {
      copy_short(out + 1, left, l);
      copy_short(out + 1 + l, right, r);
      return hunk_cell(out);
    }
    return join_small_or_append(a, b);
  }
  return varno_run::append_a(a, b);
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

Cell left_long(Cell hunk, std::int32_t n) {
  static const Procedure k_proc{"VARNO_RUN$LEFT.LONG", 3};
  Frame frame(k_proc);
  std::int32_t length = cell_length(hunk);
  if (n >= length) return copy_cell(hunk);
  // cell_left settles all n up to 3 without coming back here: a negative n raises, 0 gives the
  // empty string and 1 to 3 give an immediate one.
  if (n <= 3) return cell_left(hunk, n);
  const std::uint8_t* source = hunk_address(hunk);
  std::uint8_t* out;
  Cell c = new_string_hunk(n, out);
  std::uint8_t* block = hunk_address(c);
  std::int32_t size;
  if (length <= k_small_max) {  // small into small: the characters keep their word positions
    copy_hunk(n + 1, source, block);
    // The copy brought the source's length byte along, so the new length can only be written after
    // it.
    block[0] = static_cast<std::uint8_t>(n);
    size = n + 1;
  } else if (n <= k_small_max) {  // big into small: shifted by three bytes
    copy_left(n, source, block);
    block[0] = static_cast<std::uint8_t>(n);
    size = n + 1;
  } else {  // big into big
    copy_hunk(n + 4, source, block);
    // Byte 0 of the header must be zero to mark a big hunk. For n = 300 the word is 0x00012C00,
    // stored as bytes 00 2C 01 00.
    std::uint32_t word = static_cast<std::uint32_t>(n) << 8;
    std::memcpy(block, &word, 4);
    size = n + 4;
  }
  // With a small source and n = 5, copy_hunk moves two words for 6 bytes, so bytes 6 and 7 hold
  // source characters 6 and 7 until they are cleared here.
  clear_tail(block, size);
  return c;
}

Cell right_long(Cell hunk, std::int32_t n) {
  static const Procedure k_proc{"VARNO_RUN$RIGHT.LONG", 3};
  Frame frame(k_proc);
  // A negative n gives the empty string here; the fault for it is raised in cell_right, before the
  // call.
  if (n <= 0) return 0;
  std::int32_t length = cell_length(hunk);
  if (n >= length) return copy_cell(hunk);
  return build(hunk_characters(hunk) + (length - n), n);
}

Cell erase_long(Cell hunk, std::int32_t n) {
  static const Procedure k_proc{"VARNO_RUN$ERASE.LONG", 3};
  Frame frame(k_proc);
  std::int32_t length = cell_length(hunk);
  if (n >= length) return 0;
  if (n <= 0) return copy_cell(hunk);
  // The rest may be short: erasing 3 of 5 characters leaves 2, which build returns as an immediate
  // string.
  return build(hunk_characters(hunk) + n, length - n);
}

Cell middle_long(Cell s, std::int32_t a, std::int32_t b) {
  static const Procedure k_proc{"VARNO_RUN$MIDDLE.LONG", 4};
  Frame frame(k_proc);
  if (a <= 0 || b <= 0) raise_exception(standard_code::index_not_positive, 0, 0);
  if (!is_hunk(s)) return middle_head(s, a, b);
  std::int32_t length = cell_length(s);
  // Empty only when both ends lie past the string; otherwise the outlying end is pulled back. In
  // "ABCDE", 3 to 9 gives "CDE", 9 to 4 gives "ED", and 6 to 9 gives nothing.
  if (a > length && b > length) return 0;
  return middle_hunk(hunk_characters(s), std::min(a, length), std::min(b, length));
}

Cell middle_head(Cell s, std::int32_t a, std::int32_t b) {
  static const Procedure k_proc{"VARNO_RUN$MIDDLE.HEAD", 4};
  Frame frame(k_proc);
  if (a <= 0 || b <= 0) raise_exception(standard_code::index_not_positive, 0, 0);
  std::int32_t length = immediate_length(s);
  // Both positions are at least 1, so an empty string always leaves here and the clamping below
  // cannot produce position 0.
  if (a > length && b > length) return 0;
  a = std::min(a, length);
  b = std::min(b, length);
  // Character i sits at bits (32 - 8i) .. (39 - 8i).
  Cell out = 0;
  std::int32_t m = 0;
  // Steps from a towards b in either direction and includes both. For "ABC" with a = 3 and b = 1
  // it takes C, B, A and places them from the top byte down.
  for (std::int32_t i = a; m < 3; i += (b >= a ? 1 : -1)) {
    out |= ((s >> (32 - 8 * i)) & 0xFFu) << (24 - 8 * m);
    ++m;
    if (i == b) break;
  }
  return out | (static_cast<Cell>(m) << 3);
}

// Does not know the string's length: a and b must already lie within it, as middle_long ensures by
// clamping.
Cell middle_hunk(const std::uint8_t* first, std::int32_t a, std::int32_t b) {
  static const Procedure k_proc{"VARNO_RUN$MIDDLE.HUNK", 4};
  Frame frame(k_proc);
  if (a <= 0 || b <= 0) raise_exception(standard_code::index_not_positive, 0, 0);
  if (b >= a) return build(first + (a - 1), b - a + 1);
  std::int32_t m = a - b + 1;
  if (m <= 3) {
    std::uint8_t bytes[3];
    for (std::int32_t k = 0; k < m; ++k) bytes[k] = first[a - 1 - k];
    return immediate_from(bytes, m);
  }
  std::uint8_t* out;
  Cell c = new_string_hunk(m, out);
  // Runs backwards from position a: with a = 5 and b = 2, m is 4 and the bytes come from first[4]
  // down to first[1].
  for (std::int32_t k = 0; k < m; ++k) out[k] = first[a - 1 - k];
  return c;
}

Cell append_a(Cell left, Cell right) {
  static const Procedure k_proc{"VARNO_RUN$APPEND.A", 3};
  Frame frame(k_proc);
  // The lengths are added in 64 bits so that the sum cannot overflow before it is compared with
  // the limit.
  std::int64_t l = cell_length(left);
  std::int64_t r = cell_length(right);
  std::int64_t t = l + r;
  // Sorts out the operands that cannot be joined; which fault is raised depends on the kinds of
  // both sides. Two immediate strings need no length test, as they reach 6 characters at most.
  if (is_hunk(right)) {
    if (is_hunk(left)) {
      if (t > k_max_string_length)
        raise_exception(as_fault(runtime_message(RuntimeRow::append_result_too_long_fault)), 0,
                        k_line_append_two_hunks_too_long);
    } else if (left == 0) {
      raise_exception(as_fault(runtime_message(RuntimeRow::nyi_append_to_null)), 0,
                      k_line_append_hunk_to_null);
    } else if (t > k_max_string_length) {
      raise_exception(as_fault(runtime_message(RuntimeRow::append_result_too_long)), 0,
                      k_line_append_result_too_long);
    }
  } else if (right == 0) {
    raise_exception(as_fault(runtime_message(RuntimeRow::nyi_right_append_null)), 0,
                    k_line_nyi_right_append_null);
  } else if (left == 0) {
    raise_exception(as_fault(runtime_message(RuntimeRow::nyi_append_to_null)), 0,
                    k_line_append_short_to_null);
  } else if (is_hunk(left) && t > k_max_string_length) {
    raise_exception(as_fault(runtime_message(RuntimeRow::append_result_too_long_fault)), 0,
                    k_line_append_short_right_too_long);
  }

  if (t <= 3)  // both immediate
    return (left & k_character_bits) | ((right & k_character_bits) >> (8 * l)) |
           (static_cast<Cell>(t) << 3);

  std::int32_t total = static_cast<std::int32_t>(t);
  std::uint8_t* out;
  Cell c = new_string_hunk(total, out);
  std::uint8_t* block = hunk_address(c);
  bool big = total > k_small_max;
  if (is_hunk(left)) {
    const std::uint8_t* source = hunk_address(left);
    // The left string is copied with its header, so its form and the result's decide the offset. A
    // big left string always gives a big result; a small one going into a big result needs its
    // characters moved from byte 1 to byte 4, which copy_huge does.
    if (source[0] == 0)
      copy_hunk(static_cast<std::int32_t>(l) + 4, source, block);  // big into big
    else if (big)
      copy_huge(static_cast<std::int32_t>(l) + 1, source, block);  // small into big
    else
      copy_hunk(static_cast<std::int32_t>(l) + 1, source, block);  // small into small
  } else {
    for (std::int32_t i = 0; i < l; ++i) out[i] = static_cast<std::uint8_t>(left >> (24 - 8 * i));
  }
  std::uint8_t buffer[3];
  auto [count, chars] = do_string(right, buffer);
  // Must come after the left copy: that one writes whole words and would overwrite the first
  // characters placed here.
  std::memcpy(out + l, chars, static_cast<std::size_t>(count));
  // The header comes last because the copies above write over the first word, with the left
  // string's header or with zeros.
  if (big) {
    std::uint32_t word = static_cast<std::uint32_t>(total) << 8;
    std::memcpy(block, &word, 4);
  } else {
    block[0] = static_cast<std::uint8_t>(total);
  }
  clear_tail(block, total + (big ? 4 : 1));
  return c;
}

Cell up_s(Cell s) {
  static const Procedure k_proc{"VARNO_RUN$UP.S", 2};
  Frame frame(k_proc);
  return convert_case<upper>(s);
}

Cell lo_s(Cell s) {
  static const Procedure k_proc{"VARNO_RUN$LO.S", 2};
  Frame frame(k_proc);
  return convert_case<lower>(s);
}

std::int32_t first_string_string(Cell s, Cell pattern) {
  static const Procedure k_proc{"VARNO_RUN$FIRST.STRING..STRING", 3, CleanUp::safe};
  return run_safe(k_proc, [&]() -> std::int32_t {
    // Tested before s is looked at, so an empty pattern raises even when s is empty.
    if (pattern == 0)
      raise_exception(as_fault(runtime_message(RuntimeRow::empty_search_pattern)), 0,
                      k_line_empty_search_pattern);
    // The pattern and s each need a buffer of their own, since both may be immediate and both are
    // read throughout the search.
    std::uint8_t pattern_buffer[3];
    auto [pattern_length, pattern_chars] = do_string(pattern, pattern_buffer);
    std::uint8_t first = pattern_chars[0];
    const std::uint8_t* rest = pattern_chars + 1;
    std::int32_t rest_length = pattern_length - 1;
    std::uint8_t buffer[3];
    auto [length, chars] = do_string(s, buffer);
    // Returns the position, counted from 1, of the first match. For "banana" and "nan", i = 3 is
    // the first 'n', 3 + 2 is within 6, and the two bytes after it match "an", so the result is 3.
    // The bounds test precedes memcmp to keep it inside s.
    for (std::int32_t i = 1; i <= length; ++i) {
      if (chars[i - 1] != first) continue;
      // The middle of s after i, clamped at the end, must equal the rest of the pattern.
      if (rest_length == 0 ||
          (i + rest_length <= length &&
           std::memcmp(chars + i, rest, static_cast<std::size_t>(rest_length)) == 0))
        return i;
    }
    return 0;
  });
}

}  // namespace varno_run

namespace varno {

Cell proper_string(Cell s) {
  static const Procedure k_proc{"VARNO$PROPER..STRING", 2, CleanUp::safe};
  return run_safe(k_proc, [&] {
    std::uint8_t buffer[3];
    auto [length, chars] = varno_run::do_string(s, buffer);
    return proper_of(chars, length);
  });
}

Cell form_method_name(Cell name) {
  static const Procedure k_proc{"VARNO$FORM.METHOD.NAME", 2, CleanUp::safe};
  return run_safe(k_proc, [&]() -> Cell {
    std::uint8_t buffer[3];
    auto [length, chars] = varno_run::do_string(name, buffer);
    // Only the first '$' is replaced, by two backquotes, so the result is one character longer.
    // "io$read_all" becomes "Io``Read_All": backquote and underscore are not letters, so each
    // starts a new word.
    const void* dollar = std::memchr(chars, '$', static_cast<std::size_t>(length));
    if (dollar == nullptr) return proper_of(chars, length);
    if (length >= k_max_string_length)
      raise_exception(as_fault(runtime_message(RuntimeRow::append_result_too_long_fault)), 0,
                      0);  // the result would not fit a cell
    std::int32_t at = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(dollar) - chars);
    std::int32_t n = length + 1;
    std::uint8_t small[4];
    std::uint8_t* out = small;
    Cell c = 0;
    if (n > 3) c = new_string_hunk(n, out);
    // Holds the new hunk until release hands it to the caller. For a result of at most 3
    // characters c is 0 and the bytes are in small.
    OwnedCell result = OwnedCell::adopt(c);
    std::memcpy(out, chars, static_cast<std::size_t>(at));
    out[at] = '`';
    out[at + 1] = '`';
    std::memcpy(out + at + 2, chars + at + 1, static_cast<std::size_t>(length - at - 1));
    // Converts in place after the backquotes are in, so that the letter following them is
    // capitalised.
    proper_case(out, out, n);
    if (n <= 3) return immediate_from(out, n);
    return result.release();
  });
}

Cell method_name_constant(Cell name) {
  std::uint8_t buffer[3];
  auto [length, chars] = varno_run::do_string(name, buffer);
  std::uint8_t out[k_method_name_constant_max + 1];
  if (length > k_method_name_constant_max) return 0;
  const void* dollar = std::memchr(chars, '$', static_cast<std::size_t>(length));
  std::int32_t n = length;
  if (dollar == nullptr) {
    std::memcpy(out, chars, static_cast<std::size_t>(length));
  } else {
    std::int32_t at = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(dollar) - chars);
    std::memcpy(out, chars, static_cast<std::size_t>(at));
    out[at] = '`';
    out[at + 1] = '`';
    std::memcpy(out + at + 2, chars + at + 1, static_cast<std::size_t>(length - at - 1));
    n = length + 1;
  }
  proper_case(out, out, n);
  return constant_cell(
      std::string_view(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n)));
}

std::int32_t first_character_string(Cell s, std::uint8_t c, std::int32_t start) {
  static const Procedure k_proc{"VARNO$FIRST.CHARACTER..STRING", 3, CleanUp::safe};
  return run_safe(k_proc, [&]() -> std::int32_t {
    if (start == 0 || start == 1) {
      std::uint8_t buffer[3];
      auto [length, chars] = varno_run::do_string(s, buffer);
      const void* at = std::memchr(chars, c, static_cast<std::size_t>(length));
      return at == nullptr
                 ? 0
                 : static_cast<std::int32_t>(static_cast<const std::uint8_t*>(at) - chars) + 1;
    }
    std::int32_t length = cell_length(s);
    if (start > length)
      raise_exception(as_fault(binder_message(BinderRow::character_past_the_string)), 0,
                      k_line_character_past_the_string);
    for (std::int32_t i = start; i <= length; ++i)
      if (cell_char_at(s, i, 18) == c) return i;
    return 0;
  });
}

Cell c_to_string(const char* text) {
  static const Procedure k_proc{"VARNO$C.TO.STRING", 2, CleanUp::safe};
  return run_safe(k_proc, [&]() -> Cell {
    // A null pointer gives the same empty string as "".
    if (text == nullptr) return 0;
    std::size_t n = std::strlen(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    if (n > static_cast<std::size_t>(k_max_string_length)) {
      // Appending the next character to the longest string fails in the append, as it would
      // one character at a time.
      OwnedCell longest = OwnedCell::adopt(build(bytes, k_max_string_length));
      OwnedCell next = OwnedCell::adopt(immediate_from(bytes + k_max_string_length, 1));
      // The total is one over the limit, so append_a raises and the build below is not reached
      // with a length that is too large.
      varno_run::append_a(longest, next);
    }
    return build(bytes, static_cast<std::int32_t>(n));
  });
}

}  // namespace varno
