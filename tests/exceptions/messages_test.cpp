// The message tables and exception identities.
#include "runtime/exceptions/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/exceptions/raise.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace {

// Checks that message identities lead to their texts, and that raising them leaves the right
// exception state and ending code. The helper here goes from an identity through its message cell
// to a string, and most tests compare through it. The table tests only read, while the tests on
// the fixture raise exceptions inside capturing helpers and afterwards look at the outcome or at
// the shared exception state. That state keeps the values of the last raise, so the loops over
// cases reset it before each one.
std::string text_of(std::uint32_t identity) {
  return cell_string(message_of(identity));
}

// Rows count from 0, so 39, 55 and 109 agree with the highest rows read in the next test: program
// row 38, standard identity 54 and runtime row 108.
TEST(MessageTables, CountingProceduresGiveTheRows) {
  EXPECT_EQ(varno_run::except_(), 39u);
  EXPECT_EQ(varno_run::notice(), 55u);
  EXPECT_EQ(varno_run::except__(), 109u);
}

TEST(MessageTables, RowsHoldTheirTextsLetterForLetter) {
  struct Row {
    std::uint32_t identity;
    const char* text;
  };
  // A standard message is named by its bare number, while program and runtime rows are first
  // turned into slot identities. The odd spellings and doubled full stops belong to the expected
  // texts, so correcting one here alone makes the test fail. The question marks are escaped
  // because two of them before a closing parenthesis form a trigraph for compilers that still
  // honour those.
  const Row rows[] = {
      {program_message(0), "ERROR:  All three parameters were given."},
      {program_message(2), "ERROR:  Only the capatitance was given."},
      {program_message(6), "ERROR:  Too many arguments,"},
      {program_message(13), "ERROR:  No text after escape (\?\?\?)."},
      {program_message(38), "FAULT:  Missing decimal number."},
      {0, "ERROR:  Generic error."},
      {2, "ERROR:  Reserved message -1."},
      {33, "FAULT:  A user defined invarient failed."},
      {54, "FAULT:  An exception occured in a fault handler."},
      {runtime_message(0), "FAULT:  Cannot clear an unopened circular buffer."},
      {runtime_message(15), "ERROR:  Trailing underscore on an integer constant,"},
      {runtime_message(36), "NYI: denormal"},
      {runtime_message(42), "ERROR:  Expected a \"1.\" mantissa in a real hexadecimal form."},
      {runtime_message(43), "ERROR: 'P' or 'p' expected after the fractional part."},
      {runtime_message(54), "FAULT:  Padded width cannot be negative.."},
      {runtime_message(89), "COPY.HUNK:  Size is under 0."},
      {runtime_message(108), "ERROR:  Close_Tube is not defined."},
  };
  for (const Row& row : rows) EXPECT_EQ(text_of(row.identity), row.text) << row.text;
}

// The runtime's tables hold only the runtime's messages: a program's own texts are not among them,
// and the binder's table starts at its own first row.
TEST(MessageTables, RuntimeTablesHoldNoProgramsMessages) {
  EXPECT_EQ(text_of(binder_message(BinderRow::expected_final_argument)),
            "ERROR:  Expected a final argument.");
  // The last binder row has the same text as program row 38, which ties the end of the binder's
  // table to a known message.
  EXPECT_EQ(text_of(binder_message(k_binder_rows - 1)), "FAULT:  Missing decimal number.");
  const std::set<std::string> programs = {
      "ERROR:  All three parameters were given.", "ERROR:  Only the resistance was given.",
      "ERROR:  Only the capatitance was given.",  "ERROR:  No parameters were set.",
      "ERROR:  Only the frequency was given.",
  };
  for (int i = 0; i < k_binder_rows; ++i)
    EXPECT_EQ(programs.count(text_of(binder_message(i))), 0u) << "binder row " << i;
  for (int i = 0; i < k_runtime_rows; ++i)
    EXPECT_EQ(programs.count(text_of(runtime_message(i))), 0u) << "runtime row " << i;
  // Standard messages have no slot function: the row number is itself the identity.
  for (int i = 0; i < k_standard_rows; ++i)
    EXPECT_EQ(programs.count(text_of(static_cast<std::uint32_t>(i))), 0u) << "standard " << i;
}

TEST(MessageTables, SlotsAreDistinctAlignedIdentitiesAboveTheStandardCodes) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < k_program_rows; ++i) seen.insert(program_message(i));
  for (int i = 0; i < k_runtime_rows; ++i) seen.insert(runtime_message(i));
  // The set drops duplicates, so its size equals the sum only if no slot is repeated within a
  // table or shared between the two.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(k_program_rows + k_runtime_rows));
  for (std::uint32_t id : seen) {
    EXPECT_GE(id, 65536u);
    // Slots are multiples of 4, which leaves the two low bits free to carry the fault and flag
    // marks.
    EXPECT_EQ(id & 3u, 0u);
    // The empty message is also a multiple of 4 above 65536, so the two checks before this one
    // would not exclude it.
    EXPECT_NE(id, k_empty_message);
  }
}

