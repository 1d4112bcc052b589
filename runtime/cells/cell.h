// Cells: the runtime's 32-bit string values.
//
// A cell is one 32-bit word. Bit 0 clear: an immediate string of 0..3 characters (the empty string
// is 0; bits 3-4 hold the length; the first character is in bits 24-31, the second in 16-23, the
// third in 8-15, unused bytes zero). Bit 0 set: the address plus 1 of a hunk in the hunk store
// (hunks live below 4 GiB). A small hunk (4..255 characters) is the length byte followed by the
// characters; a big hunk (256..16,777,215) is a little-endian word length x 256 followed by the
// characters. Padding up to the end of the last word is always zero, and every string is in
// canonical form: the form is chosen by the length alone.
//
// Ownership: a cell held in a variable, field or array element owns its hunk; arguments are
// borrowed; results are new cells owned by the caller. OwnedCell is the C++ owner of a cell
// variable: assignment copies, destruction releases (which is also the frame's drain).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace varno {

using Cell = std::uint32_t;

constexpr std::int32_t k_max_string_length = 16'777'215;

inline constexpr bool is_hunk(Cell c) {
  return (c & 1u) != 0;
}
inline std::uint8_t* hunk_address(Cell c) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(c - 1));
}
inline Cell hunk_cell(const void* address) {
  return static_cast<Cell>(reinterpret_cast<std::uintptr_t>(address)) + 1;
}

// An immediate string of 0..3 characters, built at compile time where the text is constant.
inline constexpr Cell immediate_cell(std::string_view text) {
  Cell c = static_cast<Cell>(text.size()) << 3;
  for (std::size_t i = 0; i < text.size(); ++i)
    c |= static_cast<Cell>(static_cast<std::uint8_t>(text[i])) << (24 - 8 * i);
  return text.empty() ? 0 : c;
}

// Size in bytes of the hunk a hunk cell points to (length + 1 small, length + 4 big).
inline std::int32_t hunk_size(const std::uint8_t* hunk) {
  if (hunk[0] != 0) return hunk[0] + 1;
  std::uint32_t word;
  std::memcpy(&word, hunk, 4);
  return static_cast<std::int32_t>(word >> 8) + 4;
}

// Length of the string in a cell.
std::int32_t cell_length(Cell c);
// Character i (1-based); 0 beyond the end. i <= 0 raises standard code 13 with `line` (the
// source line of the expression; the raise names the calling procedure).
std::uint8_t cell_char_at(Cell c, std::int32_t i, std::int32_t line = 0);
// Equal length and characters (word-wise fast path over canonical, zero-padded cells).
bool cell_equal(Cell a, Cell b);
// Releases the hunk of a hunk cell (does nothing for an immediate string).
void release_cell(Cell c);

// A view of the characters of a cell. For an immediate string the characters are unpacked into
// the caller's 3-byte buffer. The view is valid while the cell lives (and the buffer).
std::string_view cell_view(Cell c, char (&buffer)[3]);
// The characters as a std::string (for tests, and where a library call wants one).
std::string cell_string(Cell c);

// A new cell owned by the caller, holding `text` in canonical form. Texts longer than the string
// limit are refused with a fault; building a hunk can raise the store's faults.
Cell new_cell(std::string_view text);
// A new hunk cell for a string of `length` characters (4..16,777,215; canonical layout chosen by
// the length) with its length byte or header word written and its padding zero. `characters` is
// set to character 1; the caller fills all `length` of them. Owned by the caller.
Cell new_string_hunk(std::int32_t length, std::uint8_t*& characters);
// new_string_hunk when the calling thread's cache of free blocks can serve it (hunks.h), else 0
// and nothing is made. It takes no lock and never raises, so a procedure that raises nothing
// else may call it before it opens its frame, and open the frame only to call new_string_hunk.
Cell new_cached_string_hunk(std::int32_t length, std::uint8_t*& characters) noexcept;
// A new cell (owned) holding `length` bytes from `characters`, in canonical form.
Cell new_string(const std::uint8_t* characters, std::int32_t length);
// The cell of a never-released string constant. Equal texts give the same cell (for the first
// 8,192 texts; past that each call lays out a cell of its own). Immediate for 0..3 characters;
// otherwise a hunk in static low memory that nothing may release. Takes no lock and asks nothing
// of the standard library's heap, so that a raise can name its procedure whatever has failed.
Cell constant_cell(std::string_view text);

// Counts kept for tests: how many hunks the calling thread released (release_cell, free_long and
// the owners).
std::uint64_t release_count();

// The owner of a cell variable. Starts empty; copying makes an independent copy of a hunk;
// assigning releases the previous value after the new one is stored; destruction releases.
class OwnedCell {
 public:
  OwnedCell() noexcept = default;
  // Takes ownership of a cell that the caller owns (a result).
  static OwnedCell adopt(Cell c) noexcept {
    OwnedCell o;
    o.cell_ = c;
    return o;
  }
  OwnedCell(const OwnedCell& other);
  OwnedCell(OwnedCell&& other) noexcept : cell_(std::exchange(other.cell_, 0)) {}
  OwnedCell& operator=(const OwnedCell& other) {
    assign_copy(other.cell_);
    return *this;
  }
  OwnedCell& operator=(OwnedCell&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~OwnedCell() {
    if (is_hunk(cell_)) release_cell(cell_);
  }

  Cell get() const noexcept { return cell_; }
  operator Cell() const noexcept { return cell_; }
  // Stores an owned result, releasing the previous value afterwards.
  void reset(Cell owned = 0) noexcept {
    Cell old = std::exchange(cell_, owned);
    if (is_hunk(old) && old != owned) release_cell(old);
  }
  // Stores a copy of a borrowed value (VARNO_RUN$COPY.TEXT for hunks).
  void assign_copy(Cell borrowed);
  // Gives up ownership: the caller owns the returned cell; this owner becomes empty.
  Cell release() noexcept { return std::exchange(cell_, 0); }

 private:
  Cell cell_ = 0;
};

}  // namespace varno

namespace varno_run {
// VARNO_RUN$COPY.HEAD: a new hunk, duplicate of the hunk at `hunk`; returns its cell (owned).
varno::Cell copy_head(const std::uint8_t* hunk);
// VARNO_RUN$COPY.TEXT: assignment of a hunk value to a cell variable (no-op when it already
// holds that very hunk; otherwise releases the old hunk, then stores a duplicate).
void copy_text(varno::Cell& destination, const std::uint8_t* source_hunk);
// VARNO_RUN$FREE_LONG: release given the hunk address.
void free_long(std::uint8_t* hunk);
// VARNO_RUN$DO.STRING: count and address of the characters; an immediate string is unpacked into
// `buffer`.
std::pair<std::int32_t, const std::uint8_t*> do_string(varno::Cell c, std::uint8_t (&buffer)[3]);
}  // namespace varno_run

namespace varno {

// A copy of a borrowed cell that the caller owns (a hunk is duplicated).
inline Cell copy_cell(Cell c) {
  return is_hunk(c) ? varno_run::copy_head(hunk_address(c)) : c;
}

}  // namespace varno
