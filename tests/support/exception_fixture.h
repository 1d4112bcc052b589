// Observing exceptions in-process, through the exit seam.
//
// run_captured(fn) runs fn with an exit hook installed and standard output (file descriptor 1)
// redirected to a temporary file. When the code under test ends the thread (exit_thread), the hook
// notes the store's release count and throws ThreadEnded, which carries the code out of fn; the
// Outcome then holds the code, the bytes written meanwhile (the last-chance report) and the
// releases made up to the end. After it, exception_state() and the first-chance records still
// show the exception that ended the thread.
//
//   TEST_F(ExceptionTest, Something) {
//     Outcome out = run_captured([] { my_procedure(); });
//     EXPECT_TRUE(out.ended);
//     EXPECT_EQ(out.code, -4);
//     EXPECT_EQ(current_message_text(), "ERROR:  ...");
//   }
//
// The exit hook throws, so the code under test must not end the thread from a destructor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/exceptions/raise.h"

namespace varno_test {

// Thrown by the exit hook in place of ending the thread.
struct ThreadEnded {
  std::int32_t code;
};

struct Outcome {
  bool ended = false;                 // exit_thread was called
  std::int32_t code = 0;              // with this code
  std::string output;                 // bytes written to standard output while fn ran
  std::uint64_t releases_before = 0;  // release_count() when fn started
  std::uint64_t releases_at_end = 0;  // release_count() at exit_thread, or when fn returned
  // Hunks released from the start of fn up to the end of the thread (or fn's return), the
  // report's own temporaries included.
  std::uint64_t released() const { return releases_at_end - releases_before; }
};

struct CaptureOptions {
  // Standard output goes to this file instead (e.g. "/dev/full" to make writes fail); the
  // output is then not captured.
  std::string stdout_path = {};
  // Called by the exit hook before it throws: what the code under test had done by the end of
  // the thread (frames passed afterwards by ThreadEnded release their cells too; the real end
  // releases nothing).
  std::function<void()> at_end = {};
};

Outcome run_captured(const std::function<void()>& fn, const CaptureOptions& options = {});

// Puts the thread's exception state and the argument library's exception records back to their
// starting values, releasing what they own.
void reset_exceptions();

// The texts of the current exception.
std::string current_message_text();
std::string current_subject_text();
std::string current_name_text();

// Resets the exception state before and after each test.
class ExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_exceptions(); }
  void TearDown() override { reset_exceptions(); }
  static const ExceptionState& state() { return exception_state(); }
};

}  // namespace varno_test
