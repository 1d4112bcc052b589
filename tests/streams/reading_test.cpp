// Reading bytes and lines from file records and the console, and looking ahead with
// stream_status.
#include <atomic>
#include <thread>

#include "platform/locks.h"
#include "stream_fixture.h"

using namespace varno;

using namespace stream_test;

namespace {

class Reading : public StreamTest {
 protected:
  // Each call rewrites the same file "in", so a test can reach the file of its stream by that
  // name, for example to append to it.
  Stream input(const std::string& content) {
    std::string path = dir.file("in");
    write_file(path, content);
    return open(open_input, path);
  }
  // Bytes 11 and 12 can mean the end of the file as well as content; the answer is 0 in both
  // cases, and only the record's state tells them apart.
  std::uint8_t next_byte(Stream s) {
    std::uint8_t byte = 0xEE;
    EXPECT_EQ(read_character(&byte, s), 0u);
    return byte;
  }
  // Returns the text even when a failure is expected, since a line that breaks off keeps the
  // characters read so far.
  std::string line(Stream s, std::uint32_t expected_answer = 0) {
    OwnedCell l;
    EXPECT_EQ(read_line(l, s), expected_answer);
    return cell_string(l);
  }
};

TEST_F(Reading, BytesAcrossARefillThenEndOfFileInBand) {
  std::string content;
  // 6405 bytes are one full buffer of 6400 and 5 more. The pattern repeats every 23 bytes, which
  // does not divide 6400, so a buffer delivered twice or skipped would not match the content.
  for (int i = 0; i < 6405; ++i) content += static_cast<char>('A' + i % 23);
  Stream s = input(content);
  StreamRecord* r = stream_record(s);
  EXPECT_EQ(r->state, k_state_empty);
  EXPECT_EQ(next_byte(s), 'A');
  // While bytes are unread the state is their number, negated: 6400 read, 1 consumed, -6399. The
  // count keeps the size of the refill.
  EXPECT_EQ(r->state, -6399);
  EXPECT_EQ(r->count, 6400);
  std::string got = "A";
  for (int i = 1; i < 6400; ++i) got += static_cast<char>(next_byte(s));
  // The last byte resets the record to empty but does not refill it; the next system read waits
  // until a byte is asked for.
  EXPECT_EQ(r->state, 0);
  EXPECT_EQ(r->next, r->buffer);
  EXPECT_EQ(script.read_calls, 1);
  for (int i = 0; i < 5; ++i) got += static_cast<char>(next_byte(s));
  EXPECT_EQ(script.read_calls, 2);
  EXPECT_EQ(r->count, 5);
  EXPECT_EQ(got, content);
  EXPECT_EQ(next_byte(s), 11);
  EXPECT_EQ(r->state, k_state_eof);
  EXPECT_EQ(r->count, 0);
  // The 12 comes from the state alone: the number of system reads stays at 3.
  EXPECT_EQ(next_byte(s), 12);
  EXPECT_EQ(r->state, k_state_eof_twice);
  EXPECT_EQ(script.read_calls, 3);
  // The third read asks the file again: it has nothing, so the end is met once more.
  EXPECT_EQ(next_byte(s), 11);
  EXPECT_EQ(script.read_calls, 4);
  close(s);
}

TEST_F(Reading, FileThatGrowsAfterItsEndYieldsItsNewBytes) {
  Stream s = input("a");
  EXPECT_EQ(next_byte(s), 'a');
  // A refill of one byte leaves the buffer empty at once.
  EXPECT_EQ(stream_record(s)->state, 0);
  EXPECT_EQ(stream_record(s)->next, stream_record(s)->buffer);
  EXPECT_EQ(next_byte(s), 11);
  // The append uses a descriptor of its own, so the position of s stays behind the 'a' and "bc" is
  // what it reads next.
  append_file(dir.file("in"), "bc");
  EXPECT_EQ(next_byte(s), 12);  // the second answer of the end comes before the file is asked
  EXPECT_EQ(next_byte(s), 'b');
  EXPECT_EQ(next_byte(s), 'c');
  EXPECT_EQ(next_byte(s), 11);
  close(s);
}

TEST_F(Reading, ReadFailures) {
  Stream s = input("abc");
  script.reads = {fail()};
  // A failed read must leave the caller's byte alone, which the mark 0x55 shows.
  std::uint8_t byte = 0x55;
  EXPECT_EQ(read_character(&byte, s), 22u);
  EXPECT_EQ(byte, 0x55);
  EXPECT_EQ(stream_record(s)->state, 22);
  // A broken pipe is the end of the input, not a failure.
  stream_record(s)->state = 0;
  // The state was set back from 22 by hand, so that this read starts from an empty record and asks
  // the system again.
  script.reads = {fail(EPIPE)};
  EXPECT_EQ(next_byte(s), 11);
  EXPECT_EQ(read_character(&byte, k_no_stream), 22u);
  close(s);

  // A record whose open failed has nothing to read from.
  Stream failed = 0;
  EXPECT_EQ(open_input(text(dir.file("missing")), &failed), 16u);
  EXPECT_EQ(stream_status(failed), 16u);
  // The open's code 16 does not last: the refused read replaces it with 22.
  EXPECT_EQ(read_character(&byte, failed), 22u);
  EXPECT_EQ(stream_record(failed)->state, 22);
  EXPECT_EQ(line(failed, 22), "");
  close(failed);
}

TEST_F(Reading, BufferedOutputRecordRefusesReadsAndKeepsItsBytes) {
  std::string path = dir.file("out");
  Stream s = open(create_output, path);
  write_cell(immediate_cell("abc"), s);
  std::uint8_t byte;
  EXPECT_EQ(read_character(&byte, s), 22u);
  EXPECT_EQ(line(s, 22), "");
  // Here the refused read leaves the state as it was, unlike on a record whose open failed.
  // Storing 22 would lose the three pending bytes that the close still has to write.
  EXPECT_EQ(stream_record(s)->state, k_state_buffered);
  EXPECT_EQ(stream_record(s)->count, 3);
  close(s);
  EXPECT_EQ(read_file(path), "abc");
}

TEST_F(Reading, StreamStatusLooksAheadWithoutConsuming) {
  EXPECT_EQ(stream_status(k_no_stream), 0u);
  // The console is never read to look ahead; 15 comes without a system read.
  EXPECT_EQ(stream_status(k_console), 15u);
  EXPECT_EQ(script.read_calls, 0);
  Stream s = input("a\rb\n");
  // 13 stands for an ordinary byte ahead and 10 for a CR or LF. The refill took all four bytes and
  // consumed none, so the state is -4 and a second look needs no read.
  EXPECT_EQ(stream_status(s), 13u);  // refills: the whole refill is unread
  EXPECT_EQ(stream_record(s)->state, -4);
  EXPECT_EQ(stream_status(s), 13u);
  EXPECT_EQ(script.read_calls, 1);
  EXPECT_EQ(next_byte(s), 'a');
  EXPECT_EQ(stream_status(s), 10u);
  EXPECT_EQ(next_byte(s), '\r');
  EXPECT_EQ(next_byte(s), 'b');
  EXPECT_EQ(stream_status(s), 10u);
  EXPECT_EQ(next_byte(s), '\n');
  // The buffer is used up, so this look refills, finds nothing and leaves the end-of-file state
  // behind.
  EXPECT_EQ(stream_status(s), 11u);
  EXPECT_EQ(stream_record(s)->state, k_state_eof);
  close(s);

  Stream out = open(create_output, dir.file("out"));
  EXPECT_EQ(stream_status(out), 14u);
  close(out);
}

TEST_F(Reading, StreamStatusRaisesWhenTheRefillFails) {
  Stream s = input("abc");
  script.reads = {fail()};
  auto raised = catch_raise([&] { stream_status(s); });
  ASSERT_TRUE(raised.has_value());
  // The failure comes as a raise with identity 0 and not as an answer, while the record keeps 22.
  EXPECT_EQ(raised->identity, 0u);
  EXPECT_EQ(raised->line, 0);
  EXPECT_EQ(raised->name, "");
  EXPECT_EQ(stream_record(s)->state, 22);
  close(s);
}

struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;  // then the empty string at the end
};

