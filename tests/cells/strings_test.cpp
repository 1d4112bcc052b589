/*
 * Runs the string cell operations on texts whose results can be worked out with std::string, and
 * compares the two. A source text becomes an owned cell through make, the operation under test
 * returns a new cell, and expect_result adopts it, checks its text and then checks that the source
 * is unchanged. Failing input goes through EXPECT_RAISES, which names the identity, kind and line
 * the raise must carry. The tests share the thread's hunk cache setting, so a test that turns the
 * cache off must turn it on again before it ends.
 */
#include "runtime/cells/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/cells/hunks.h"
#include "runtime/cells/hunks_testing.h"
#include "tests/cells/cell_checks.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace {

// The new cell is adopted at once, so its release is tied to the scope of the OwnedCell returned
// here.
OwnedCell make(const std::string& s) {
  return OwnedCell::adopt(new_cell(s));
}

// The operation leaves its argument as it was and returns a fresh hunk (never the argument's).
void expect_untouched(Cell argument, const std::string& text, Cell result) {
  EXPECT_TRUE(holds(argument, text));
  // Two immediate cells with the same text are the same value: the left 5 of "abc" is "abc" again,
  // equal to its source. Comparing argument and result therefore tells something only when the
  // argument is a hunk.
  if (is_hunk(argument)) {
    EXPECT_NE(argument, result);
  }
}

// Takes over `result` and checks it holds `expected` while the source stayed as it was.
void expect_result(Cell source, const std::string& text, Cell result, const std::string& expected) {
  // Adopting comes before the checks, so the result is released on return whatever they find. It
  // is still alive when it is compared with the source, so the two addresses belong to two live
  // cells.
  OwnedCell r = OwnedCell::adopt(result);
  EXPECT_TRUE(holds(r, expected));
  expect_untouched(source, text, r);
}

// The left n characters, the right n characters, and the tail that follows the left n. Left and
// tail together give the source again: "abcdef" with 3 splits into "abc" and "def". An n beyond
// the length gives the whole text for left and right and an empty tail.
struct PartCase {
  const char* name;
  std::string source;
  int n;
  std::string left, right, tail;
};

// The rows pick n so that source and result fall on both sides of a change of form. From 300
// characters, 255 leaves a small result and 256 a big one, while 297 leaves a tail of 3, which
// fits an immediate cell. The row of 256 with 255 goes from the shortest big source to the longest
// small result.
std::vector<PartCase> part_cases() {
  std::string s300 = text_of(300), s256 = text_of(256), s255 = text_of(255);
  return {
      {"empty", "", 2, "", "", ""},
      {"immediate, n beyond", "abc", 5, "abc", "abc", ""},
      {"immediate, zero", "abc", 0, "", "", "abc"},
      {"immediate, one", "abc", 1, "a", "c", "bc"},
      {"immediate, two", "abc", 2, "ab", "bc", "c"},
      {"immediate, exact", "abc", 3, "abc", "abc", ""},
      {"small, three", "abcdef", 3, "abc", "def", "def"},
      {"small, four", "abcdefgh", 4, "abcd", "efgh", "efgh"},
      {"small, whole", "abcdefgh", 8, "abcdefgh", "abcdefgh", ""},
      {"small, one less", "abcdefgh", 7, "abcdefg", "bcdefgh", "h"},
      {"big, two", s300, 2, s300.substr(0, 2), s300.substr(298), s300.substr(2)},
      {"big, 255", s300, 255, s300.substr(0, 255), s300.substr(45), s300.substr(255)},
      {"big, 256", s300, 256, s300.substr(0, 256), s300.substr(44), s300.substr(256)},
      {"big, 297", s300, 297, s300.substr(0, 297), s300.substr(3), s300.substr(297)},
      {"big 256, 255", s256, 255, s256.substr(0, 255), s256.substr(1), s256.substr(255)},
      {"small 255, 254", s255, 254, s255.substr(0, 254), s255.substr(1), s255.substr(254)},
      {"big, beyond", s300, 1000, s300, s300, ""},
  };
}

