// The last-chance report: its lines for every shape of exception, and its failing writes.
#include "runtime/exceptions/last_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files_testing.h"
#include "platform/pages_testing.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/streams/streams.h"
#include "tests/support/exception_fixture.h"

using namespace varno;

namespace {

using varno_test::Outcome;
using varno_test::run_captured;

// One row of the table: report_of passes message, subject, name, line and kind to last_handler,
// and Report compares the captured output with expected, byte for byte. New rows go at the end if
// the existing test names are to stay, since a test is named by its index.
struct ReportCase {
  const char* what;
  std::string message;
  std::string subject;
  std::string name;
  // Signed, with three printed forms: 33 gives " @ 33", 0 leaves the place out, and a negative
  // number prints its magnitude in hexadecimal after a #, so -4660 gives " @ #1234".
  std::int32_t line;
  // Picks the ending. 0 is the fatal one; a low byte of 2 or 3 picks the Safe or Catch ending; the
  // other nonzero kinds in the table end as program faults. So 0x203 ends like 3, while 0x100 is a
  // fault although its low byte is 0.
  std::uint32_t kind;
  std::string expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReportCase. It makes a failing case show its description.
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.what;
}

// The three cells are made before run_captured starts, so the captured run covers the report alone
// and not the making of its inputs. They are owned here and outlive the call.
Outcome report_of(const ReportCase& c) {
  OwnedCell message = OwnedCell::adopt(new_cell(c.message));
  OwnedCell subject = OwnedCell::adopt(new_cell(c.subject));
  OwnedCell name = OwnedCell::adopt(new_cell(c.name));
  return run_captured([&] { varno_run::last_handler(message, subject, name, c.line, c.kind); });
}

// Starts with the parenthesis that closes the place, so a row's own text stops right after the
// name or the line number. Being a std::string, it can be added to a plain literal.
const std::string k_fatal = ")  Terminating after a fatal exception occured.\r\n";
const std::string k_program_fault = ")  Terminating after a program fault exception occured.\r\n";

// ExceptionTest is the fixture, so the parameter comes in through WithParamInterface as a second
// base.
class Report : public varno_test::ExceptionTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(Report, WritesItsLinesAndReturns) {
  Outcome out = report_of(GetParam());
  // A report that succeeds comes back to its caller; ended would mean that it left through a
  // raise.
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.output, GetParam().expected);
  EXPECT_EQ(out.released(), 0u) << "the report makes no hunk";
}

