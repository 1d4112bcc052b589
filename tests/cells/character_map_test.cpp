/*
 * Checks the two character tables, one per namespace, against expected class bits, against each
 * other and against the digit tests that use no table. The fixture fills both tables once, before
 * its first test, and its tests share them, so none may leave an entry changed. The last test
 * builds a private table and needs no fixture.
 */
#include "runtime/cells/character_map.h"

#include <gtest/gtest.h>

#include <string>

using namespace varno;

namespace {

// Bit numbers must lie in 0 to 31, as a wider shift is undefined. A repeated number does no harm.
// For example, {4, 18} gives 0x10 | 0x40000 = 0x40010.
std::uint32_t bits(std::initializer_list<int> list) {
  std::uint32_t m = 0;
  for (int b : list) m |= 1u << b;
  return m;
}

class CharacterMap : public ::testing::Test {
 protected:
  // Both calls are needed, since each namespace keeps its own table, and zero is the flag that
  // fills it.
  static void SetUpTestSuite() {
    varno::character_map(0);
    varno_run::character_map(0);
  }
};

// The plain digit tests that readers use without a table say what both tables say, for every byte.
TEST_F(CharacterMap, PlainDigitTestsAgreeWithBothTables) {
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    for (const CharacterTable* table : {&varno::character_table(), &varno_run::character_table()}) {
      // The masked bit need not be bit 0, so it is compared with zero before it meets a bool.
      EXPECT_EQ(is_decimal_character(byte), ((*table)[byte] & k_class_decimal) != 0) << c;
      EXPECT_EQ(is_hexadecimal_character(byte), ((*table)[byte] & k_class_hexadecimal) != 0) << c;
    }
  }
}

TEST_F(CharacterMap, EntriesAsTabled) {
  const std::pair<int, std::uint32_t> rows[] = {
      {'5', bits({1, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})},
      {'P', bits({0, 1, 2, 4, 8, 9, 10, 11, 12, 13, 14, 15, 18})},
      {'8', bits({1, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})},
      {'a', bits({0, 1, 3, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18})},
      {'g', bits({0, 1, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 18})},
      {'F', bits({0, 1, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18})},
      {' ', bits({4, 18})},
      {'~', bits({4, 11, 12, 13, 18})},
      {'_', bits({4, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18})},
      {'`', bits({4, 8, 9, 10, 11, 18})},
      {'$', bits({4, 8, 9, 10, 11, 12, 13, 14, 15, 18})},
      {'#', bits({4, 9, 10, 11, 12, 13, 14, 15, 16, 18})},
      {'.', bits({4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})},
      {'/', bits({4, 10, 11, 12, 13, 18})},
      {'\\', bits({4, 10, 11, 14, 15, 18})},
      {'*', bits({4, 10, 11, 12, 13, 14, 15, 18})},
      {'?', bits({4, 10, 11, 12, 13, 14, 15, 18})},
      {'!', bits({4, 10, 11, 18})},
      {'"', bits({4, 10, 11, 18})},
      {'\'', bits({4, 10, 11, 18})},
      {'+', bits({4, 10, 11, 18})},
      {'-', bits({4, 10, 11, 18})},
      {'%', bits({4, 11, 18})},
      {'@', bits({4, 11, 18})},
      {',', bits({4, 18})},
      {'\t', bits({18})},
      {'\n', bits({18})},
      {'\f', bits({18})},
      {'\r', bits({18})},
      {11, 0},
      {0, 0},
      {127, 0},
      {128, 0},
      {255, 0},
  };
  for (const auto& [c, expected] : rows) {
    EXPECT_EQ(varno::character_table()[static_cast<std::size_t>(c)], expected) << "byte " << c;
    EXPECT_EQ(varno_run::character_table()[static_cast<std::size_t>(c)], expected) << "byte " << c;
  }
}

TEST_F(CharacterMap, BothTablesAreTheSame) {
  EXPECT_EQ(varno::character_table(), varno_run::character_table());
}

TEST_F(CharacterMap, NonzeroFlagChangesNothing) {
  // This must be a copy, not a reference, or the table would be compared with itself.
  CharacterTable before = varno_run::character_table();
  varno::character_map(1);
  varno_run::character_map(0xFF);
  EXPECT_EQ(varno_run::character_table(), before);
  EXPECT_EQ(varno::character_table(), before);
}

TEST(CharacterTableBuild, ClearsEveryEntryFirst) {
  CharacterTable t;
  // With all bits set beforehand, an entry that the fill skips or merely ORs into stands out.
  t.fill(0xFFFFFFFFu);
  fill_character_table(t);
  for (int c = 128; c < 256; ++c) EXPECT_EQ(t[static_cast<std::size_t>(c)], 0u);
  int decimal = 0, hexadecimal = 0;
  for (std::uint32_t e : t) {
    decimal += (e & k_class_decimal) != 0;
    hexadecimal += (e & k_class_hexadecimal) != 0;
  }
  // Ten digits, and with A to F and a to f that makes 10 + 6 + 6 = 22. A leftover full entry would
  // raise both counts.
  EXPECT_EQ(decimal, 10);
  EXPECT_EQ(hexadecimal, 22);
}

}  // namespace