TEST(StringParts, LeftRightTail) {
  for (const PartCase& c : part_cases()) {
    SCOPED_TRACE(c.name);
    // One source cell serves all three calls, so a call that changed it would also upset the ones
    // after it.
    OwnedCell s = make(c.source);
    expect_result(s, c.source, cell_left(s, c.n), c.left);
    expect_result(s, c.source, cell_right(s, c.n), c.right);
    expect_result(s, c.source, cell_tail(s, c.n), c.tail);
  }
}

// The last argument is the line of the calling expression and must come back as the line of the
// raise. Each call passes a different one, and the tail is taken of an immediate cell, so the
// check on n is tested for that form too.
TEST(StringParts, NegativeCountsRaiseCode12WithTheExpressionsLine) {
  OwnedCell s = make("abcdef");
  EXPECT_RAISES([&] { cell_left(s, -1, 41); }, 12u, 0u, 41);
  EXPECT_RAISES([&] { cell_right(s, -1, 42); }, 12u, 0u, 42);
  EXPECT_RAISES([&] { cell_tail(immediate_cell("ab"), -2, 43); }, 12u, 0u, 43);
}

// Positions count from 1 and both ends are included. When a is greater than b the characters come
// out in reverse order: 4 to 2 of "abcdef" is "dcb". An end beyond the text is cut to its length,
// so 9 to 5 of "abcdef" starts at 6 and gives "fe", whereas 9 to 10 lies wholly outside and gives
// an empty text.
struct MiddleCase {
  std::string source;
  int a, b;
  std::string expected;
};

TEST(StringParts, Middle) {
  std::string s300 = text_of(300);
  std::string reversed300(s300.rbegin(), s300.rend());
  const MiddleCase cases[] = {
      {"abcdef", 2, 4, "bcd"},
      {"abcdef", 4, 2, "dcb"},
      {"abcdef", 9, 10, ""},
      {"abcdef", 9, 5, "fe"},
      {"abcdef", 1, 6, "abcdef"},
      {"abcdef", 6, 1, "fedcba"},
      {"abcdef", 3, 3, "c"},
      {"abc", 3, 1, "cba"},
      {"abc", 5, 2, "cb"},
      {"abc", 2, 9, "bc"},
      {"abc", 4, 4, ""},
      {"abc", 1, 1, "a"},
      {"", 1, 2, ""},
      {s300, 1, 300, s300},
      {s300, 300, 1, reversed300},
      {s300, 2, 257, s300.substr(1, 256)},
      {s300, 290, 400, s300.substr(289)},
  };
  for (const MiddleCase& c : cases) {
    // The source is cut to eight characters in the trace so that a 300 character text doesn't
    // swamp a failure message.
    SCOPED_TRACE(c.source.substr(0, 8) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    OwnedCell s = make(c.source);
    expect_result(s, c.source, cell_middle(s, c.a, c.b), c.expected);
  }
}

// An index below 1 raises whichever end it is: 0 as the first index here, -1 as the second.
// Indexes past the end are accepted, as the table of middles shows.
TEST(StringParts, MiddleIndexesBelowOneRaiseCode13) {
  OwnedCell s = make("abcdef");
  EXPECT_RAISES([&] { cell_middle(s, 0, 2, 7); }, 13u, 0u, 7);
  EXPECT_RAISES([&] { cell_middle(immediate_cell("ab"), 1, -1, 8); }, 13u, 0u, 8);
}

// The sums of the lengths matter here: 2 and 1 still fit an immediate cell, 2 and 2 need a hunk,
// 252 and 3 give the longest small hunk, and 255 and 1 the shortest big one.
TEST(Concatenation, FormsByLength) {
  std::string s255 = text_of(255), s300 = text_of(300);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab", "c"},      {"a", "b"},
      {"ab", "cd"},     {"abc", "d"},
      {"abcd", "e"},    {"x", "abcd"},
      {"abcd", "efgh"}, {s255, "x"},
      {"x", s255},      {s255, s255},
      {s300, "yz"},     {"yz", s300},
      {s300, s300},     {text_of(252), "xyz"},
      {"", "abcd"},     {"abcd", ""},
      {"", ""},         {"", "a"},
      {"a", ""},
  };
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(std::to_string(a.size()) + " & " + std::to_string(b.size()));
    OwnedCell x = make(a), y = make(b);
    OwnedCell r = OwnedCell::adopt(cell_concat(x, y));
    EXPECT_TRUE(holds(r, a + b));
    expect_untouched(x, a, r);
    // With an empty left side the result has the same text as y, yet it must be a hunk of its own.
    // Handing y back would give one hunk two owners.
    expect_untouched(y, b, r);
  }
}

