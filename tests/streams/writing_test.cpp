// Writing cells and bytes: the console, stream 0 and buffered or direct file records.
#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "stream_fixture.h"

using namespace varno;

using namespace stream_test;

namespace {

// The tests here script the results of the next system writes through script.writes, then compare
// what was attempted (script.write_log), what the file or console received, and the record's state
// and count. A scripted result is used up by one write, and writes beyond the list go through
// normally.
class Writing : public StreamTest {};

TEST_F(Writing, DefaultOutputIsTheConsoleAndCanBeSet) {
  EXPECT_EQ(default_output_stream(), k_console);
  set_default_output_stream(7);
  EXPECT_EQ(default_output_stream(), 7u);
  // The default is shared state, so it goes back to the console that the first line of this test
  // expects to find.
  set_default_output_stream(k_console);
}

// Cell 0 is the empty string. It is answered with 0 even on stream 0, which refuses any real
// character, and it leaves a buffered record's count alone.
TEST_F(Writing, EmptyStringWritesNothingOnEveryStream) {
  Stream file = open(create_output, dir.file("out"));
  for (Stream s : {k_no_stream, k_console, file}) EXPECT_EQ(write_cell(0, s), 0u) << s;
  EXPECT_TRUE(script.write_log.empty());
  EXPECT_EQ(stream_record(file)->count, 0);
  close(file);
}

TEST_F(Writing, StreamZeroRefusesEveryWrite) {
  EXPECT_EQ(write_cell(immediate_cell("ab"), k_no_stream), 23u);
  EXPECT_EQ(write_cell(text("a hunk string"), k_no_stream), 23u);
  EXPECT_EQ(write_character('x', k_no_stream), 23u);
  EXPECT_TRUE(script.write_log.empty());
}

TEST_F(Writing, ConsoleWritesOneSystemWritePerByteInOrder) {
  EXPECT_EQ(write_cell(immediate_cell("\r\n"), k_console), 0u);
  EXPECT_EQ(write_cell(immediate_cell("xyz"), k_console), 0u);
  EXPECT_EQ(write_cell(text("R = 1000"), k_console), 0u);
  EXPECT_EQ(write_character('!', k_console), 0u);
  std::vector<std::pair<int, std::string>> expected;
  // The log pairs a descriptor with the bytes of one write, so these 14 characters must give 14
  // entries on descriptor 1, however the text was split into cells.
  for (char c : std::string("\r\nxyzR = 1000!")) expected.emplace_back(1, std::string(1, c));
  EXPECT_EQ(script.write_log, expected);
  EXPECT_EQ(script.console_output, "\r\nxyzR = 1000!");
}

TEST_F(Writing, ConsoleFailureAnswers23) {
  // An immediate string puts all of its characters even after a failed one.
  script.writes = {pass(), fail(), pass()};
  // Here a goes out, b fails and c goes out, so the console shows "ac" while the answer still
  // reports the failure in the middle.
  EXPECT_EQ(write_cell(immediate_cell("abc"), k_console), 23u);
  EXPECT_EQ(script.console_output, "ac");
  // A hunk string stops at the first byte that does not go out.
  script.writes = {pass(), fail()};
  script.write_log.clear();
  EXPECT_EQ(write_cell(text("defgh"), k_console), 23u);
  // The log counts attempts, failed ones included: d and e were tried, and f, g and h were not.
  EXPECT_EQ(script.write_log.size(), 2u);
  // A write that takes nothing is a failure too.
  script.writes = {at_most(0)};
  EXPECT_EQ(write_character('z', k_console), 23u);
  // The scripted result was consumed by the write before, so the same character now goes out.
  EXPECT_EQ(console_put('z'), 0u);
}

// Standard output redirected for the length of a test; restored before anything is reported.
class RedirectedOutput {
 public:
  // The caller keeps ownership of fd and closes it after this object is gone; descriptor 1 holds
  // its own duplicate.
  explicit RedirectedOutput(int fd) : saved_(::dup(1)) { ::dup2(fd, 1); }
  ~RedirectedOutput() { restore(); }
  void restore() {
    // A saved_ of -1 marks the output as already restored, which lets restore() be called early
    // and again by the destructor without closing a descriptor twice.
    if (saved_ < 0) return;
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  int saved_;
};

TEST(ConsoleOutput, FullDeviceAndClosedPipeAnswer23) {
  // Writing to a pipe that has no reader raises SIGPIPE, which by default ends the process before
  // the write can answer an error.
  platform::ignore_broken_pipe();
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // The answers are kept and checked after the scope closes, because GoogleTest reports on
  // standard output and a failure message written now would be lost in the full device.
  std::uint32_t answers[3];
  {
    RedirectedOutput to_full(full);
    answers[0] = write_cell(text("R = 1000.00000"), k_console);
    answers[1] = write_cell(immediate_cell("\r\n"), k_console);
    answers[2] = write_character('x', k_console);
  }
  ::close(full);
  EXPECT_EQ(answers[0], 23u);
  EXPECT_EQ(answers[1], 23u);
  EXPECT_EQ(answers[2], 23u);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  std::uint32_t to_pipe;
  {
    RedirectedOutput to_closed_pipe(ends[1]);
    to_pipe = write_cell(text("nobody reads this"), k_console);
  }
  ::close(ends[1]);
  EXPECT_EQ(to_pipe, 23u);  // and the process is still here
}

TEST_F(Writing, BufferedRecordWritesWhole6400ByteBuffers) {
  std::string path = dir.file("out");
  Stream s = open(create_output, path);
  StreamRecord* r = stream_record(s);
  EXPECT_EQ(r->state, k_state_buffered);
  for (int i = 0; i < 6400; ++i) {
    ASSERT_EQ(write_character(static_cast<std::uint8_t>('a' + i % 26), s), 0u);
  }
  ASSERT_EQ(script.write_log.size(), 1u);
  EXPECT_EQ(script.write_log[0].second.size(), 6400u);
  // The buffer goes out as soon as the 6400th byte arrives, not when a 6401st needs room.
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(write_cell(immediate_cell("XY"), s), 0u);
  EXPECT_EQ(r->count, 2);
  EXPECT_EQ(script.write_log.size(), 1u);
  EXPECT_EQ(read_file(path).size(), 6400u);
  close(s);
  std::string content = read_file(path);
  EXPECT_EQ(content.size(), 6402u);
  // Byte 6398 is 'a' + 6398 % 26 = 'c' and byte 6399 is 'd', so the two late characters follow the
  // first buffer without a gap.
  EXPECT_EQ(content.substr(6398), "cdXY");
}

// The sizes of the system writes that a text of `length` characters makes on a buffered record
// with `waiting` bytes already in its buffer, and the bytes left waiting after it.
TEST_F(Writing, BufferedRecordTakesATextInOnePiece) {
  // A text first fills the room left, and the full buffer goes out. A rest shorter than 6400 then
  // waits, while a longer one is written directly in one piece: with 10 waiting, 20000 characters
  // give 6390 to the buffer and 13610 to a second write. With nothing waiting, a text of 6400 or
  // more skips the buffer altogether.
  const struct {
    const char* what;
    std::size_t waiting;
    std::size_t length;
    std::vector<std::size_t> writes;
    std::uint16_t left;
  } cases[] = {
      {"smaller than the room left", 10, 15, {}, 25},
      {"one that fills the buffer", 10, 6390, {6400}, 0},
      {"exactly a buffer, nothing waiting", 0, 6400, {6400}, 0},
      {"a buffer and a bit, nothing waiting", 0, 6401, {6401}, 0},
      {"longer than the room, its rest waits", 10, 7000, {6400}, 610},
      {"longer than two buffers", 10, 20000, {6400, 13610}, 0},
      {"longer than the buffer, nothing waiting", 0, 20000, {20000}, 0},
      {"four characters over a nearly full buffer", 6399, 4, {6400}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("out");
    Stream s = open(create_output, path);
    std::string before(c.waiting, 'w');
    std::string body;
    for (std::size_t i = 0; i < c.length; ++i) body += static_cast<char>('a' + i % 26);
    for (char ch : before) ASSERT_EQ(write_character(static_cast<std::uint8_t>(ch), s), 0u);
    script.write_log.clear();
    EXPECT_EQ(write_cell(text(body), s), 0u);
    std::vector<std::size_t> sizes;
    for (const auto& w : script.write_log) sizes.push_back(w.second.size());
    EXPECT_EQ(sizes, c.writes);
    EXPECT_EQ(stream_record(s)->count, c.left);
    EXPECT_EQ(stream_record(s)->state, k_state_buffered);
    close(s);
    // Mixing buffered and direct writes must not reorder anything: the waiting bytes come before
    // the text.
    EXPECT_EQ(read_file(path), before + body);
  }
}

TEST_F(Writing, ShortTextsShareTheBufferAndItsWrites) {
  // 10,000 texts of four characters: 40,000 bytes in six full buffers, the rest at the close.
  std::string path = dir.file("out");
  Stream s = open(create_output, path);
  OwnedCell four = text("abcd");
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(write_cell(four, s), 0u);
  ASSERT_EQ(script.write_log.size(), 6u);
  for (const auto& w : script.write_log) EXPECT_EQ(w.second.size(), 6400u);
  // Immediate strings wait in the same buffer, in order.
  EXPECT_EQ(write_cell(immediate_cell("xyz"), s), 0u);
  // Six buffers took 38,400 of the 40,000 bytes, leaving 1600, and the immediate string adds 3.
  EXPECT_EQ(stream_record(s)->count, 1603);
  close(s);
  ASSERT_EQ(script.write_log.size(), 7u);
  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += "abcd";
  EXPECT_EQ(read_file(path), expected + "xyz");
}

TEST_F(Writing, FailedFullBufferSetsState23AndRaisesGenericErrorKeepingEarlierBytes) {
  for (Outcome outcome : {fail(), at_most(4)}) {
    std::string path = dir.file("out");
    Stream s = open(create_output, path);
    // A first buffer goes out whole; then ten bytes wait, and a text fills the buffer again.
    std::string first(6400, 'f');
    EXPECT_EQ(write_cell(text(first), s), 0u);
    for (char c : std::string("0123456789")) write_character(static_cast<std::uint8_t>(c), s);
    // Set after the first buffer has gone out, so the result applies to the write of the refilled
    // one.
    script.writes = {outcome};
    // The ten digits and 6390 of the n's make up the buffer that fails. The other 110 are not
    // attempted; they would otherwise show in the file, as later writes succeed.
    auto raised = catch_raise([&] { write_cell(text(std::string(6500, 'n')), s); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->identity, 0u);
    EXPECT_EQ(raised->line, 0);
    EXPECT_EQ(raised->name, "");
    EXPECT_EQ(stream_record(s)->state, 23);
    EXPECT_EQ(stream_record(s)->count, 0);
    // What went out before the failure is in the file, and what the short write took after it.
    EXPECT_EQ(read_file(path), first + (outcome.kind == Outcome::fail ? "" : "0123"));
    close(s);
  }
}

TEST_F(Writing, ShortOrFailedLongTextRaisesGenericError) {
  for (Outcome outcome : {fail(), at_most(5)}) {
    Stream s = open(create_output, dir.file("out"));
    script.writes = {outcome};
    // With an empty buffer, 6400 characters go straight to the system. The failure is raised as in
    // the buffered case, but the record's state stays as it was.
    auto raised = catch_raise([&] { write_cell(text(std::string(6400, 'l')), s); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->identity, 0u);
    EXPECT_EQ(raised->line, 0);
    EXPECT_EQ(stream_record(s)->state, k_state_buffered);  // nothing was waiting
    close(s);
  }
}

TEST_F(Writing, FullBufferThatDoesNotGoOutAnswers23AndEmpties) {
  for (Outcome outcome : {fail(), at_most(6000)}) {
    Stream s = open(create_output, dir.file("out"));
    for (int i = 0; i < 6399; ++i) write_character('q', s);
    script.writes = {outcome};
    // The 6400th character triggers the write. Unlike a text, a single character reports the
    // failure through its answer and raises nothing.
    EXPECT_EQ(write_character('q', s), 23u);
    // The buffer is emptied even though its bytes did not all go out, which makes room for the
    // next character.
    EXPECT_EQ(stream_record(s)->count, 0);
    EXPECT_EQ(stream_record(s)->state, k_state_buffered);
    EXPECT_EQ(write_character('r', s), 0u);
    close(s);
  }
}

TEST_F(Writing, UnbufferedRecordWritesEachByteStraightAway) {
  std::string path = dir.file("update");
  Stream s = open(open_update, path);
  EXPECT_EQ(stream_record(s)->state, k_state_direct);
  EXPECT_EQ(write_cell(immediate_cell("abc"), s), 0u);
  EXPECT_EQ(write_cell(text("defg"), s), 0u);
  // Three writes come from the immediate string, one per character, and a single one from the
  // whole hunk string.
  EXPECT_EQ(script.write_log.size(), 4u);
  EXPECT_EQ(read_file(path), "abcdefg");
  script.writes = {fail(), pass(), fail()};
  // Only y gets through, and the answer is 23 although a later character succeeded after the first
  // failure.
  EXPECT_EQ(write_cell(immediate_cell("xyz"), s), 23u);
  EXPECT_EQ(read_file(path), "abcdefgy");
  EXPECT_EQ(stream_record(s)->state, k_state_direct);
  close(s);
}

TEST_F(Writing, FailedOpenRecordRefusesWrites) {
  Stream s = 0;
  // The open answers 16 but still hands back a record in s, which has to be closed like any other.
  EXPECT_EQ(open_input(text(dir.file("missing")), &s), 16u);
  EXPECT_EQ(write_character('a', s), 23u);
  EXPECT_EQ(write_cell(immediate_cell("ab"), s), 23u);
  // A hunk string raises on such a record, where a character or an immediate string answers 23.
  auto raised = catch_raise([&] { write_cell(text("abcdef"), s); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->identity, 0u);
  close(s);
}

}  // namespace
