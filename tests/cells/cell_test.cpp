/*
 * Pins down how a text is held in a cell and who owns it. Up to three characters sit in the cell
 * value itself; longer texts live in hunks, with a one-byte count up to 255 characters and a
 * four-byte head beyond. The ownership tests measure differences in a shared release counter, so
 * nothing else may release hunks between their readings.
 */
#include "runtime/cells/cell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/cells/strings.h"
#include "tests/cells/cell_checks.h"
#include "tests/support/exception_fixture.h"

using namespace varno;

namespace {

// Adopting hands the cell from new_cell to the wrapper, whose destructor then gives back its hunk,
// if it has one.
OwnedCell make(const std::string& s) {
  return OwnedCell::adopt(new_cell(s));
}

TEST(CellLayout, ImmediateValues) {
  const std::pair<const char*, Cell> cases[] = {
      {"", 0u},           {"R", 0x52000008u},    {"0", 0x30000008u},    {"-", 0x2D000008u},
      {";", 0x3B000008u}, {"\r\n", 0x0D0A0010u}, {"\"\"", 0x22220010u}, {"abc", 0x61626318u},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(immediate_cell(text), value) << text;
    OwnedCell c = make(text);
    EXPECT_EQ(c.get(), value) << text;
    EXPECT_EQ(cell_length(c), static_cast<std::int32_t>(std::strlen(text)));
  }
}

TEST(CellLayout, FormAtTheBoundaries) {
  for (std::size_t n : {3, 4, 5, 254, 255, 256, 257, 4096, 70000}) {
    std::string text = text_of(n);
    OwnedCell c = make(text);
    EXPECT_TRUE(holds(c, text)) << n;
    EXPECT_EQ(cell_length(c), static_cast<std::int32_t>(n));
    EXPECT_EQ(cell_string(c), text);
    // A hunk's size is the text plus its count: 255 gives 255 + 1 = 256 bytes, 256 gives 256 + 4 =
    // 260. Three characters make no hunk, hence the guard.
    if (n >= 4) {
      EXPECT_EQ(hunk_size(hunk_address(c)), static_cast<std::int32_t>(n <= 255 ? n + 1 : n + 4));
    }
  }
  // 255 characters: a small hunk of 256 bytes; 256: a big hunk whose first word is 256 x 256.
  OwnedCell big = make(text_of(256));
  std::uint32_t first;
  // The length is stored times 256, so on a little-endian machine the first byte is zero, which a
  // small hunk, holding 4 to 255 there, can't have.
  std::memcpy(&first, hunk_address(big), 4);
  EXPECT_EQ(first, 65536u);
}

TEST(CellLayout, AppendingToAnImmediateGivesASmallHunk) {
  OwnedCell c = OwnedCell::adopt(cell_concat(immediate_cell("abc"), immediate_cell("d")));
  ASSERT_TRUE(is_hunk(c));
  const std::uint8_t* h = hunk_address(c);
  EXPECT_EQ(h[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 1), 4), "abcd");
  EXPECT_EQ(hunk_address(c)[5], 0);  // padding
}

TEST(CellCharacters, Positions) {
  OwnedCell big = make(text_of(300));
  OwnedCell small = make("hello");
  EXPECT_EQ(cell_char_at(immediate_cell("ab"), 1), 'a');
  EXPECT_EQ(cell_char_at(immediate_cell("ab"), 2), 'b');
  EXPECT_EQ(cell_char_at(immediate_cell("ab"), 3), 0);
  EXPECT_EQ(cell_char_at(0, 1), 0);
  EXPECT_EQ(cell_char_at(small, 5), 'o');
  EXPECT_EQ(cell_char_at(small, 6), 0);
  EXPECT_EQ(cell_char_at(big, 1), 'a');
  EXPECT_EQ(cell_char_at(big, 300), text_of(300)[299]);
  EXPECT_EQ(cell_char_at(big, 301), 0);
  // Positions count from one. Past the end the answer is 0, but below one the call raises, and the
  // number passed as third argument is expected back in the report.
  EXPECT_RAISES([] { cell_char_at(immediate_cell("ab"), 0, 12); }, 13u, 0u, 12);
  EXPECT_RAISES([] { cell_char_at(immediate_cell("ab"), -5, 9); }, 13u, 0u, 9);
}