// The joins and middles at the boundaries of the string forms and of the thread cache: 3/4
// characters (immediate or hunk), 255/256 (small or big hunk), hunks of 1,024 and 1,025 bytes (the
// cache's old bound) and of 4,080 and 4,081 bytes (its bound now, the largest class). Each is made
// with the thread's cache holding a block of the result's class that was filled with other bytes
// (the short paths take it), and again with no cache (the store's lists alone): both give the
// same canonical bytes, padding included.
std::string hunk_bytes(Cell c) {
  // An immediate cell has no bytes elsewhere, so its value stands for it.
  if (!is_hunk(c)) return std::to_string(c);
  // The size is rounded up to a multiple of 4 so that the padding is compared as well: a hunk of 5
  // bytes yields 8.
  const std::int32_t size = hunk_size(hunk_address(c));
  return std::string(reinterpret_cast<const char*>(hunk_address(c)),
                     static_cast<std::size_t>((size + 3) / 4 * 4));
}

// Leaves on top of the thread's cache a block of `size` bytes whose bytes are all 0xA5.
void prime_cache(std::int32_t size) {
  // The block must be filled before it is freed, and freed with the size it was allocated with.
  // Leftover 0xA5 bytes make it visible when an operation doesn't write part of its result.
  void* p = varno_run::new_hunk(size);
  std::memset(p, 0xA5, static_cast<std::size_t>(size));
  varno_run::free_hunk(size, p);
}

// Bytes a hunk takes for a text: one more than its length up to 255 characters, four more beyond.
// So 255 characters take 256 bytes, 256 take 260, 1,020 take 1,024 and 4,076 take 4,080.
std::int32_t layout_bytes(std::size_t length) {
  return static_cast<std::int32_t>(length <= 255 ? length + 1 : length + 4);
}

