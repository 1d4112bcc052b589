// The drains of stream-related state and the trace module's finalisation.
#include <cstdlib>

#include "stream_fixture.h"

using namespace stream_test;

namespace {

class Drains : public StreamTest {};

TEST_F(Drains, DrainFileClosesACopyOfTheStream) {
  varno_run::drain_file(k_no_stream);
  varno_run::drain_file(k_console);
  EXPECT_TRUE(script.write_log.empty());

  std::string path = dir.file("out");
  Stream s = open(create_output, path);
  write_cell(immediate_cell("abc"), s);
  varno_run::drain_file(s);
  EXPECT_EQ(read_file(path), "abc");
}

TEST_F(Drains, DrainFileRaisesAFailedCloseWithLine15) {
  for (Outcome outcome : {fail(), at_most(1)}) {
    Stream s = open(create_output, dir.file("out"));
    write_cell(immediate_cell("abc"), s);
    script.writes = {outcome};
    auto raised = catch_raise([&] { varno_run::drain_file(s); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->identity, outcome.kind == Outcome::fail ? 23u : 25u);
    EXPECT_EQ(raised->line, 15);
    EXPECT_EQ(raised->name, "VARNO_RUN$DRAIN..FILE");
    // The record waits in its failure state for a second close.
    EXPECT_EQ(stream_record(s)->handle, -1);
    close(s);
  }
}

// A slot array from malloc holding `hunks` hunk strings and one immediate string.
Cell* slot_array(int hunks) {
  auto* slots = static_cast<Cell*>(std::malloc(sizeof(Cell) * static_cast<std::size_t>(hunks + 1)));
  for (int i = 0; i < hunks; ++i) slots[i] = new_cell("slot number " + std::to_string(i));
  slots[hunks] = immediate_cell("ab");
  return slots;
}

TEST_F(Drains, CircularStringBufferReleasesTheSlotsInUse) {
  struct Case {
    std::int32_t count;
    std::uint64_t released;
  };
  for (Case c : {Case{4, 3}, Case{-4, 3}, Case{2, 2}, Case{-2, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.count);
    Cell* slots = slot_array(3);
    CircularStrings buffer{1, c.count, slots};
    std::uint64_t before = release_count();
    varno_run::drain_circular_string(&buffer);
    EXPECT_EQ(release_count() - before, c.released);
    EXPECT_EQ(buffer.open, 1u);
    EXPECT_EQ(buffer.count, c.count);
    EXPECT_EQ(buffer.slots, slots);
    // What was not in use is still owned here (the array itself is gone): nothing to check
    // beyond the count, since the array was freed.
  }
}

TEST_F(Drains, ClosedOrEmptyBufferIsLeftAlone) {
  Cell* slots = slot_array(2);
  CircularStrings closed{0, 3, slots};
  std::uint64_t before = release_count();
  varno_run::drain_circular_string(&closed);
  CircularStrings no_array{1, 3, nullptr};
  varno_run::drain_circular_string(&no_array);
  EXPECT_EQ(release_count(), before);
  release_cell(slots[0]);
  release_cell(slots[1]);
  std::free(slots);
}

TEST_F(Drains, TraceModuleFinalisation) {
  TraceState& t = trace_state();
  std::uint64_t before = release_count();
  varno_run::varno_trace(0);
  varno_run::varno_trace(1);  // all of it zero: nothing to release, nothing raised
  EXPECT_EQ(release_count(), before);

  std::string path = dir.file("trace");
  t.first = new_cell("first trace cell");
  t.second = new_cell("second trace cell");
  t.buffer = CircularStrings{1, 1, slot_array(1)};
  t.stream = open(create_output, path);
  write_cell(immediate_cell("xyz"), t.stream);
  before = release_count();
  varno_run::varno_trace(0);
  EXPECT_EQ(release_count(), before);
  varno_run::varno_trace(0x80);  // any nonzero flag finalises
  EXPECT_EQ(release_count(), before + 3);
  EXPECT_EQ(read_file(path), "xyz");
  EXPECT_EQ(t.first, 0u);
  EXPECT_EQ(t.second, 0u);
  EXPECT_EQ(t.buffer.slots, nullptr);
  EXPECT_EQ(t.stream, 0u);
  varno_run::varno_trace(1);  // a second finalisation finds nothing
  EXPECT_EQ(release_count(), before + 3);
}

}  // namespace
