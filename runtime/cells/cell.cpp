#include "runtime/cells/cell.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/pages.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/internal/thread_cache.h"
#include "runtime/exceptions/raise.h"

namespace varno {

namespace {
thread_local std::uint64_t t_releases = 0;

// The hunk layout of a string: a small hunk (1..255 characters) holds its length in its first
// byte and the characters after it; a big hunk holds 0 in its first byte and the length in the
// upper 24 bits of its first word, the characters from its fifth byte on.
// Writes the length of a string of `length` characters at `hunk`; answers where the characters go.
std::uint8_t* lay_out_length(std::uint8_t* hunk, std::size_t length) {
  if (length <= 255) {
    hunk[0] = static_cast<std::uint8_t>(length);
    return hunk + 1;
  }
  const std::uint32_t word = static_cast<std::uint32_t>(length) << 8;
  std::memcpy(hunk, &word, 4);
  return hunk + 4;
}
// Where the characters of a string hunk start.
const std::uint8_t* characters_of(const std::uint8_t* hunk) {
  return hunk[0] != 0 ? hunk + 1 : hunk + 4;
}

// Writes `text` as a hunk of canonical layout at `hunk` (at least hunk-size bytes, last word
// zeroed by the store).
void lay_out(std::uint8_t* hunk, std::string_view text) {
  std::memcpy(lay_out_length(hunk, text.size()), text.data(), text.size());
}

std::int32_t layout_size(std::size_t length) {
  return static_cast<std::int32_t>(length <= 255 ? length + 1 : length + 4);
}

namespace hunk_cache = varno_run::hunk_cache;

// The block of a new string hunk of `size` bytes: the thread's cache first, without a call into
// the store; NEW.HUNK when it has none.
inline std::uint8_t* string_block(std::int32_t size) {
  if (size <= hunk_cache::k_cached_max)
    if (void* block = hunk_cache::pop(size)) return static_cast<std::uint8_t*>(block);
  return static_cast<std::uint8_t*>(varno_run::new_hunk(size));
}

// A released hunk that its class's top slot cannot take: on the thread's cache's list, or to the
// store. Out of line, so that the slot's case saves no registers.
[[gnu::noinline]] void free_string_hunk_elsewhere(std::uint8_t* hunk) {
  const std::int32_t size = hunk_size(hunk);
  if (size <= hunk_cache::k_cached_max && hunk_cache::push(size, hunk)) return;
  varno_run::free_hunk(size, hunk);
}

// VARNO_RUN$FREE_LONG: the hunk goes back, on the thread's cache first.
inline void free_string_hunk(std::uint8_t* hunk) {
  ++t_releases;
  if (hunk[0] != 0 && hunk_cache::push_top(hunk[0] + 1, hunk)) return;  // a small hunk
  free_string_hunk_elsewhere(hunk);
}
}  // namespace

std::int32_t cell_length(Cell c) {
  if (!is_hunk(c)) return static_cast<std::int32_t>((c >> 3) & 3);
  const std::uint8_t* h = hunk_address(c);
  if (h[0] != 0) return h[0];
  std::uint32_t word;
  std::memcpy(&word, h, 4);
  return static_cast<std::int32_t>(word >> 8);
}

std::uint8_t cell_char_at(Cell c, std::int32_t i, std::int32_t line) {
  if (i <= 0) raise_exception(standard_code::index_not_positive, 0, line);
  if (i > cell_length(c)) return 0;
  if (!is_hunk(c)) return static_cast<std::uint8_t>(c >> (32 - 8 * i));
  return characters_of(hunk_address(c))[i - 1];
}

bool cell_equal(Cell a, Cell b) {
  if (a == b) return true;
  if (!is_hunk(a) || !is_hunk(b)) return false;
  const std::uint8_t* x = hunk_address(a);
  const std::uint8_t* y = hunk_address(b);
  std::uint32_t wx, wy;
  std::memcpy(&wx, x, 4);
  std::memcpy(&wy, y, 4);
  if (wx != wy) return false;
  // Same first word: same layout and length. Compare the remaining words up to and including the
  // word that holds the last character; padding is zero by construction.
  std::int32_t size = hunk_size(x);
  return std::memcmp(x + 4, y + 4, static_cast<std::size_t>((size + 3) / 4 * 4 - 4)) == 0;
}

void release_cell(Cell c) {
  if (!is_hunk(c)) return;
  free_string_hunk(hunk_address(c));
}

std::string_view cell_view(Cell c, char (&buffer)[3]) {
  std::int32_t n = cell_length(c);
  if (!is_hunk(c)) {
    for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>(c >> (24 - 8 * i));
    return {buffer, static_cast<std::size_t>(n)};
  }
  const std::uint8_t* h = hunk_address(c);
  return {reinterpret_cast<const char*>(characters_of(h)), static_cast<std::size_t>(n)};
}

std::string cell_string(Cell c) {
  char buffer[3];
  return std::string(cell_view(c, buffer));
}

Cell new_cell(std::string_view text) {
  if (text.size() <= 3) return immediate_cell(text);
  if (text.size() > static_cast<std::size_t>(k_max_string_length))
    raise_exception(as_fault(runtime_message(RuntimeRow::append_result_too_long_fault)), 0, 0);
  std::uint8_t* h = string_block(layout_size(text.size()));
  lay_out(h, text);
  return hunk_cell(h);
}

Cell new_string_hunk(std::int32_t length, std::uint8_t*& characters) {
  std::uint8_t* h = string_block(layout_size(static_cast<std::size_t>(length)));
  characters = lay_out_length(h, static_cast<std::size_t>(length));
  return hunk_cell(h);
}

Cell new_cached_string_hunk(std::int32_t length, std::uint8_t*& characters) noexcept {
  const std::int32_t size = layout_size(static_cast<std::size_t>(length));
  if (size > hunk_cache::k_cached_max) return 0;
  auto* h = static_cast<std::uint8_t*>(hunk_cache::pop(size));
  if (h == nullptr) return 0;
  characters = lay_out_length(h, static_cast<std::size_t>(length));
  return hunk_cell(h);
}

Cell new_string(const std::uint8_t* characters, std::int32_t length) {
  return new_cell(std::string_view(reinterpret_cast<const char*>(characters),
                                   static_cast<std::size_t>(length)));
}

// The constants live in a table of slots without a lock (a raise looks up recorded names and
// messages here, and must neither wait for a lock that a faulting thread holds nor ask the
// standard library's heap for memory). A text's slots are probed from its hash; an empty slot is
// claimed with a compare-and-swap of the new hunk's cell. A thread that loses the race for a slot
// compares the winner's text and, when it differs, takes its hunk on to the next slot. When the
// table is full a constant is laid out on its own (equal texts then no longer share a cell).
//
// The probes run through two levels: a few slots of a small first level, then the large second
// one. A run that makes a few dozen constants finds room in the first level, which is taken from
// the same static low memory as the constants' own hunks (pages that the run writes anyway); the
// second level's pages cost nothing until a program makes enough constants to reach them. Slots
// are never emptied, so a text that went on to the second level finds its first-level slots
// still taken the next time and goes on again.
namespace {

constexpr std::size_t k_first_slots = 256;       // 1 KiB
constexpr std::size_t k_first_probes = 16;       // of the first level, before the second
constexpr std::size_t k_second_slots = 1 << 13;  // 32 KiB
std::atomic<std::atomic<Cell>*> g_first_level{nullptr};
std::atomic<Cell> g_second_level[k_second_slots];

std::atomic<Cell>* first_level() {
  std::atomic<Cell>* table = g_first_level.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  // Every slot starts empty. A thread that loses the race leaves its copy unused (1 KiB, once).
  void* memory = platform::low_static(sizeof(std::atomic<Cell>) * k_first_slots);
  auto* fresh = static_cast<std::atomic<Cell>*>(memory);
  for (std::size_t i = 0; i < k_first_slots; ++i) new (&fresh[i]) std::atomic<Cell>(0);
  if (g_first_level.compare_exchange_strong(table, fresh, std::memory_order_acq_rel)) return fresh;
  return table;
}

std::size_t text_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

bool holds_text(Cell c, std::string_view text) {
  char buffer[3];
  return cell_view(c, buffer) == text;
}

Cell lay_out_constant(std::string_view text) {
  std::int32_t size = layout_size(text.size());
  auto* h = static_cast<std::uint8_t*>(platform::low_static(static_cast<std::size_t>(size + 4)));
  lay_out(h, text);
  return hunk_cell(h);
}

// One probe: the cell of `text` when `slot` holds it or was claimed for it (with `fresh`, laid
// out on the first claim), else 0.
Cell probe(std::atomic<Cell>& slot, std::string_view text, Cell& fresh) {
  Cell c = slot.load(std::memory_order_acquire);
  if (c == 0) {
    if (fresh == 0) fresh = lay_out_constant(text);
    if (slot.compare_exchange_strong(c, fresh, std::memory_order_acq_rel)) return fresh;
  }
  return holds_text(c, text) ? c : 0;  // the unused hunk, if any, stays in static memory
}

}  // namespace

Cell constant_cell(std::string_view text) {
  if (text.size() <= 3) return immediate_cell(text);
  Cell fresh = 0;
  const std::size_t at = text_hash(text);
  std::atomic<Cell>* first = first_level();
  for (std::size_t i = 0; i < k_first_probes; ++i)
    if (Cell c = probe(first[(at + i) & (k_first_slots - 1)], text, fresh)) return c;
  for (std::size_t i = 0; i < k_second_slots; ++i)
    if (Cell c = probe(g_second_level[(at + i) & (k_second_slots - 1)], text, fresh)) return c;
  return fresh != 0 ? fresh : lay_out_constant(text);
}

std::uint64_t release_count() {
  return t_releases;
}

OwnedCell::OwnedCell(const OwnedCell& other) : cell_(copy_cell(other.cell_)) {}

void OwnedCell::assign_copy(Cell borrowed) {
  if (!is_hunk(borrowed)) {
    reset(borrowed);
    return;
  }
  varno_run::copy_text(cell_, hunk_address(borrowed));
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

Cell copy_head(const std::uint8_t* hunk) {
  std::int32_t size = hunk_size(hunk);
  void* copy = new_hunk(size);
  copy_hunk(size, hunk, copy);
  return hunk_cell(copy);
}

void copy_text(Cell& destination, const std::uint8_t* source_hunk) {
  if (is_hunk(destination) && hunk_address(destination) == source_hunk) return;
  if (is_hunk(destination)) {
    free_long(hunk_address(destination));
    destination = 0;
  }
  destination = copy_head(source_hunk);
}

void free_long(std::uint8_t* hunk) {
  free_string_hunk(hunk);
}

std::pair<std::int32_t, const std::uint8_t*> do_string(Cell c, std::uint8_t (&buffer)[3]) {
  std::int32_t n = cell_length(c);
  if (!is_hunk(c)) {
    for (int i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>(c >> (24 - 8 * i));
    return {n, buffer};
  }
  const std::uint8_t* h = hunk_address(c);
  return {n, characters_of(h)};
}

}  // namespace varno_run
