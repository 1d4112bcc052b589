// The buffered console that programs other than zeltra ask for: its writes, its flushes and the
// endings that flush it.
#include "platform/thread.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/streams/streams_testing.h"
#include "stream_fixture.h"

using namespace stream_test;

namespace {

class BufferedConsole : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    buffer_console();
  }
  void TearDown() override {
    unbuffer_console();
    StreamTest::TearDown();
  }

  std::vector<std::size_t> write_sizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& w : script.write_log) sizes.push_back(w.second.size());
    return sizes;
  }
};

std::string letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(BufferedConsole, WaitsUntilFlushedThenWritesOnce) {
  EXPECT_TRUE(console_is_buffered());
  EXPECT_EQ(write_cell(immediate_cell("\r\n"), k_console), 0u);
  EXPECT_EQ(write_cell(text("R = 1000"), k_console), 0u);
  EXPECT_EQ(write_character('!', k_console), 0u);
  EXPECT_EQ(console_put('?'), 0u);
  EXPECT_TRUE(script.write_log.empty());
  EXPECT_EQ(flush_console(), 0u);
  ASSERT_EQ(script.write_log.size(), 1u);
  EXPECT_EQ(script.console_output, "\r\nR = 1000!?");
  // Nothing waits: a second flush writes nothing. flush_stream of the console is the same flush.
  EXPECT_EQ(flush_console(), 0u);
  EXPECT_EQ(write_cell(text("more"), k_console), 0u);
  EXPECT_EQ(flush_stream(k_console), 0u);
  EXPECT_EQ(script.write_log.size(), 2u);
  EXPECT_EQ(script.console_output, "\r\nR = 1000!?more");
}

TEST_F(BufferedConsole, FullBuffersGoOutWholeAndLongTextsByThemselves) {
  const std::size_t full = k_console_buffer_size;
  const struct {
    const char* what;
    std::size_t waiting;
    std::size_t length;
    std::vector<std::size_t> writes;  // before the flush
  } cases[] = {
      {"smaller than the room left", 100, 200, {}},
      {"one that fills the buffer", 100, full - 100, {full}},
      {"exactly a buffer, nothing waiting", 0, full, {full}},
      {"longer than the room, its rest waits", 100, full, {full}},
      {"longer than two buffers", 100, 3 * full, {full, 2 * full + 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script = SystemScript{};
    const std::string before = letters(c.waiting);
    const std::string body = letters(c.length);
    if (!before.empty()) {
      EXPECT_EQ(write_cell(text(before), k_console), 0u);
    }
    EXPECT_EQ(write_cell(text(body), k_console), 0u);
    EXPECT_EQ(write_sizes(), c.writes);
    EXPECT_EQ(flush_console(), 0u);
    EXPECT_EQ(script.console_output, before + body);
  }
  // 64 KiB of one-byte writes are one system write.
  script = SystemScript{};
  for (std::size_t i = 0; i < full; ++i) ASSERT_EQ(write_character('x', k_console), 0u);
  EXPECT_EQ(write_sizes(), std::vector<std::size_t>{full});
}

TEST_F(BufferedConsole, ShortWritesAreMadeAgainForTheRest) {
  EXPECT_EQ(write_cell(text("a line of output\n"), k_console), 0u);
  script.writes = {at_most(5), at_most(3)};
  EXPECT_EQ(flush_console(), 0u);
  EXPECT_EQ(write_sizes(), (std::vector<std::size_t>{17, 12, 9}));
  EXPECT_EQ(script.console_output, "a line of output\n");
}

TEST_F(BufferedConsole, FailedWritesAnswer23AndAreNotForgotten) {
  // A failed flush answers 23 and drops what waited; the next flush starts afresh.
  EXPECT_EQ(write_cell(text("lost"), k_console), 0u);
  script.writes = {fail()};
  EXPECT_EQ(flush_console(), 23u);
  EXPECT_EQ(flush_console(), 0u);
  // A write that takes nothing is a failure too, not a loop.
  EXPECT_EQ(write_cell(text("lost too"), k_console), 0u);
  script.writes = {at_most(0)};
  EXPECT_EQ(flush_console(), 23u);
  // A full buffer that does not go out fails the write that filled it, which stops there.
  script = SystemScript{};
  EXPECT_EQ(write_cell(text("xy"), k_console), 0u);
  script.writes = {fail()};
  EXPECT_EQ(write_cell(text(letters(2 * k_console_buffer_size)), k_console), 23u);
  EXPECT_EQ(script.write_log.size(), 1u);
  // The flush before a read of standard input cannot answer: the next flush tells of it.
  EXPECT_EQ(write_cell(text("a prompt: "), k_console), 0u);
  script = SystemScript{};
  script.writes = {fail()};
  script.console_input = "y";
  std::uint8_t byte = 0;
  EXPECT_EQ(read_character(&byte, k_console), 0u);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(script.write_log.size(), 1u);
  EXPECT_EQ(flush_console(), 23u);
  EXPECT_EQ(flush_console(), 0u);
}

TEST_F(BufferedConsole, APromptGoesOutBeforeTheReadWaits) {
  EXPECT_EQ(write_cell(text("Name? "), k_console), 0u);
  script.console_input = "z";
  std::uint8_t byte = 0;
  EXPECT_EQ(read_character(&byte, k_console), 0u);
  EXPECT_EQ(script.console_output, "Name? ");
}

TEST_F(BufferedConsole, TheReportFollowsWhatWasWrittenAndGoesOutAsItIsWritten) {
  EXPECT_EQ(write_cell(text("result line\n"), k_console), 0u);
  varno_run::last_handler(constant_cell("ERROR:  Generic error."), 0, constant_cell("ROOT"), 0, 0);
  EXPECT_EQ(script.console_output,
            "result line\n\r\nERROR:  Generic error.\r\n(Root)  Terminating after a fatal "
            "exception occured.\r\n");
  EXPECT_EQ(script.write_log.front().second, "result line\n\r\n");
  // A report that cannot be written fails at its first string, as on the unbuffered console.
  EXPECT_EQ(write_cell(text("more output"), k_console), 0u);
  script.writes = {fail()};
  auto raised = catch_raise([] {
    varno_run::last_handler(constant_cell("ERROR:  Generic error."), 0, constant_cell("ROOT"), 0,
                            0);
  });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->identity, 23u);
}

// exit_thread writes what waits; a failure of that write turns a status of 0 into 23.
TEST_F(BufferedConsole, TheThreadsEndWritesWhatWaits) {
  struct Ended {
    std::int32_t code;
  };
  platform::ExitHook previous =
      platform::set_exit_thread_hook([](std::int32_t code) { throw Ended{code}; });
  const struct {
    Outcome outcome;
    std::int32_t code;
    std::int32_t ended;
  } cases[] = {{pass(), 0, 0}, {pass(), 252, 252}, {fail(), 0, 23}, {fail(), 255, 255}};
  for (const auto& c : cases) {
    script = SystemScript{};
    EXPECT_EQ(write_cell(text("last words"), k_console), 0u);
    script.writes = {c.outcome};
    std::int32_t ended = -1000;
    try {
      platform::exit_thread(c.code);
    } catch (const Ended& e) {
      ended = e.code;
    }
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(script.write_log.size(), 1u);
  }
  platform::set_exit_thread_hook(previous);
  // Unbuffered again, the console has no last words.
  unbuffer_console();
  previous = platform::set_exit_thread_hook([](std::int32_t code) { throw Ended{code}; });
  try {
    platform::exit_thread(0);
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 0);
  }
  platform::set_exit_thread_hook(previous);
}

}  // namespace