// The rows vary one thing at a time around an ordinary report. INT32_MIN is there because its
// magnitude, 80000000 in hexadecimal, does not fit a signed 32-bit number. In the proper-case row
// a digit or a punctuation mark ends a run of letters and the next letter is a capital:
// "aBC9dEF_g" becomes "Abc9Def_G".
INSTANTIATE_TEST_SUITE_P(
    Shapes, Report,
    testing::Values(
        ReportCase{"ordinary exception", "ERROR:  Argument set twice.", "", "VARNO$SET.POSITIONAL",
                   33, 0,
                   "\r\nERROR:  Argument set twice.\r\n(Varno$Set.Positional @ 33" + k_fatal},
        ReportCase{"subject before the message", "ERROR:  Junk after an integer constant.", "12x",
                   "VARNO$INTEGER.VARNO..WORD", 7, 0,
                   "\r\n12x) ERROR:  Junk after an integer constant.\r\n"
                   "(Varno$Integer.Varno..Word @ 7" +
                       k_fatal},
        ReportCase{"long subject", "ERROR:  Open: The file does not exist.", std::string(300, 'q'),
                   "ROOT", 1, 0,
                   "\r\n" + std::string(300, 'q') +
                       ") ERROR:  Open: The file does not exist.\r\n(Root @ 1" + k_fatal},
        ReportCase{"empty message: no message line, even with a subject", "", "abc", "ZELTRA", 12,
                   0, "\r\n(Zeltra @ 12" + k_fatal},
        ReportCase{"line 0 prints no place", "FAULT:  Integer divide by zero.", "", "ZELTRA", 0, 12,
                   "\r\nFAULT:  Integer divide by zero.\r\n(Zeltra" + k_program_fault},
        ReportCase{"negative line in hexadecimal", "ERROR:  Generic error.", "", "ROOT", -4660, 0,
                   "\r\nERROR:  Generic error.\r\n(Root @ #1234" + k_fatal},
        ReportCase{"line -1", "ERROR:  Generic error.", "", "ROOT", -1, 0,
                   "\r\nERROR:  Generic error.\r\n(Root @ #1" + k_fatal},
        ReportCase{"most negative line", "ERROR:  Generic error.", "", "ROOT", INT32_MIN, 0,
                   "\r\nERROR:  Generic error.\r\n(Root @ #80000000" + k_fatal},
        ReportCase{"largest line", "ERROR:  Generic error.", "", "ROOT", INT32_MAX, 0,
                   "\r\nERROR:  Generic error.\r\n(Root @ 2147483647" + k_fatal},
        ReportCase{"empty name with a line", "ERROR:  Output: Could not write to a stream.", "", "",
                   5, 0, "\r\nERROR:  Output: Could not write to a stream.\r\n( @ 5" + k_fatal},
        ReportCase{"empty name, line 0", "FAULT:  Tried to address protected memory.", "7FFE0", "",
                   0, 10,
                   "\r\n7FFE0) FAULT:  Tried to address protected memory.\r\n(" + k_program_fault},
        ReportCase{"kind 22", "ERROR:  Generic error.", "", "VARNO_RUN$FORM.WORD", 3, 22,
                   "\r\nERROR:  Generic error.\r\n(Varno_Run$Form.Word @ 3" + k_program_fault},
        ReportCase{"kind 1, a fault message", "FAULT:  Place is 0.", "", "VARNO_RUN$FORM.WORD", 3,
                   1, "\r\nFAULT:  Place is 0.\r\n(Varno_Run$Form.Word @ 3" + k_program_fault},
        ReportCase{"kind 2, a safe method", "ERROR:  Generic error.", "", "VARNO$PROPER..STRING", 0,
                   2,
                   "\r\nERROR:  Generic error.\r\n(Varno$Proper..String)  Terminating after an "
                   "exception in a Safe method.\r\n"},
        ReportCase{"kind 3, a second handler entry", "ERROR:  Generic error.", "", "ZELTRA", 40, 3,
                   "\r\nERROR:  Generic error.\r\n(Zeltra @ 40)  Terminating after an exception "
                   "in a Catch with no Retry.\r\n"},
        ReportCase{"only the kind's low byte picks the safe and catch endings",
                   "ERROR:  Generic error.", "", "ZELTRA", 0, 0x203,
                   "\r\nERROR:  Generic error.\r\n(Zeltra)  Terminating after an exception in a "
                   "Catch with no Retry.\r\n"},
        ReportCase{"a kind whose low byte is 0 is still a fault", "ERROR:  Generic error.", "",
                   "ZELTRA", 0, 0x100, "\r\nERROR:  Generic error.\r\n(Zeltra" + k_program_fault},
        ReportCase{"method-name form passes through",
                   "FAULT:  Can't find a character past the string.", "",
                   "Varno``First.Character..String", 15, 1,
                   "\r\nFAULT:  Can't find a character past the string.\r\n"
                   "(Varno``First.Character..String @ 15" +
                       k_program_fault},
        ReportCase{"proper case: runs of letters", "ERROR:  Generic error.", "", "aBC9dEF_g$h.IJ2k",
                   0, 0, "\r\nERROR:  Generic error.\r\n(Abc9Def_G$H.Ij2K" + k_fatal},
        ReportCase{"short names", "ERROR:  Generic error.", "", "ab", 0, 0,
                   "\r\nERROR:  Generic error.\r\n(Ab" + k_fatal}),
    [](const testing::TestParamInfo<ReportCase>& info) {
      // Test names may hold only letters, digits and underscores, which rules out the
      // descriptions; the index is also unique.
      return "case_" + std::to_string(info.index);
    });

// Writing the report takes nothing from the hunk store, so a heap overflow is still reported.
void* no_pages(std::size_t) {
  return nullptr;
}

using ReportMemory = varno_test::ExceptionTest;

// The store is emptied before no_pages goes in, so that a hunk request could not be met from
// blocks left by earlier tests. The inputs are constant cells made beforehand.
TEST_F(ReportMemory, ComesOutWholeWhenTheStoreHasNoMemory) {
  const Cell message = constant_cell("FAULT:  Memory heap overflow.");
  const Cell subject = constant_cell("a subject of some length");
  const Cell name = constant_cell("VARNO_RUN$NEW.HUNK.BIG");
  hunk_store::reset_for_tests();
  platform::PageSource previous = platform::set_page_source(no_pages);
  Outcome out = run_captured([&] { varno_run::last_handler(message, subject, name, 100, 4); });
  // The page source goes back before the second reset and the checks, so later tests find a
  // working store.
  platform::set_page_source(previous);
  hunk_store::reset_for_tests();
  EXPECT_FALSE(out.ended) << "the report raised, exit code " << out.code;
  EXPECT_EQ(out.output,
            "\r\na subject of some length) FAULT:  Memory heap overflow.\r\n"
            "(Varno_Run$New.Hunk.Big @ 100" +
                k_program_fault);
}