TEST(CellEquality, Cases) {
  std::string a257 = text_of(257), b257 = a257;
  b257.back() = '!';
  struct Case {
    std::string a, b;
    bool equal;
  };
  // Pairs of equal length that differ do so in the last character, so a comparison that stops
  // early fails. The last pair sets a small hunk against a big one whose text merely begins the
  // same.
  const Case cases[] = {
      {"", "", true},
      {"", "a", false},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"abcd", "abcd", true},
      {"abcd", "abce", false},
      {"abcdefgh", "abcdefgi", false},
      {a257, a257, true},
      {a257, b257, false},
      {text_of(255), text_of(256).substr(0, 255), true},
      {text_of(255), text_of(256), false},
  };
  for (const Case& c : cases) {
    OwnedCell x = make(c.a), y = make(c.b);
    EXPECT_EQ(cell_equal(x, y), c.equal) << c.a.size() << " / " << c.b.size();
    EXPECT_EQ(cell_equal(y, x), c.equal);
    EXPECT_TRUE(cell_equal(x, x));
  }
}

TEST(CellCopies, CopiesAreIndependentAndPadded) {
  for (std::size_t n : {4, 5, 7, 255, 256, 259, 1000}) {
    std::string text = text_of(n);
    OwnedCell original = make(text);
    OwnedCell copy = original;  // VARNO_RUN$COPY.HEAD
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(holds(copy, text)) << n;
    OwnedCell target = make("something else entirely");
    target.assign_copy(original);  // VARNO_RUN$COPY.TEXT
    EXPECT_TRUE(holds(target, text)) << n;
    EXPECT_NE(target.get(), original.get());
    EXPECT_TRUE(holds(original, text));
  }
}

TEST(CellCopies, SelfAssignmentKeepsTheHunk) {
  OwnedCell c = make("a long enough string");
  Cell before = c.get();
  std::uint64_t releases = release_count();
  // Source and target are the same hunk here: releasing the old value before copying would read
  // memory already given back.
  c.assign_copy(c.get());
  EXPECT_EQ(c.get(), before);
  EXPECT_EQ(release_count(), releases);
}

TEST(CellCopies, EachOwnedHunkIsReleasedOnce) {
  std::uint64_t releases = release_count();
  {
    OwnedCell a = make("first value");
    OwnedCell b = a;                     // a copy: one more hunk
    b.assign_copy(immediate_cell("x"));  // releases b's copy
    EXPECT_EQ(release_count(), releases + 1);
    OwnedCell c = std::move(a);  // moves: no release
    EXPECT_EQ(release_count(), releases + 1);
    c.reset(new_cell("replacement value"));  // releases the moved hunk
    EXPECT_EQ(release_count(), releases + 2);
  }
  // By now a was moved from and b holds an immediate, so only c's replacement is left to release:
  // 2 + 1 = 3.
  EXPECT_EQ(release_count(), releases + 3);
}

TEST(CellIteration, DoString) {
  std::uint8_t buffer[3];
  auto [n0, p0] = varno_run::do_string(0, buffer);
  EXPECT_EQ(n0, 0);
  // Immediate characters are unpacked into the caller's buffer, three bytes being the most they
  // need. A hunk's text is read in place, so that pointer lasts only as long as the cell.
  auto [n2, p2] = varno_run::do_string(immediate_cell("ab"), buffer);
  EXPECT_EQ(n2, 2);
  EXPECT_EQ(p2, buffer);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p2), 2), "ab");
  OwnedCell small = make("hello");
  auto [n5, p5] = varno_run::do_string(small, buffer);
  EXPECT_EQ(n5, 5);
  EXPECT_EQ(p5, hunk_address(small) + 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p5), small.get());  // the cell value itself
  OwnedCell big = make(text_of(300));
  auto [n300, p300] = varno_run::do_string(big, buffer);
  EXPECT_EQ(n300, 300);
  EXPECT_EQ(p300, hunk_address(big) + 4);
}

TEST(CellConstants, NeverReleasedAndShared) {
  // Kept as a plain Cell: an owner would release a hunk that the next request for the same text
  // gets again.
  Cell a = constant_cell("a constant text");
  EXPECT_EQ(constant_cell("a constant text"), a);
  EXPECT_TRUE(holds(a, "a constant text"));
  EXPECT_EQ(constant_cell("ab"), immediate_cell("ab"));
  // Assigning a constant copies it.
  OwnedCell v;
  v.assign_copy(a);
  EXPECT_NE(v.get(), a);
  EXPECT_TRUE(cell_equal(v, a));
}

}  // namespace
