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
//
// capture_raise(fn) and raise_of(fn) run fn the same way and answer what the raise that ended the
// thread recorded (Raised); EXPECT_RAISES compares its identity, kind and line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/exceptions/raise.h"

namespace varno {
struct Procedure;
}  // namespace varno

namespace varno_test {
using namespace varno;  // NOLINT(google-build-using-namespace)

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

// What the raise that ended the thread recorded.
struct Raised {
  bool raised = false;    // the body ended the thread (the fields below are set only then)
  std::int32_t code = 0;  // the thread's exit code
  std::uint32_t identity = 0;
  std::uint32_t kind = 0;
  std::int32_t line = 0;
  std::string message;  // the text of the identity's message (empty for a standard code)
  std::string subject;
  std::string procedure;            // the recorded name of the raising procedure
  std::string report;               // what the last-chance report wrote
  std::vector<std::string> frames;  // the procedures on the stack, from the raising one outward
};

// Runs `body` under run_captured; when it ends the thread, answers what the raise recorded.
Raised capture_raise(const std::function<void()>& body);
// The same, as nothing when `body` returns.
std::optional<Raised> raise_of(const std::function<void()>& body);

// The hunks that a raise of program message `row` at `line` from procedure `p` releases by itself
// (the exception records and the last-chance report), from empty exception records. Leaves the
// records empty again, so that the raise under test starts from the same state.
std::uint64_t releases_of_raise(const Procedure& p, int row, std::int32_t line);

// The first row of a message table holding exactly `text`, or -1.
int row_of(std::uint32_t (*message)(int), int rows, const std::string& text);

// Resets the exception state before and after each test.
class ExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_exceptions(); }
  void TearDown() override { reset_exceptions(); }
  static const ExceptionState& state() { return exception_state(); }
};

}  // namespace varno_test

// Expects f to raise `identity` (a standard code or a slot without flag bits) with `kind` at
// `line`.
#define EXPECT_RAISES(f, id, k, ln)                       \
  do {                                                    \
    varno_test::Raised r_ = varno_test::capture_raise(f); \
    EXPECT_TRUE(r_.raised) << "nothing was raised";       \
    EXPECT_EQ(r_.identity, (id));                         \
    EXPECT_EQ(r_.kind, (k));                              \
    EXPECT_EQ(r_.line, (ln));                             \
  } while (0)