TEST_F(Reading, LinesAndTheirEnds) {
  const std::string big(300, 'w');
  // A CR and an LF next to each other, in either order, are one end; two equal ones are two. Pairs
  // are taken from the left, so in "ab\r\n\rcd" the last CR ends an empty line. The literals with
  // byte 11 are split because the hex escape would otherwise take the 'b' as a digit.
  const std::vector<LineCase> cases = {
      {"CR LF", "ab\r\ncd", {"ab", "cd"}},
      {"LF CR", "ab\n\rcd\n", {"ab", "cd"}},
      {"CR CR", "ab\r\rcd\r", {"ab", "", "cd"}},
      {"LF LF", "ab\n\ncd", {"ab", "", "cd"}},
      {"CR LF CR", "ab\r\n\rcd", {"ab", "", "cd"}},
      {"forms", "a\nabc\nabcd\n" + big + "\n", {"a", "abc", "abcd", big}},
      {"byte 11 in a line",
       "a\x0b"
       "b\n",
       {"a\x0b"
        "b"}},
      {"only an end", "\n", {""}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s = input(c.content);
    for (const std::string& expected : c.lines) {
      OwnedCell l;
      EXPECT_EQ(read_line(l, s), 0u);
      EXPECT_EQ(cell_string(l), expected);
      EXPECT_EQ(cell_length(l), static_cast<std::int32_t>(expected.size()));
      // Up to three characters fit in the cell itself; from four on the text is a hunk.
      EXPECT_EQ(is_hunk(l), expected.size() > 3);
    }
    // Past the end a line is empty with answer 0, just like an empty line in the file. Only
    // stream_status tells the two apart.
    EXPECT_EQ(line(s), "");
    EXPECT_GE(stream_status(s), 11u);
    EXPECT_LE(stream_status(s), 12u);
    EXPECT_EQ(line(s), "");
    close(s);
  }
}

TEST_F(Reading, EndOfFileAfterALineLeavesState12) {
  Stream s = input("ab\r\ncd");
  EXPECT_EQ(line(s), "ab");
  // "cd" has no line end, so the end of the file ends it. That uses up both end answers, and the
  // state goes straight to 12.
  EXPECT_EQ(line(s), "cd");
  EXPECT_EQ(stream_status(s), 12u);
  EXPECT_EQ(line(s), "");
  EXPECT_EQ(stream_status(s), 12u);
  close(s);
}

TEST_F(Reading, UpdateRecordAtEndOfFileGivesAnEmptyLine) {
  std::string path = dir.file("empty");
  Stream s = open(open_update, path);  // state 15: the first read refills and meets the end
  EXPECT_EQ(line(s), "");
  EXPECT_EQ(stream_status(s), 12u);
  close(s);
}

TEST_F(Reading, LongLinesComeBackWhole) {
  // The lengths move the CR LF around the refill border. With 6398 both fit in the first 6400
  // bytes, with 6399 the LF falls into the next refill, and with 6400 both do. 12799 and 12800
  // repeat this at the second border.
  for (std::size_t n : {6398u, 6399u, 6400u, 6401u, 12799u, 12800u, 20000u}) {
    SCOPED_TRACE(n);
    std::string long_line;
    for (std::size_t i = 0; i < n; ++i) long_line += static_cast<char>('a' + i % 26);
    // The last copy starts 8 bytes later than a multiple of nothing in particular, at n + 8, so it
    // meets the borders at other places, and it ends without a line end.
    Stream s = input(long_line + "\r\nnext\r\n" + long_line);
    EXPECT_EQ(line(s), long_line);
    EXPECT_EQ(line(s), "next");
    EXPECT_EQ(line(s), long_line);
    EXPECT_EQ(line(s), "");
    close(s);
  }
}

TEST_F(Reading, LineEndPairSplitAcrossARefill) {
  // The CR is the last byte of the first refill, the LF the first of the second.
  std::string first(6399, 'x');
  Stream s = input(first + "\r\nyz");
  EXPECT_EQ(line(s), first);
  // An LF left over from the pair would show here as an empty line before "yz".
  EXPECT_EQ(line(s), "yz");
  close(s);
}

TEST_F(Reading, ReadFailureEndsTheLine) {
  Stream s = input("abc");
  // The first refill brings only "ab" and the second fails, so the line has text and a failure at
  // once.
  script.reads = {at_most(2), fail()};
  EXPECT_EQ(line(s, 22), "ab");
  EXPECT_EQ(stream_record(s)->state, 22);
  close(s);
}

TEST_F(Reading, ReadLineReleasesTheOldValue) {
  Stream s = input("abcd\nefgh\n");
  Cell c = new_cell("an old hunk value");
  std::uint64_t before = release_count();
  EXPECT_EQ(read_line(&c, s), 0u);
  // One release for the old value; the new one, long enough to be a hunk, is now owned by c and is
  // released by hand below.
  EXPECT_EQ(release_count(), before + 1);
  EXPECT_EQ(cell_string(c), "abcd");
  // Stream 0 leaves the cell alone.
  EXPECT_EQ(read_line(&c, k_no_stream), 22u);
  EXPECT_EQ(cell_string(c), "abcd");
  release_cell(c);
  close(s);
}

// Whether another thread can take the stream lock now (it is re-entrant for this one).
bool stream_lock_is_free() {
  std::atomic<bool> free{false};
  std::thread other([&] {
    if (platform::stream_lock().try_lock()) {
      free = true;
      platform::stream_lock().unlock();
    }
  });
  other.join();
  return free;
}

TEST_F(Reading, ConsoleBytesAndEndOfInput) {
  script.console_input = "ab";
  EXPECT_EQ(next_byte(k_console), 'a');
  EXPECT_EQ(next_byte(k_console), 'b');
  // The input is already used up, but the console does not know it until a read asks and gets
  // nothing.
  EXPECT_EQ(stream_status(k_console), 15u);
  EXPECT_EQ(next_byte(k_console), 11);
  EXPECT_EQ(stream_status(k_console), 11u);
  EXPECT_EQ(next_byte(k_console), 12);
  EXPECT_EQ(stream_status(k_console), 12u);
  int asked = script.read_calls;
  EXPECT_EQ(next_byte(k_console), 11);  // asked again: still at the end
  EXPECT_EQ(script.read_calls, asked + 1);
  EXPECT_EQ(next_byte(k_console), 12);
  script.console_input = "c";
  EXPECT_EQ(next_byte(k_console), 'c');
  EXPECT_EQ(stream_status(k_console), 15u);
  // Each console byte is one system read.
  EXPECT_EQ(script.read_calls, asked + 2);

  script.reads = {fail()};
  std::uint8_t byte = 0x55;
  EXPECT_EQ(read_character(&byte, k_console), 22u);
  EXPECT_EQ(byte, 0x55);
  // A failed console read leaves no trace in the state, whereas a file record would keep 22.
  EXPECT_EQ(stream_status(k_console), 15u);
}

TEST_F(Reading, ConsoleLines) {
  script.console_input = "ab\rcd\r\nxy";
  EXPECT_EQ(line(k_console), "ab");
  EXPECT_EQ(line(k_console), "cd");
  // On the console a CR alone ends a line. The LF after it is not joined to it, as it would be in
  // a file, but starts the next line.
  EXPECT_EQ(line(k_console), "\nxy");  // the end of input ends the last line
  EXPECT_EQ(stream_status(k_console), 12u);
  EXPECT_EQ(line(k_console), "");
  EXPECT_EQ(stream_status(k_console), 12u);
  // A byte read asks standard input again.
  script.console_input = "z\r";
  EXPECT_EQ(next_byte(k_console), 'z');
  EXPECT_EQ(line(k_console), "");
  EXPECT_EQ(stream_status(k_console), 15u);

  // 6399 characters are the longest console line that is accepted; the next test adds one.
  script.console_input = std::string(6399, 'k') + "\r";
  EXPECT_EQ(line(k_console), std::string(6399, 'k'));

  script.console_input = "ab";
  // One outcome per byte: the first read brings 'a', the second fails, and the line keeps what it
  // had.
  script.reads = {pass(), fail()};
  EXPECT_EQ(line(k_console, 22), "a");
}

TEST_F(Reading, ConsoleLineOf6400CharactersRaises7AndFreesTheLock) {
  script.console_input = std::string(6400, 'k') + "\r";
  OwnedCell l = text("old value");
  auto raised = catch_raise([&] { read_line(l, k_console); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->identity, 7u);
  EXPECT_EQ(raised->line, 0);
  EXPECT_EQ(raised->name, "");
  // The raise comes with the 6400th character, before the CR is asked for.
  EXPECT_EQ(script.console_input, "\r");
  EXPECT_TRUE(stream_lock_is_free());
  script.console_input.clear();
}

TEST_F(Reading, RaiseInsideAFileLineFreesTheLock) {
  Stream s = input("abc\n");
  // The look-ahead after the line end refills and fails.
  script.reads = {pass(), fail()};
  // After the LF the reader must see whether a CR follows as its partner. The buffer is empty by
  // then, so it refills, and the failure raises 0 as in stream_status instead of answering 22.
  auto raised = catch_raise([&] { line(s); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->identity, 0u);
  EXPECT_TRUE(stream_lock_is_free());
  close(s);
}

}  // namespace

namespace {

TEST_F(Reading, LineAtTheStringLimit) {
  const std::size_t limit = static_cast<std::size_t>(k_max_string_length);
  std::string longest(limit, 'm');
  // A different last character makes a line that lost its end, or was shifted by one, visible.
  longest.back() = 'z';
  Stream s = input(longest + "\n" + longest + "m\n");
  OwnedCell l;
  EXPECT_EQ(read_line(l, s), 0u);
  EXPECT_EQ(cell_length(l), k_max_string_length);
  // Positions count from 1, so the limit itself is the position of the last character.
  EXPECT_EQ(cell_char_at(l, k_max_string_length), 'z');
  // One character more cannot be a cell.
  auto raised = catch_raise([&] { read_line(l, s); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->identity, 7u);
  EXPECT_EQ(raised->line, 0);
  // The value from the first line is gone too: after the raise the cell is empty and does not keep
  // the old text.
  EXPECT_EQ(l.get(), 0u);
  EXPECT_TRUE(stream_lock_is_free());
  close(s);
}

}  // namespace
