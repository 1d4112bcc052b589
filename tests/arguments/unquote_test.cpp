// The argument cursor and the unquoting of quoted argument text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/arguments/arguments.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace {

using varno_test::capture_raise;
using varno_test::Raised;

// --- The cursor ------------------------------------------------------------------------------

// Death tests need a child process of the test, which a WebAssembly test cannot make (make web).
#if GTEST_HAS_DEATH_TEST
TEST(ArgumentCursorDeathTest, ReportsTheEndBeforeAnyOpening) {
  // A fresh process, so that no other test has opened the cursor yet.
  use_a_fresh_process_for_death_tests();
  EXPECT_EXIT(
      {
        const varno::ArgumentCursor& c = varno::argument_cursor();
        bool zero = c.index == 0 && c.count == 0 && c.vector == nullptr;
        bool end = varno::next_argument() == 0 && varno::next_argument() == 0;
        std::exit(zero && end ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif  // GTEST_HAS_DEATH_TEST

TEST(ArgumentCursor, DeliversTheArgumentsThenTheEndForever) {
  const char* argv[] = {"zeltra", "-R", "5", nullptr};
  varno::open_argument(3, argv);
  EXPECT_EQ(varno::argument_cursor().index, 1);
  EXPECT_EQ(varno::argument_cursor().count, 3);
  OwnedCell a = OwnedCell::adopt(varno::next_argument());
  EXPECT_EQ(cell_string(a), "-R");
  a.reset(varno::next_argument());
  EXPECT_EQ(cell_string(a), "5");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(varno::next_argument(), 0u);
  EXPECT_EQ(varno::argument_cursor().index, 3);
}

TEST(ArgumentCursor, DeliversAnEmptyArgumentAsTwoQuotes) {
  const char* argv[] = {"zeltra", "", "abcdefgh", nullptr};
  varno::open_argument(3, argv);
  OwnedCell a = OwnedCell::adopt(varno::next_argument());
  EXPECT_EQ(a.get(), 0x22220010u);
  OwnedCell rest;
  OwnedCell unquoted = OwnedCell::adopt(varno::unquote_string(a.release(), rest));
  EXPECT_EQ(unquoted.get(), 0u);
  EXPECT_EQ(rest.get(), 0u);
  a.reset(varno::next_argument());
  EXPECT_TRUE(is_hunk(a));
  EXPECT_EQ(cell_string(a), "abcdefgh");
}

TEST(ArgumentCursor, ReopeningStartsAgainAtArgumentOne) {
  const char* argv[] = {"zeltra", "one", nullptr};
  varno::open_argument(2, argv);
  OwnedCell a = OwnedCell::adopt(varno::next_argument());
  EXPECT_EQ(varno::next_argument(), 0u);
  varno::open_argument(2, argv);
  a.reset(varno::next_argument());
  EXPECT_EQ(cell_string(a), "one");
}

TEST(ArgumentCursor, ANullEntryOrVectorEndsTheArguments) {
  const char* argv[] = {"zeltra", nullptr};
  varno::open_argument(5, argv);  // a count beyond the vector's end
  EXPECT_EQ(varno::next_argument(), 0u);
  varno::open_argument(5, nullptr);
  EXPECT_EQ(varno::next_argument(), 0u);
}

// --- Unquoting -------------------------------------------------------------------------------

struct Unquoted {
  std::string text;
  std::string rest;
};

Unquoted unquote(const std::string& quoted) {
  OwnedCell rest;
  OwnedCell text = OwnedCell::adopt(varno::unquote_string(new_cell(quoted), rest));
  return {cell_string(text), cell_string(rest)};
}

struct UnquoteCase {
  std::string quoted;
  std::string text;
  std::string rest;
};

template <std::size_t N>
void expect_unquoted(const UnquoteCase (&cases)[N]) {
  for (const UnquoteCase& c : cases) {
    SCOPED_TRACE(c.quoted);
    Unquoted u = unquote(c.quoted);
    EXPECT_EQ(u.text, c.text);
    EXPECT_EQ(u.rest, c.rest);
  }
}

TEST(Unquote, ReplacesEscapesAndSplitsOffTheRest) {
  const UnquoteCase cases[] = {
      {"'abc'", "abc", ""},
      {"'it''s'", "it's", ""},
      {"\"a^065b\"", "aAb", ""},
      {"'a^^b'", "a^b", ""},
      {"'^M'", "\r", ""},
      {"'x'y", "x", "y"},
      {"\"\"", "", ""},
      {"''", "", ""},
      {"'''a'", "'a", ""},
      {"''''", "'", ""},
      {"'a''b'rest of it", "a'b", "rest of it"},
      {"'^000^255^009'", std::string("\0\xFF\t", 3), ""},
      // The control letters '>' to ']'.
      {"'^@^A^Z^[^\\^]^>^?'", std::string("\0\x01\x1A\x1B\x1C\x1D\x1E\x1F", 8), ""},
      // A produced byte is never read again as a delimiter or an escape.
      {"'^039x'", "'x", ""},
      {"'^094M'", "^M", ""},
      {"'^^M'", "^M", ""},
      {"'^#27#x'", "'x", ""},
      // Any byte may serve as the delimiter; with '^' the delimiter rule comes first.
      {"/a b/ c", "a b", " c"},
      {"^a^^b^", "a^b", ""},
      {"'a'b'c'", "a", "b'c'"},
      {"\"" + std::string(300, 'x') + "\"tail", std::string(300, 'x'), "tail"},
  };
  expect_unquoted(cases);
}

TEST(Unquote, HexadecimalSequences) {
  const UnquoteCase cases[] = {
      {"'^#41#'", "A", ""},
      {"'^#4142#'", "AB", ""},
      {"'^#41_42_43#'", "ABC", ""},
      {"'^#ff#'", "\xFF", ""},
      {"'^#00_Ff#'", std::string("\0\xFF", 2), ""},
      {"'x^#0d0A#y'z", "x\r\ny", "z"},
      {"'^#5e4d#'", "^M", ""},  // the bytes produced are not escapes
  };
  expect_unquoted(cases);
}

struct FailureCase {
  std::string quoted;
  int row;  // of the program message table
  std::int32_t line;
};

void expect_failures(const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.quoted);
    Raised r = capture_raise([&] { unquote(c.quoted); });
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(cell_string(message_of(r.identity)), cell_string(message_of(program_message(c.row))));
    EXPECT_EQ(r.identity, program_message(c.row));
    EXPECT_EQ(r.kind, 0u);  // ordinary exceptions
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.procedure, "VARNO$UNQUOTE..STRING");
    EXPECT_EQ(r.subject, "");
    EXPECT_EQ(r.code, -4);
  }
}

TEST(Unquote, Failures) {
  expect_failures({
      {"'", 12, 26},
      {"", 12, 26},
      {"'ab", 22, 111},
      {"'ab''", 22, 111},  // a doubled delimiter at the very end does not close the text
      {"'ab^", 13, 44},
      {"'ab^'", 21, 98},  // the quote after '^' is not a control letter
      {"'^a'", 21, 98},   // lower-case letters are not accepted
      {"'^ '", 21, 98},
      {"'^=x'", 21, 98},  // just below '>'
      {"'^_x'", 21, 98},  // just above ']'
      {"'^25x'", 14, 55},
      {"'^2x5'", 14, 51},
      {"'^2", 14, 51},
      {"'^25", 14, 55},
      {"'^256'", 15, 58},
      {"'^999'", 15, 58},
  });
}

TEST(Unquote, HexadecimalSequenceFailures) {
  expect_failures({
      {"'^#_41#'", 16, 67},
      {"'^##'", 17, 68},
      {"'^#41", 18, 72},
      {"'^#", 18, 72},
      {"'^#4", 18, 72},
      {"'^#41_", 18, 72},
      {"'^#x1#'", 19, 74},
      {"'^#41_x1#'", 19, 74},
      {"'^#41__42#'", 19, 74},  // only single underscores separate pairs
      {"'^#41'", 19, 74},       // the closing quote is no digit
      {"'^#4x#'", 19, 77},
      {"'^#4#'", 19, 77},
      {"'^#41_#'", 20, 87},
  });
}

TEST(Unquote, TakesOverItsArgumentAndReleasesIt) {
  // The quoted text is released by the procedure, whether it succeeds or raises.
  std::uint64_t before = release_count();
  Unquoted u = unquote("'a hunk of text'");
  EXPECT_EQ(u.text, "a hunk of text");
  // The taken text, and the helper's result when the helper returns.
  EXPECT_EQ(release_count() - before, 2u);

  static const Procedure k_same{"VARNO$UNQUOTE..STRING", 3};
  const std::uint64_t report = varno_test::releases_of_raise(k_same, 22, 111);
  before = release_count();
  Raised r = capture_raise([] {
    OwnedCell rest;
    varno::unquote_string(new_cell("'no closing quote"), rest);
  });
  EXPECT_TRUE(r.raised);
  EXPECT_EQ(release_count() - before, 1u + report);
}

TEST(Unquote, ReplacesTheOldRest) {
  OwnedCell rest = OwnedCell::adopt(new_cell("an old rest value"));
  std::uint64_t before = release_count();
  OwnedCell text = OwnedCell::adopt(varno::unquote_string(new_cell("'x'the new rest"), rest));
  EXPECT_EQ(cell_string(rest), "the new rest");
  EXPECT_EQ(release_count() - before, 2u);  // the taken text and the old rest
}

}  // namespace

namespace {

// Random texts over the characters that matter to unquoting: every one either unquotes or
// raises one of the unquoting messages, and the hunks it makes are all given back.
TEST(Unquote, RandomTextsUnquoteOrRaiseTheirMessages) {
  const std::string alphabet = "''\"^^^##__09aAfFgM@?]>x";
  std::uint32_t seed = 12345;
  auto random = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text(random(14), ' ');
    for (char& c : text) c = alphabet[random(static_cast<std::uint32_t>(alphabet.size()))];
    if (round % 3 == 0) text = "'" + text;
    SCOPED_TRACE(text);
    std::string unquoted;
    Raised r = capture_raise([&] { unquoted = unquote(text).text; });
    if (!r.raised) {
      EXPECT_LE(unquoted.size() + 2, text.size());
      continue;
    }
    bool known = false;
    for (int row = 12; row <= 22; ++row) known = known || r.identity == program_message(row);
    EXPECT_TRUE(known) << cell_string(message_of(r.identity));
    EXPECT_EQ(r.procedure, "VARNO$UNQUOTE..STRING");
  }
}

}  // namespace
