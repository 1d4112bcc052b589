// Where an exception goes: drains, handlers, safe procedures, the report and the thread's end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/raise.h"
#include "runtime/exceptions/raise_testing.h"
#include "runtime/exceptions/root.h"
#include "tests/exceptions/procedures.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/program_table.h"

using namespace varno;

using fixture::Below;
using fixture::Event;
using fixture::HandlerDoes;
using fixture::Probe;
using varno_test::current_message_text;
using varno_test::current_name_text;
using varno_test::Outcome;
using varno_test::run_captured;

namespace {

const std::string k_no_parameters = "ERROR:  No parameters were set.";

class Unwind : public varno_test::ExceptionTest {
 protected:
  void SetUp() override {
    ExceptionTest::SetUp();
    fixture::trace().clear();
    fixture::set_below(Below::inner);
    fixture::set_handler(HandlerDoes::nothing);
    fixture::set_raise({program_message(3), "", 7});
  }
  // The names of the trace, without the counts.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Event& e : fixture::trace()) out.push_back(e.what);
    return out;
  }
  // The names noted up to the end of the thread (marked by "end"); those after it are frames
  // that the test's exit object passed.
  static std::vector<std::string> names_by_end() {
    std::vector<std::string> out;
    for (const Event& e : fixture::trace()) {
      out.push_back(e.what);
      if (e.what == "end") break;
    }
    return out;
  }
  static Outcome run(const std::function<void()>& fn) {
    return run_captured(fn, {.at_end = [] { fixture::note("end"); }});
  }
};

