// The last-chance report: its lines for every shape of exception, and its failing writes.
#include "runtime/exceptions/last_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/cells/hunks.h"
#include "runtime/exceptions/raise.h"
#include "support/platform.h"

namespace {

struct ThreadExit {
  std::int32_t code;
};
[[noreturn]] void throwing_hook(std::int32_t code) {
  throw ThreadExit{code};
}

class ExitHookScope {
 public:
  ExitHookScope() : previous_(set_exit_thread_hook(throwing_hook)) {}
  ~ExitHookScope() { set_exit_thread_hook(previous_); }

 private:
  ExitHook previous_;
};

struct ReportCase {
  const char* what;
  std::string message;
  std::string subject;
  std::string name;
  std::int32_t line;
  std::uint32_t kind;
  std::string expected;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.what;
}

std::string report_of(const ReportCase& c) {
  OwnedCell message = OwnedCell::adopt(new_cell(c.message));
  OwnedCell subject = OwnedCell::adopt(new_cell(c.subject));
  OwnedCell name = OwnedCell::adopt(new_cell(c.name));
  testing::internal::CaptureStdout();
  varno_run::last_handler(message, subject, name, c.line, c.kind);
  return testing::internal::GetCapturedStdout();
}

const std::string k_fatal = ")  Terminating after a fatal exception occured.\r\n";
const std::string k_program_fault = ")  Terminating after a program fault exception occured.\r\n";

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, WritesItsLines) {
  EXPECT_EQ(report_of(GetParam()), GetParam().expected);
}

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
      return "case_" + std::to_string(info.index);
    });

// Writing the report takes nothing from the hunk store, so a heap overflow is still reported.
void* no_pages(std::size_t) {
  return nullptr;
}

TEST(ReportMemory, ComesOutWholeWhenTheStoreHasNoMemory) {
  const Cell message = constant_cell("FAULT:  Memory heap overflow.");
  const Cell subject = constant_cell("a subject of some length");
  const Cell name = constant_cell("VARNO_RUN$NEW.HUNK.BIG");
  hunk_store::reset_for_tests();
  PageSource previous = set_page_source(no_pages);
  testing::internal::CaptureStdout();
  {
    ExitHookScope hook;  // a raise for want of memory would end here
    try {
      varno_run::last_handler(message, subject, name, 100, 4);
    } catch (const ThreadExit& e) {
      ADD_FAILURE() << "the report raised, exit code " << e.code;
    }
  }
  std::string out = testing::internal::GetCapturedStdout();
  set_page_source(previous);
  hunk_store::reset_for_tests();
  EXPECT_EQ(out,
            "\r\na subject of some length) FAULT:  Memory heap overflow.\r\n"
            "(Varno_Run$New.Hunk.Big @ 100" +
                k_program_fault);
}

// A standard output that refuses every byte: the first write ends the thread with its code, and
// nothing is written after it.
TEST(ReportWrites, FirstFailureEndsTheThreadWithItsCode) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // no reader: every write fails with EPIPE
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::fflush(stdout);
  int saved = dup(1);
  dup2(ends[1], 1);
  std::int32_t code = 0;
  {
    ExitHookScope hook;
    try {
      varno_run::last_handler(constant_cell("ERROR:  Generic error."), 0, constant_cell("ROOT"), 1,
                              0);
    } catch (const ThreadExit& e) {
      code = e.code;
    }
  }
  dup2(saved, 1);
  close(saved);
  close(ends[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(code, 23);
}

}  // namespace