// Failing writes: the first one ends the thread with its code (through a raise from the report's
// own frame, so no report of the failure follows) and nothing is written after it.
using ReportWrites = varno_test::ExceptionTest;

// On Linux each write to /dev/full fails for lack of space, so the report fails at its first
// output.
TEST_F(ReportWrites, FullDeviceEndsTheThreadWith23) {
  varno_test::CaptureOptions options;
  options.stdout_path = "/dev/full";
  Outcome out = run_captured(
      [] {
        varno_run::last_handler(constant_cell("ERROR:  Generic error."), 0, constant_cell("ROOT"),
                                1, 0);
      },
      options);
  EXPECT_TRUE(out.ended);
  EXPECT_EQ(out.code, 23);
  EXPECT_EQ(state().identity, 23u);
  ASSERT_NE(state().raising, nullptr);
  // The raise has to name the report's own procedure, not ROOT, which is only the name being
  // reported.
  EXPECT_STREQ(state().raising->name, "VARNO_RUN$LAST_HANDLER");
}

// The console writes one byte per system call; this write refuses call number g_fail_at and
// keeps the bytes of the others.
int g_calls = 0;
// Counts from 1. failing_write raises g_calls before comparing, so 0 matches no call and lets all
// bytes through.
int g_fail_at = 0;
std::string g_taken;
// Only the chosen call fails; later ones succeed and are kept, so a report that went on after the
// failure would show in g_taken.
std::ptrdiff_t failing_write(int, const void* data, std::size_t size) {
  if (++g_calls == g_fail_at) {
    errno = EIO;
    return -1;
  }
  g_taken.append(static_cast<const char*>(data), size);
  return static_cast<std::ptrdiff_t>(size);
}

// Runs the report once for each byte of full, refusing that byte. Line -31 prints as #1F, and kind
// 9 gives the program fault ending.
TEST_F(ReportWrites, EachFailingByteEndsTheReportThere) {
  const Cell message = constant_cell("FAULT:  Tried to address below 2^16.");
  const Cell subject = constant_cell("1234");
  const Cell name = constant_cell("VARNO$FIRST.CHARACTER..STRING");
  const std::string full =
      "\r\n1234) FAULT:  Tried to address below 2^16.\r\n"
      "(Varno$First.Character..String @ #1F" +
      k_program_fault;
  platform::SystemWrite previous = platform::set_system_write(failing_write);
  for (int n = 1; n <= static_cast<int>(full.size()); ++n) {
    SCOPED_TRACE(testing::Message() << "failing byte " << n);
    // The counter, the refused call and the kept bytes are globals, so each round has to set them
    // again before it runs.
    g_calls = 0;
    g_fail_at = n;
    g_taken.clear();
    Outcome out = run_captured([&] { varno_run::last_handler(message, subject, name, -31, 9); });
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.code, 23);
    // Everything before the refused byte went out; after it at most the rest of the same short
    // string (a string of up to three characters puts all its bytes), nothing of a later one.
    ASSERT_GE(g_taken.size(), static_cast<std::size_t>(n - 1));
    EXPECT_EQ(g_taken.substr(0, n - 1), full.substr(0, n - 1));
    // n - 1 bytes came before the refusal, and at most two can follow from a three-character
    // string, which makes n + 1.
    EXPECT_LE(g_taken.size(), static_cast<std::size_t>(n + 1));
    // What follows the gap must continue full just past the refused byte. For n = 1 the "\r" is
    // refused and the "\n" of the same string may still arrive, matching full from index 1. The
    // size check above keeps the subtraction from wrapping.
    EXPECT_EQ(g_taken.substr(n - 1), full.substr(n, g_taken.size() - (n - 1)));
  }
  // With no failure the same seam sees the whole report.
  g_calls = 0;
  g_fail_at = 0;
  g_taken.clear();
  Outcome out = run_captured([&] { varno_run::last_handler(message, subject, name, -31, 9); });
  // The real system write is put back before the last checks.
  platform::set_system_write(previous);
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(g_taken, full);
}

}  // namespace