TEST(ShortPaths, JoinsAndMiddlesAtTheBoundsGiveTheListsBytes) {
  struct Join {
    std::size_t left, right;
  };
  // The pairs hit each bound from both sides. 510 and 510 make 1,020 characters, a hunk of 1,024
  // bytes, and 1 and 1,020 make one of 1,025. 2,000 and 2,076 fill 4,080 bytes exactly, and 4,000
  // and 77 go one byte over.
  const Join joins[] = {{1, 2},       {2, 2},     {1, 3},     {3, 1},     {4, 4},
                        {5, 6},       {2, 253},   {254, 1},   {128, 127}, {128, 128},
                        {255, 1},     {1, 255},   {510, 510}, {1, 1020},  {600, 421},
                        {2000, 2076}, {4000, 77}, {4076, 1},  {3, 4077}};
  struct Middle {
    std::size_t length;
    std::int32_t a, b;
  };
  // Here the length of the part counts, not that of the source: 3 to 5 of 12 characters is
  // immediate, 3 to 6 needs a hunk. 9 to 20 of 12 and 253 to 300 of 255 run past the end and are
  // cut to 4 and 3 characters.
  const Middle middles[] = {{12, 3, 8},      {12, 3, 5},      {12, 3, 6},      {12, 9, 20},
                            {255, 1, 255},   {255, 2, 255},   {256, 1, 255},   {300, 1, 256},
                            {1100, 1, 1020}, {1100, 5, 1025}, {4100, 1, 4076}, {4100, 1, 4077},
                            {255, 250, 255}, {255, 253, 300}};
  for (bool cached : {true, false}) {
    hunk_store::use_thread_cache(cached);
    for (const Join& j : joins) {
      SCOPED_TRACE(std::to_string(j.left) + " & " + std::to_string(j.right) +
                   (cached ? " cached" : " uncached"));
      // The two sides start at different letters, so swapped or overlapping copies change the
      // text.
      const std::string a = text_of(j.left, 'a'), b = text_of(j.right, 'k');
      OwnedCell x = make(a), y = make(b);
      // Priming comes after x and y are made, because their own allocations could otherwise take
      // the block meant for the result.
      prime_cache(layout_bytes(j.left + j.right));
      OwnedCell r = OwnedCell::adopt(cell_concat(x, y));
      EXPECT_TRUE(holds(r, a + b));
      expect_untouched(x, a, r);
      expect_untouched(y, b, r);
    }
    for (const Middle& m : middles) {
      SCOPED_TRACE(std::to_string(m.length) + " from " + std::to_string(m.a) + " to " +
                   std::to_string(m.b) + (cached ? " cached" : " uncached"));
      const std::string text = text_of(m.length);
      OwnedCell s = make(text);
      // Position 1 is index 0 in std::string: 3 to 8 becomes index 2 and 6 characters.
      const std::size_t from = static_cast<std::size_t>(m.a - 1);
      // substr cuts a count that runs past the end but throws for a start beyond it, hence the
      // test on from.
      const std::string expected =
          from >= text.size() ? "" : text.substr(from, static_cast<std::size_t>(m.b - m.a + 1));
      prime_cache(layout_bytes(expected.size()));
      expect_result(s, text, cell_middle(s, m.a, m.b), expected);
    }
  }
  // The loop above ends with the cache off, and the joins below need it on for their first half.
  hunk_store::use_thread_cache(true);
  // The same results both ways, byte for byte.
  for (const Join& j : joins) {
    OwnedCell x = make(text_of(j.left, 'a')), y = make(text_of(j.right, 'k'));
    prime_cache(layout_bytes(j.left + j.right));
    OwnedCell with = OwnedCell::adopt(cell_concat(x, y));
    // Both results stay alive until they are compared, so the second join can't reuse the hunk of
    // the first. The cache is off for that one join and back on before any cell of this round is
    // released.
    hunk_store::use_thread_cache(false);
    OwnedCell without = OwnedCell::adopt(cell_concat(x, y));
    hunk_store::use_thread_cache(true);
    EXPECT_EQ(hunk_bytes(with), hunk_bytes(without)) << j.left << " & " << j.right;
  }
}

TEST(Concatenation, AppendsFailures) {
  OwnedCell hunk = make("abcd");
  // At this length a single further character already makes the result too long, as the last two
  // calls show.
  OwnedCell big = make(std::string(k_max_string_length, 'q'));
  const std::uint32_t fault = 1;
  // Right empty, left empty with either kind of right.
  EXPECT_RAISES([&] { varno_run::append_a(hunk, 0); }, runtime_message(87), fault, 204);
  // An empty left side raises the same message for either form of the right side. Only the line
  // tells the two paths apart, 156 for a hunk and 258 for an immediate cell, so the lines are part
  // of what is checked.
  EXPECT_RAISES([&] { varno_run::append_a(0, hunk); }, runtime_message(85), fault, 156);
  EXPECT_RAISES([&] { varno_run::append_a(0, immediate_cell("a")); }, runtime_message(85), fault,
                258);
  // Results of 2^24 characters or more.
  EXPECT_RAISES([&] { varno_run::append_a(big, hunk); }, runtime_message(84), fault, 85);
  EXPECT_RAISES([&] { varno_run::append_a(immediate_cell("a"), big); }, runtime_message(86), fault,
                159);
  EXPECT_RAISES([&] { varno_run::append_a(big, immediate_cell("a")); }, runtime_message(84), fault,
                236);
}

