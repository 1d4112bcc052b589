// The report writer between the last-chance report and the streams: what a writer receives, and
// how the report ends when the writer fails or is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/process/process.h"
#include "tests/support/exception_fixture.h"

using namespace varno;

namespace {

using varno_test::Outcome;
using varno_test::run_captured;

std::vector<std::string> g_strings;
int g_fail_at = 0;           // the string (from 1) that the writer refuses; 0: none
std::uint32_t g_answer = 0;  // what it answers then

std::uint32_t recording_writer(Cell text) {
  if (static_cast<int>(g_strings.size()) + 1 == g_fail_at) return g_answer;
  g_strings.push_back(cell_string(text));
  return 0;
}

// Puts the streams' writer back whatever a case does.
class ReportWriterTest : public varno_test::ExceptionTest {
 protected:
  void SetUp() override {
    ExceptionTest::SetUp();
    streams_writer_ = set_report_writer(recording_writer);
    set_report_writer(streams_writer_);
    g_strings.clear();
  }
  void TearDown() override {
    set_report_writer(streams_writer_);
    ExceptionTest::TearDown();
  }
  ReportWriter streams_writer_ = nullptr;
};

Outcome report() {
  return run_captured([] {
    varno_run::last_handler(constant_cell("ERROR:  Argument set twice."), constant_cell("-R"),
                            constant_cell("VARNO$SET.POSITIONAL"), 33, 0);
  });
}

const char k_full[] =
    "\r\n-R) ERROR:  Argument set twice.\r\n"
    "(Varno$Set.Positional @ 33)  Terminating after a fatal exception occured.\r\n";

TEST_F(ReportWriterTest, TheStartRegistersTheDefaultOutput) {
  // The tests' main starts the runtime as process_main does; starting it again registers the
  // same writer again, here after the writer was taken away.
  ASSERT_NE(streams_writer_, nullptr);
  Outcome out = report();
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.output, k_full);
  set_report_writer(nullptr);
  start_runtime();
  EXPECT_EQ(set_report_writer(streams_writer_), streams_writer_);
  out = report();
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.output, k_full);
}

TEST_F(ReportWriterTest, AWriterReceivesEveryStringAndNothingReachesTheStream) {
  set_report_writer(recording_writer);
  g_fail_at = 0;
  Outcome out = report();
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.output, "");
  std::string joined;
  for (const std::string& s : g_strings) joined += s;
  EXPECT_EQ(joined, k_full);
  EXPECT_GT(g_strings.size(), 3u);
}

TEST_F(ReportWriterTest, AFailedWriteEndsTheThreadWithItsCode) {
  const struct {
    int fail_at;
    std::uint32_t answer;
  } cases[] = {{1, 23}, {2, 25}, {4, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "string " << c.fail_at << " answers " << c.answer);
    varno_test::reset_exceptions();
    set_report_writer(recording_writer);
    g_strings.clear();
    g_fail_at = c.fail_at;
    g_answer = c.answer;
    Outcome out = report();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.code, static_cast<std::int32_t>(c.answer));
    EXPECT_EQ(g_strings.size(), static_cast<std::size_t>(c.fail_at - 1)) << "nothing after it";
  }
}

// Without a writer (a host that never started the runtime) the report is not lost to a silent
// 23: it goes whole to standard error, after a line that says why it comes there.
TEST_F(ReportWriterTest, WithoutAWriterTheReportGoesToStandardErrorAfterANote) {
  set_report_writer(nullptr);
  testing::internal::CaptureStderr();
  Outcome out = report();
  const std::string err = testing::internal::GetCapturedStderr();
  std::string full = k_full;
#if defined(_WIN32)
  // The capture reads its file back in text mode there, which turns each CR LF into LF; the bytes
  // themselves are compared end to end (Faults/ProbeOutput, the probe's standard error).
  std::erase(full, '\r');
#endif
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.output, "");
  const std::string note =
      "varno: the runtime was not started (varno::start_runtime); its report follows.\n";
  EXPECT_EQ(err.substr(0, note.size()), note);
  EXPECT_EQ(err.substr(note.size()), full);
}

}  // namespace
