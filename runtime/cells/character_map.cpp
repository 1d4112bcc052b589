/*
 * Computes the 256 class masks as one compile-time constant and gives each library a pointer that
 * starts at an all-zero table. Calling a module body with flag 0 runs that library's builder,
 * which only redirects its pointer to the finished constant; no mask is computed or copied then.
 * Readers follow the pointer at each call, so the build has to come before the first lookup. The
 * pointers are plain variables, so the switch must also be over before other threads read.
 */
#include "runtime/cells/character_map.h"

#include "runtime/cells/character_map_testing.h"
#include "runtime/exceptions/procedure.h"

namespace varno {

namespace {

constexpr void set_range(CharacterTable& t, char from, char to, std::uint32_t mask) {
  // The casts keep bytes above 127 from becoming negative indexes where char is signed, and the
  // int counter lets a range ending at 255 terminate.
  for (int c = static_cast<unsigned char>(from); c <= static_cast<unsigned char>(to); ++c)
    t[static_cast<std::size_t>(c)] |= mask;
}

constexpr void set_each(CharacterTable& t, const char* chars, std::uint32_t mask) {
  for (; *chars != '\0'; ++chars) t[static_cast<unsigned char>(*chars)] |= mask;
}

constexpr void set_letters(CharacterTable& t, std::uint32_t mask) {
  set_range(t, 'A', 'Z', mask);
  set_range(t, 'a', 'z', mask);
}

constexpr void set_alphanumerics(CharacterTable& t, std::uint32_t mask) {
  set_range(t, '0', '9', mask);
  set_letters(t, mask);
}

constexpr void fill_table(CharacterTable& t) {
  // The setters only OR bits in, so old contents must be cleared first. Each byte then gathers its
  // classes: 'A' ends as 0x6FF57, tab as 0x40000 alone.
  t.fill(0);
  set_letters(t, k_class_letter);
  set_alphanumerics(t, k_class_alphanumeric);
  set_range(t, 'A', 'Z', k_class_upper);
  set_range(t, 'a', 'z', k_class_lower);
  set_range(t, ' ', '~', k_class_printable);
  set_range(t, '0', '9', k_class_decimal);
  set_range(t, '0', '9', k_class_hexadecimal);
  set_range(t, 'A', 'F', k_class_hexadecimal);
  set_range(t, 'a', 'f', k_class_hexadecimal);
  set_range(t, '0', '7', k_class_octal);

  set_letters(t, k_class_name_start);
  set_each(t, "$_`", k_class_name_start);

  set_alphanumerics(t, k_class_name);
  set_each(t, "#$._`", k_class_name);

  for (std::uint32_t mask : {k_class_word, k_class_word_extended}) {
    set_alphanumerics(t, mask);
    set_each(t, "!\"#$'*+-./?\\_`", mask);
  }
  set_each(t, "%@~", k_class_word_extended);

  for (std::uint32_t mask : {k_class_file, k_class_file_alternate}) {
    set_alphanumerics(t, mask);
    set_each(t, "#$*./?_~", mask);
  }
  for (std::uint32_t mask : {k_class_path, k_class_path_alternate}) {
    set_alphanumerics(t, mask);
    set_each(t, "#$*.?\\_", mask);
  }

  set_range(t, '0', '9', k_class_number);
  set_each(t, "#.", k_class_number);

  set_range(t, '0', '9', k_class_hex_number);
  set_range(t, 'A', 'F', k_class_hex_number);
  set_range(t, 'a', 'f', k_class_hex_number);
  set_each(t, "._", k_class_hex_number);

  set_range(t, ' ', '~', k_class_text);
  // Bytes outside space to '~', apart from these four, keep mask 0 and so belong to no class.
  set_each(t, "\t\n\f\r", k_class_text);
}

}  // namespace

void fill_character_table(CharacterTable& t) {
  fill_table(t);
}

namespace {

// What the builder stores, made when the program is compiled: building a table makes it this
// one, so that start-up writes no page for it. Until then a table is all zero.
constexpr CharacterTable k_built = [] {
  CharacterTable t{};
  fill_table(t);
  return t;
}();
constexpr CharacterTable k_empty{};

// Starting at a real table means a lookup before the build finds no classes rather than a null
// pointer.
const CharacterTable* g_varno_table = &k_empty;
const CharacterTable* g_varno_run_table = &k_empty;

// The table builders (safe procedures) and the module bodies of both libraries share these.
void build_table(const Procedure& builder, const CharacterTable*& table) {
  // Only an address is stored, so building again changes nothing.
  run_safe(builder, [&] { table = &k_built; });
}

void run_body(const Procedure& body, std::uint8_t flag, void (*builder)()) {
  // The frame opens before the flag is tested, so the builder runs inside the body's frame.
  Frame frame(body);
  if (flag == 0) builder();
}

}  // namespace

}  // namespace varno

namespace varno {

// A reference kept from before the build goes on reading the all-zero table.
const CharacterTable& character_table() {
  return *g_varno_table;
}

void build_character_map() {
  static const Procedure k_proc{"VARNO$CHARACTER.MAP", 0, CleanUp::safe};
  build_table(k_proc, g_varno_table);
}

void character_map(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO$CHARACTER.MAP", 1};
  run_body(k_proc, flag, build_character_map);
}

}  // namespace varno

namespace varno {
void clear_character_tables_for_testing() {
  // Only the pointers move; a later build restores the full tables.
  g_varno_table = &k_empty;
  g_varno_run_table = &k_empty;
}
}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

const CharacterTable& character_table() {
  return *g_varno_run_table;
}

void build_character_map() {
  static const Procedure k_proc{"VARNO_RUN$CHARACTER.MAP", 0, CleanUp::safe};
  build_table(k_proc, g_varno_run_table);
}

void character_map(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO_RUN$CHARACTER.MAP", 1};
  // The unqualified builder name means this namespace's own, which hides the one the
  // using-directive brings in.
  run_body(k_proc, flag, build_character_map);
}

}  // namespace varno_run