TEST(CaseConversion, UpperLowerProper) {
  struct Case {
    std::string in, up, lo, proper;
  };
  // These 303 character texts put the conversions through a big hunk. In the proper form one X
  // starts the long word, the y after the hyphen starts the next, and the Z inside that word is
  // lowered.
  std::string long_in(300, 'x'), long_up(300, 'X'), long_lo(300, 'x'), long_proper(300, 'x');
  long_in.append("-yZ");
  long_up.append("-YZ");
  long_lo.append("-yz");
  long_proper[0] = 'X';
  long_proper.append("-Yz");
  const Case cases[] = {
      {"A1B", "A1B", "a1b", "A1B"},
      {"a1b", "A1B", "a1b", "A1B"},
      {"", "", "", ""},
      {"hello world", "HELLO WORLD", "hello world", "Hello World"},
      {"VARNO_RUN$FORM.DOUBLE", "VARNO_RUN$FORM.DOUBLE", "varno_run$form.double",
       "Varno_Run$Form.Double"},
      {"\xe4\xc4z[`{@", "\xe4\xc4Z[`{@", "\xe4\xc4z[`{@", "\xe4\xc4Z[`{@"},
      {long_in, long_up, long_lo, long_proper},
  };
  // Any character other than an ASCII letter ends a word for the proper form, digits included, so
  // "a1b" becomes "A1B". Bytes such as 0xE4 and the neighbours of the letter ranges pass through
  // unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 12));
    OwnedCell s = make(c.in);
    expect_result(s, c.in, varno_run::up_s(s), c.up);
    expect_result(s, c.in, varno_run::lo_s(s), c.lo);
    expect_result(s, c.in, varno::proper_string(s), c.proper);
  }
}