TEST(MessageTables, FlagBitsDoNotChangeTheMessage) {
  const std::uint32_t slot = runtime_message(82);
  EXPECT_EQ(text_of(slot | k_fault_bit), text_of(slot));
  EXPECT_EQ(text_of(slot | k_flag_bit | k_fault_bit), "FAULT:  No more memory is available.");
  EXPECT_EQ(message_of(k_empty_message), 0u);
  // The low bits are ignored for the empty message too, and it has no cell, which shows as 0.
  EXPECT_EQ(message_of(k_empty_message | 3u), 0u);
}

class Identities : public varno_test::ExceptionTest {};

TEST_F(Identities, EqualTextsInTwoSlotsAreTwoExceptions) {
  const std::uint32_t program = program_message(23);
  const std::uint32_t runtime = runtime_message(55);
  // Without equal texts the rest would prove nothing, so the test stops here if they differ.
  ASSERT_EQ(text_of(program), text_of(runtime));  // "ERROR:  Missing integer decimal constant."
  EXPECT_NE(program, runtime);
  std::uint32_t first = 0;
  varno_test::run_captured([] { raise_exception(program_message(23), 0, 1); });
  // Saved at once, because the second raise overwrites the state's identity.
  first = state().identity;
  varno_test::run_captured([] { raise_exception(runtime_message(55), 0, 1); });
  EXPECT_EQ(first, program);
  EXPECT_EQ(state().identity, runtime);
  EXPECT_NE(state().identity, first);
}

TEST_F(Identities, DecodingSetsKindFlagAndIdentity) {
  struct Case {
    std::uint32_t raised;
    std::uint32_t identity;
    std::uint32_t kind;
    std::uint32_t flag;
    std::int32_t code;
  };
  const std::uint32_t slot = program_message(7);
  // From 65536 up, the low two bits are split off: one gives kind 1, a fault, and the other gives
  // flag 2. Thus 0xFFFFFFFF becomes the empty message, 0xFFFFFFFC, with both marks. Below that the
  // number stays whole, otherwise 3 would decode as identity 0 with both marks. The ending code is
  // the number itself for a standard code, -4 for an error in a slot, and -1 for a fault or for
  // identity 0.
  const Case cases[] = {
      {0, 0, 0, 0, -1},  // the generic error ends as a fault does, never with 0
      {23, 23, 0, 0, 23},
      {3, 3, 0, 0, 3},  // standard codes ignore the low bits
      {slot, slot, 0, 0, -4},
      {slot | k_flag_bit, slot, 0, 2, -4},
      {slot | k_fault_bit, slot, 1, 0, -1},
      {slot | k_fault_bit | k_flag_bit, slot, 1, 2, -1},
      {k_empty_message, k_empty_message, 0, 0, -4},
      {0xFFFFFFFFu, k_empty_message, 1, 2, -1},
  };
  for (const Case& c : cases) {
    varno_test::reset_exceptions();
    varno_test::Outcome out = varno_test::run_captured([&] { raise_exception(c.raised, 0, 3); });
    ASSERT_TRUE(out.ended);
    EXPECT_EQ(state().identity, c.identity) << c.raised;
    EXPECT_EQ(state().current.kind, c.kind) << c.raised;
    EXPECT_EQ(state().flag_bit, c.flag) << c.raised;
    EXPECT_EQ(out.code, c.code) << c.raised;
  }
}

TEST_F(Identities, GenericErrorIsAnOrdinaryException) {
  varno_test::Outcome out = varno_test::run_captured([] { raise_exception(0, 0, 0); });
  ASSERT_TRUE(out.ended);
  // Reported like any other, but the thread ends as a fault's does: a report never ends in the
  // status of success.
  EXPECT_EQ(out.code, -1);
  // The kind still says error, so an ending code of -1 alone does not prove that a fault was
  // raised.
  EXPECT_EQ(state().current.kind, 0u);
  EXPECT_EQ(varno_test::current_message_text(), "ERROR:  Generic error.");
}

// A program's own message: a slot of its own holding the text (the caller's text may go), raised
// as an ordinary error (252) or, with its fault bit, as a fault (255); an equal text in a second
// slot is another exception.
TEST_F(Identities, NewMessagesAreSlotsOfTheirOwn) {
  std::string text = "ERROR:  The resistance is zero.";
  const std::uint32_t first = new_message(text);
  const std::uint32_t second = new_message(text);
  // Overwrites the caller's characters in place with the same length, so a slot that merely
  // pointed at them would now read as a row of x.
  text.assign(text.size(), 'x');
  EXPECT_EQ(text_of(first), "ERROR:  The resistance is zero.");
  EXPECT_EQ(text_of(second), text_of(first));
  EXPECT_NE(first, second);
  for (std::uint32_t id : {first, second}) {
    EXPECT_GE(id, 65536u);
    EXPECT_EQ(id & 3u, 0u);
  }
  // An empty text is accepted and reads back as empty.
  EXPECT_EQ(text_of(new_message("")), "");

  const struct {
    std::uint32_t raised;
    std::uint32_t kind;
    std::int32_t code;
  } cases[] = {{first, 0, -4}, {as_fault(first), 1, -1}};
  for (const auto& c : cases) {
    varno_test::reset_exceptions();
    const varno_test::Raised r =
        varno_test::capture_raise([&] { raise_exception(c.raised, 0, 7); });
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.identity, first);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, "ERROR:  The resistance is zero.");
  }
}

}  // namespace