TEST_F(Unwind, FramesBetweenRaiseAndHandlerDrainInnermostFirstThenHandlerRuns) {
  std::uint64_t base = 0;
  Outcome out = run_captured([&] {
    base = release_count();
    fixture::zeltra();
    fixture::note("caller goes on");
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(out.output, "");
  // Each frame releases its one hunk exactly once, innermost first, all before the handler.
  std::vector<Event> expected = {{"inner", base + 1},
                                 {"middle", base + 2},
                                 {"outer", base + 3},
                                 {"handler", base + 3},
                                 {"caller goes on", base + 3}};
  EXPECT_EQ(fixture::trace(), expected);
  EXPECT_EQ(out.released(), 3u);
  EXPECT_EQ(current_message_text(), k_no_parameters);
  EXPECT_EQ(state().current.kind, 0u);
  EXPECT_EQ(state().current.line, 7);
  EXPECT_EQ(current_name_text(), "TEST$INNER");
  // Normal running again.
  EXPECT_EQ(state().draining, nullptr);
  EXPECT_EQ(state().in_handler, 0u);
  EXPECT_EQ(state().leaving, nullptr);
  EXPECT_EQ(state().saved_stack, nullptr);
  EXPECT_EQ(Frame::top(), nullptr);
  // The handler reads the exception through the argument library's current record.
  EXPECT_EQ(cell_string(varno::current_exception().message), k_no_parameters);
  EXPECT_EQ(cell_string(varno::current_exception().name), "TEST$INNER");
  EXPECT_EQ(varno::current_exception().line, 7);
}

TEST_F(Unwind, HandlerProcedureCanTakeTheNextExceptionToo) {
  Outcome out = run_captured([] {
    fixture::zeltra();
    fixture::set_raise({program_message(1), "", 8});
    fixture::zeltra();
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(current_message_text(), "ERROR:  Only the resistance was given.");
  EXPECT_EQ(names(), (std::vector<std::string>{"inner", "middle", "outer", "handler", "inner",
                                               "middle", "outer", "handler"}));
}

TEST_F(Unwind, HandlerProcedureTakesItsOwnRaiseWithoutDrainingAnything) {
  Outcome out = run_captured([] {
    fixture::zeltra_raising();
    fixture::note("caller goes on");
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(names(), (std::vector<std::string>{"handler", "caller goes on"}));
  EXPECT_EQ(current_name_text(), "ZELTRA");
  EXPECT_EQ(state().current.line, 30);
}

TEST_F(Unwind, SupportLayerFrameIsPassedWithoutCleanUp) {
  fixture::set_below(Below::support);
  Outcome out = run_captured([] { fixture::zeltra(); });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(names(), (std::vector<std::string>{"inner", "support", "middle", "outer", "handler"}));
}

TEST_F(Unwind, NoHandlerReportsWithoutDrainingAndEndsWithMinusFour) {
  Outcome out = run([] { fixture::outer(); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -4);  // exit status 252
  EXPECT_EQ(names_by_end(), std::vector<std::string>{"end"});
  EXPECT_EQ(out.output,
            "\r\nERROR:  No parameters were set.\r\n"
            "(Test$Inner @ 7)  Terminating after a fatal exception occured.\r\n");
}

TEST_F(Unwind, NoHandlerWithStandardCodeEndsWithThatCode) {
  fixture::set_raise({23, "", 12});
  Outcome out = run_captured([] { fixture::outer(); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, 23);
  EXPECT_EQ(out.output,
            "\r\nERROR:  Output: Could not write to a stream.\r\n"
            "(Test$Inner @ 12)  Terminating after a fatal exception occured.\r\n");
}

TEST_F(Unwind, HandlerSearchStopsAtTheRootFrame) {
  // A handler procedure below the root is found; the root's caller is never searched.
  Outcome out = run([] { fixture::root_calling(fixture::outer); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -4);
  EXPECT_EQ(names_by_end(), std::vector<std::string>{"end"});

  fixture::trace().clear();
  varno_test::reset_exceptions();
  out = run_captured([] { fixture::root_calling(fixture::zeltra); });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(names(),
            (std::vector<std::string>{"inner", "middle", "outer", "handler", "root end", "root"}));
}

TEST_F(Unwind, RootProcedureThatIsAHandlerTakesTheExceptionsThatReachIt) {
  // The search examines the root procedure's frame last, and stops there: a root procedure that
  // declares a handler is found like any other handler procedure.
  static const Procedure k_root_handler{"ROOT", 2, CleanUp::handler, 3};
  struct Case {
    void (*body)();  // what the root procedure's body runs
    std::vector<std::string> trace;
    const char* raiser;
  };
  const Case cases[] = {
      {fixture::outer,
       {"inner", "middle", "outer", "root's handler", "root returns", "after call_root"},
       "TEST$INNER"},
      {[] { raise_exception(program_message(1), 0, 4); },
       {"root's handler", "root returns", "after call_root"},
       "ROOT"},
  };
  static void (*s_body)() = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raiser);
    fixture::trace().clear();
    varno_test::reset_exceptions();
    s_body = c.body;
    Outcome out = run_captured([] {
      call_root(
          [](std::int32_t, char**, char**) {
            run_handler(
                k_root_handler, [] { s_body(); }, [] { fixture::note("root's handler"); });
            fixture::note("root returns");
          },
          1, nullptr, nullptr);
      fixture::note("after call_root");
    });
    ASSERT_FALSE(out.ended) << out.output;
    EXPECT_EQ(out.output, "");  // no report: the root's handler took it
    EXPECT_EQ(names(), c.trace);
    EXPECT_EQ(current_name_text(), c.raiser);
    EXPECT_EQ(state().draining, nullptr);
    EXPECT_EQ(Frame::top(), nullptr);
  }
}

TEST_F(Unwind, FaultIsFatalAtOnceWithTheMethodNameForm) {
  static const Procedure k_search{"VARNO$FIRST.CHARACTER..STRING", 4, CleanUp::safe};
  Outcome out = run([] {
    run_handler(
        fixture::k_zeltra,
        [] {
          fixture::Probe probe{"outward"};
          run_safe(k_search, [] { raise_exception(as_fault(program_message(11)), 0, 15); });
        },
        [] { fixture::note("handler"); });
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(names_by_end(), std::vector<std::string>{"end"});
  EXPECT_EQ(out.output,
            "\r\nFAULT:  Can't find a character past the string.\r\n"
            "(Varno``First.Character..String @ 15)  Terminating after a program fault exception "
            "occured.\r\n");
  EXPECT_EQ(state().current.kind, 1u);
  EXPECT_EQ(varno::current_exception().kind & 0x1F, 1);
}

TEST_F(Unwind, SafeProcedureOnTheWayMakesTheExceptionFatal) {
  fixture::set_below(Below::safe);
  Outcome out = run([] { fixture::zeltra(); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  // The frame inside the safe procedure drained; none outward of it, and no handler ran.
  EXPECT_EQ(names_by_end(), (std::vector<std::string>{"inner", "safe", "end"}));
  EXPECT_EQ(out.output,
            "\r\nERROR:  No parameters were set.\r\n"
            "(Varno_Run``Format.Radix @ 17)  Terminating after an exception in a Safe method.\r\n");
  EXPECT_EQ(state().current.kind, 2u);
  EXPECT_EQ(state().current.line, 17);
  EXPECT_EQ(current_name_text(), "VARNO_RUN$FORMAT.RADIX");
}

TEST_F(Unwind, ErrorRaisedByTheHandlerItselfEndsAsCatchWithNoRetry) {
  fixture::set_handler(HandlerDoes::raise_itself);
  Outcome out = run_captured([] { fixture::zeltra(); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output,
            "\r\nERROR:  Output: Could not write to a stream.\r\n"
            "(Zeltra @ 42)  Terminating after an exception in a Catch with no Retry.\r\n");
  EXPECT_EQ(state().current.kind, 3u);
  EXPECT_EQ(state().identity, 23u);
  EXPECT_EQ(state().previous.line, 47);
}

TEST_F(Unwind, ErrorRaisedInAProcedureTheHandlerCallsEndsAsCatchWithNoRetry) {
  fixture::set_handler(HandlerDoes::call_help);
  int allocated = 0;
  int freed = 0;
  static int* s_allocated = &allocated;
  static int* s_freed = &freed;
  set_record_allocator(
      [](std::size_t n) {
        ++*s_allocated;
        return std::malloc(n);
      },
      [](void* p) {
        ++*s_freed;
        std::free(p);
      });
  Outcome out = run([] { fixture::zeltra(); });
  set_record_allocator(nullptr, nullptr);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  // HELP.ZELTRA's frame drained before the exception came back to ZELTRA's handler entry.
  EXPECT_EQ(names_by_end(),
            (std::vector<std::string>{"inner", "middle", "outer", "handler", "help", "end"}));
  EXPECT_EQ(out.output,
            "\r\nERROR:  Output: Could not write to a stream.\r\n"
            "(Zeltra @ 42)  Terminating after an exception in a Catch with no Retry.\r\n");
  // The first exception was put aside when HELP.ZELTRA raised and dropped at ZELTRA's frame.
  EXPECT_EQ(allocated, 1);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(state().saved_stack, nullptr);
  EXPECT_EQ(state().current.kind, 3u);
}

TEST_F(Unwind, NoMemoryForASavedExceptionIsAHeapOverflow) {
  fixture::set_handler(HandlerDoes::call_help);
  set_record_allocator([](std::size_t) -> void* { return nullptr; }, nullptr);
  Outcome out = run_captured([] { fixture::zeltra(); });
  set_record_allocator(nullptr, nullptr);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output,
            "\r\nFAULT:  Memory heap overflow.\r\n"
            "(Help.Zeltra)  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(state().current.kind, 4u);
  EXPECT_EQ(state().identity, 36u);
}

TEST_F(Unwind, LongSubjectSurvivesTheReleaseOfTheRaisingFrame) {
  const std::string subject(300, 'q');
  fixture::set_raise({program_message(3), subject, 7});
  std::string seen;
  static std::string* s_seen = &seen;
  Outcome out = run_captured([] {
    run_handler(
        fixture::k_zeltra, [] { fixture::inner(); },
        [] { *s_seen = cell_string(exception_state().current.subject); });
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(seen, subject);
  // The subject form of the current record: the subject in proper case.
  EXPECT_EQ(cell_string(varno::current_exception().subject_form),
            std::string(1, 'Q').append(299, 'q'));
}

TEST_F(Unwind, LongSubjectIsReportedWhenNoHandlerTakesIt) {
  const std::string subject(300, 'q');
  fixture::set_raise({program_message(3), subject, 7});
  Outcome out = run_captured([] { fixture::inner(); });
  ASSERT_TRUE(out.ended);
  std::string expected = std::string("\r\n").append(subject).append(
      ") ERROR:  No parameters were set.\r\n"
      "(Test$Inner @ 7)  Terminating after a fatal exception occured.\r\n");
  EXPECT_EQ(out.output, expected);
}

TEST_F(Unwind, ReservedIdentityPrintsNoMessageLine) {
  fixture::set_raise({k_empty_message, "", 7});
  Outcome out = run_captured([] { fixture::inner(); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -4);
  EXPECT_EQ(out.output, "\r\n(Test$Inner @ 7)  Terminating after a fatal exception occured.\r\n");
}

TEST_F(Unwind, SupportLayerRaiseCarriesTheEmptyName) {
  Outcome out = run_captured([] {
    Frame frame(nullptr);
    raise_exception(23, 0, 0);
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, 23);
  EXPECT_EQ(out.output,
            "\r\nERROR:  Output: Could not write to a stream.\r\n"
            "()  Terminating after a fatal exception occured.\r\n");
}

TEST_F(Unwind, ProtectedMemoryCodeSkipsTheFirstChanceStepAndEndsWith42) {
  // A first exception, taken by the handler, leaves its procedure name in the state.
  Outcome out = run_captured([] { fixture::zeltra(); });
  ASSERT_FALSE(out.ended);
  const std::int32_t first_line = varno::current_exception().line;
  out = run_captured([] {
    run_handler(
        fixture::k_zeltra, [] { raise_exception(42, 0, 99); }, [] { fixture::note("taken"); });
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, 42);
  // No search (the handler did not run), no first-chance step (the record is unchanged), and the
  // report names the procedure of the previous raise.
  EXPECT_EQ(names(), (std::vector<std::string>{"inner", "middle", "outer", "handler"}));
  EXPECT_EQ(varno::current_exception().line, first_line);
  EXPECT_EQ(out.output,
            "\r\nFAULT:  Tried to address protected memory.\r\n"
            "(Test$Inner @ 99)  Terminating after a fatal exception occured.\r\n");
}

TEST_F(Unwind, RaiseDuringUnwindingAfterAFatalKindBecomesKind22) {
  // The state as a fatal exception left it while a frame was being drained.
  static const Procedure k_draining{"TEST$DRAINING", 0};
  ExceptionState& s = exception_state();
  s.current.kind = 1;
  s.draining = &k_draining;
  Outcome out = run([] {
    run_handler(
        fixture::k_zeltra, [] { fixture::inner(); }, [] { fixture::note("handler"); });
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -4);  // the identity's code
  EXPECT_EQ(state().current.kind, 22u);
  EXPECT_EQ(names_by_end(), std::vector<std::string>{"end"});
  EXPECT_EQ(out.output,
            "\r\nERROR:  No parameters were set.\r\n"
            "(Test$Inner @ 7)  Terminating after a program fault exception occured.\r\n");
}

TEST_F(Unwind, FailedReportWriteEndsTheThreadWithItsCodeAndNoReport) {
  Outcome out = run_captured([] { fixture::outer(); }, {.stdout_path = "/dev/full"});
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, static_cast<std::int32_t>(state().identity));
  EXPECT_TRUE(out.code == 23 || out.code == 24) << out.code;
  // The failed write's raise ended the thread at once: the name is still the first raise's.
  EXPECT_EQ(current_name_text(), "TEST$INNER");
  EXPECT_EQ(out.output, "");
}

TEST_F(Unwind, RaiseOnReturnUnwindsFromTheCallersFrame) {
  fixture::set_below(Below::redirect);
  Outcome out = run_captured([] { fixture::zeltra(); });
  ASSERT_FALSE(out.ended) << out.output;
  // TEST$REDIRECT finishes its body and returns; then middle and outer drain, the handler runs.
  EXPECT_EQ(names(), (std::vector<std::string>{"redirect returns", "redirect", "middle", "outer",
                                               "handler"}));
  EXPECT_EQ(cell_string(varno::current_exception().message), "ERROR:  Raised on return.");
  EXPECT_EQ(cell_string(varno::current_exception().name), "TEST$REDIRECT");
}

TEST_F(Unwind, PassingTheRootFrameReportsAndReturnsToTheRootsCaller) {
  Outcome out = run_captured([] {
    fixture::root_calling(fixture::redirect);
    fixture::note("after call_root");
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(names(),
            (std::vector<std::string>{"redirect returns", "redirect", "root", "after call_root"}));
  EXPECT_EQ(
      out.output,
      "\r\nERROR:  Raised on return.\r\n()  Terminating after a fatal exception occured.\r\n");
}

// Frames tell a drain from a normal exit only when they are patched: these are the two cases
// where that matters besides the unwinder's own passage.

TEST_F(Unwind, ThreadEndInsideARedirectedProcedureLeavesItWithoutUnwinding) {
  // The return was redirected, but the thread ends before the procedure returns: the exit
  // object passes its frame, which must not start the unwinder.
  static const Procedure k_ends{"TEST$ENDS", 0};
  Outcome out = run([] {
    run_handler(
        fixture::k_zeltra,
        [] {
          Frame frame(k_ends);
          Probe probe{"ends"};
          raise_on_return(constant_cell("ERROR:  Raised on return."));
          platform::exit_thread(7);
        },
        [] { fixture::note("handler"); });
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, 7);
  EXPECT_EQ(names(), (std::vector<std::string>{"end", "ends"}));
  EXPECT_EQ(out.output, "");
}

TEST_F(Unwind, HandlerProcedureOpenedByADrainTakesARaiseInsideIt) {
  // The drain itself calls a handler procedure whose body raises: a throw reaches that handler
  // (only a handler outward of the draining frame is out of reach). Then the first exception
  // goes on to ZELTRA.
  static const Procedure k_drainer{"TEST$DRAINER", 0};
  static const Procedure k_inner_handler{"TEST$INNER.HANDLER", 0, CleanUp::handler, 50};
  struct HandlingDrain {
    ~HandlingDrain() {
      run_handler(
          k_inner_handler, [] { raise_exception(program_message(5), 0, 11); },
          [] { fixture::note("inner handler"); });
    }
  };
  Outcome out = run_captured([] {
    run_handler(
        fixture::k_zeltra,
        [] {
          Frame frame(k_drainer);
          HandlingDrain drain;
          raise_exception(program_message(3), 0, 10);
        },
        [] { fixture::note("handler"); });
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(names(), (std::vector<std::string>{"inner handler", "handler"}));
  EXPECT_EQ(current_message_text(), k_no_parameters);
  EXPECT_EQ(state().current.kind, 0u);
}

TEST_F(Unwind, PassThroughLetsTheExceptionPassHandlerAndSafeProcedures) {
  // A drain that sets the flag (nothing in the system does; take_exception clears it).
  static const Procedure k_setter{"TEST$SETTER", 0};
  struct SetFlag {
    ~SetFlag() { exception_state().pass_through = 1; }
  };
  static const Procedure k_to_cell{"VARNO_RUN$TO.CELL", 1, CleanUp::safe};
  static void (*s_raise)() = [] {
    Frame frame(k_setter);
    SetFlag set;
    raise_exception(23, 0, 5);
  };
  Outcome out = run_captured([] {
    fixture::root_calling([] {
      run_handler(
          fixture::k_zeltra, [] { run_safe(k_to_cell, [] { s_raise(); }); },
          [] { fixture::note("handler"); });
    });
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(names(), (std::vector<std::string>{"root"}));
  EXPECT_EQ(out.output,
            "\r\nERROR:  Output: Could not write to a stream.\r\n"
            "(Test$Setter @ 5)  Terminating after a fatal exception occured.\r\n");
}

}  // namespace