// The words are put in proper case as well, and later dollars stay: "A$B$C" becomes "A``B$C".
TEST(MethodName, FirstDollarBecomesTwoGraveAccents) {
  const std::pair<const char*, const char*> cases[] = {
      {"VARNO_RUN$NEW.HUNK", "Varno_Run``New.Hunk"},
      {"VARNO$FIRST.CHARACTER..STRING", "Varno``First.Character..String"},
      {"A$B$C", "A``B$C"},
      {"ROOT", "Root"},
      {"$", "``"},
      {"A$", "A``"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    OwnedCell name = make(in);
    OwnedCell r = OwnedCell::adopt(varno::form_method_name(name));
    EXPECT_TRUE(holds(r, out)) << in;
  }
}

// The last argument is the position to start from, and 0 works like 1. The result counts from the
// start of the text, not from there: the alphabet repeats in the long text, so an 'a' sought from
// 2 is found at 27.
TEST(Search, FirstCharacter) {
  OwnedCell abc = make("abc");
  OwnedCell long_text = make(text_of(300));
  EXPECT_EQ(varno::first_character_string(abc, 'b', 0), 2);
  EXPECT_EQ(varno::first_character_string(abc, 'b', 1), 2);
  EXPECT_EQ(varno::first_character_string(abc, 'x', 1), 0);
  EXPECT_EQ(varno::first_character_string(abc, 'x', 3), 0);
  EXPECT_EQ(varno::first_character_string(abc, 'c', 3), 3);
  EXPECT_EQ(varno::first_character_string(abc, 'a', 2), 0);
  EXPECT_EQ(varno::first_character_string(0, 'a', 0), 0);
  EXPECT_EQ(varno::first_character_string(long_text, 'a', 2), 27);
  EXPECT_EQ(varno::first_character_string(long_text, 'z', 0), 26);
  // NUL is a character like any other; the padding beyond the end is not.
  EXPECT_EQ(varno::first_character_string(abc, 0, 1), 0);
}

// A start equal to the length is still valid, one past it is a fault. An empty text accepts 0 but
// not 2. A negative start takes a different path, with its own identity, kind and line.
TEST(Search, FirstCharacterFailures) {
  OwnedCell abc = make("abc");
  EXPECT_RAISES([&] { varno::first_character_string(abc, 'x', 4); }, program_message(11), 1u, 15);
  EXPECT_RAISES([&] { varno::first_character_string(0, 'x', 2); }, program_message(11), 1u, 15);
  EXPECT_RAISES([&] { varno::first_character_string(abc, 'x', -1); }, 13u, 0u, 18);
  // The same failure is captured once more to read the procedure name.
  varno_test::Raised r =
      varno_test::capture_raise([&] { varno::first_character_string(abc, 'x', 4); });
  EXPECT_EQ(r.procedure, "VARNO$FIRST.CHARACTER..STRING");
}

TEST(Search, FirstString) {
  struct Case {
    std::string s, pattern;
    int expected;
  };
  // The alphabet wraps after 26 letters, so "xyzab" matches at 24 across the wrap. The last of the
  // 300 characters is an 'n', which first appears at 14.
  std::string s300 = text_of(300);
  const Case cases[] = {
      {"abcbc", "bc", 2},
      {"abcbc", "a", 1},
      {"abcbc", "cb", 3},
      {"abcbc", "bcd", 0},
      {"abc", "abcd", 0},
      {"", "a", 0},
      {"aab", "ab", 2},
      {"abcbc", "abcbc", 1},
      {s300, "xyzab", 24},
      {s300, s300, 1},
      {s300, s300.substr(299), 14},
      {s300 + "!", "!", 301},
      {"abcd", "d", 4},
      {"abcd", "de", 0},
  };
  // A match must lie wholly inside the text: "de" is not found in "abcd" although its 'd' is. A
  // partial match must not skip positions, so "ab" in "aab" is found at 2.
  for (const Case& c : cases) {
    OwnedCell s = make(c.s), p = make(c.pattern);
    EXPECT_EQ(varno_run::first_string_string(s, p), c.expected)
        << c.s.substr(0, 10) << " / " << c.pattern.substr(0, 10);
  }
  // An empty pattern raises, while an empty text with a pattern simply gives 0.
  EXPECT_RAISES([&] { varno_run::first_string_string(immediate_cell("abc"), 0); },
                runtime_message(48), 1u, 15);
}

TEST(CText, CanonicalCells) {
  // The lengths cover the empty cell and both sides of each change of form.
  for (std::size_t n : {0, 1, 3, 4, 255, 256, 5000}) {
    std::string t = text_of(n);
    OwnedCell c = OwnedCell::adopt(varno::c_to_string(t.c_str()));
    EXPECT_TRUE(holds(c, t)) << n;
  }
  // A null pointer is accepted and gives the empty cell, 0.
  OwnedCell none = OwnedCell::adopt(varno::c_to_string(nullptr));
  EXPECT_EQ(none.get(), 0u);
}

TEST(Releases, EveryResultReleasesOnce) {
  // A batch of operations on owned results: each result is its own hunk, released exactly once.
  OwnedCell s = make(text_of(300));
  // Counted after s is made. s outlives the inner scope, so its own release doesn't enter the
  // difference.
  std::uint64_t before = release_count();
  {
    // The lengths 10, 280, 290 and 290 are all too long for immediate cells, so each of the four
    // results is a hunk to release. A result sharing a hunk or an extra temporary would change the
    // count.
    OwnedCell a = OwnedCell::adopt(cell_left(s, 10));
    OwnedCell b = OwnedCell::adopt(cell_right(s, 280));
    OwnedCell c = OwnedCell::adopt(cell_concat(a, b));
    OwnedCell d = OwnedCell::adopt(varno_run::up_s(c));
  }
  EXPECT_EQ(release_count() - before, 4u);
}

}  // namespace
