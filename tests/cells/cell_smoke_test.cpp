/*
 * Checks cell values against fixed bit patterns, the copying of longer texts, and the texts behind
 * a few message identities.
 */
#include <gtest/gtest.h>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/messages.h"
#include "tests/support/program_table.h"

using namespace varno;

TEST(CellEncoding, ImmediateStrings) {
  EXPECT_EQ(immediate_cell("R"), 0x52000008u);
  // Characters fill the word from the top byte down and the low byte holds eight times the length:
  // 0D, 0A, 00, then 2 * 8 = 0x10.
  EXPECT_EQ(immediate_cell("\r\n"), 0x0D0A0010u);
  EXPECT_EQ(immediate_cell(""), 0u);
  EXPECT_EQ(new_cell("\"\""), 0x22220010u);
}

TEST(CellEncoding, HunksRoundTrip) {
  for (int n : {4, 255, 256, 5000}) {
    std::string text(static_cast<std::size_t>(n), 'x');
    // A last character unlike the rest makes a lost or shifted tail show.
    text.back() = 'y';
    OwnedCell c = OwnedCell::adopt(new_cell(text));
    EXPECT_TRUE(is_hunk(c));
    EXPECT_EQ(cell_length(c), n);
    EXPECT_EQ(cell_string(c), text);
    OwnedCell d = c;
    EXPECT_NE(d.get(), c.get());
    EXPECT_TRUE(cell_equal(c, d));
  }
}

TEST(Messages, TablesHoldTheirTexts) {
  EXPECT_EQ(cell_string(standard_message(23)), "ERROR:  Output: Could not write to a stream.");
  EXPECT_EQ(cell_string(message_of(program_message(2))), "ERROR:  Only the capatitance was given.");
  EXPECT_EQ(cell_string(message_of(as_fault(runtime_message(82)))),
            "FAULT:  No more memory is available.");
  EXPECT_EQ(message_of(k_empty_message), 0u);
  EXPECT_GE(program_message(0), 65536u);
}
