// The side entries and the small operations on the current exception.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/pages_testing.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/internal/fault_filter.h"
#include "tests/exceptions/procedures.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/exit_status.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_table.h"
#include "tests/support/threads.h"

using namespace varno;

using varno_test::current_message_text;
using varno_test::current_name_text;
using varno_test::current_subject_text;
using varno_test::Outcome;
using varno_test::run_captured;

namespace {

class Operations : public varno_test::ExceptionTest {
 protected:
  void SetUp() override {
    ExceptionTest::SetUp();
    fixture::trace().clear();
    fixture::set_below(fixture::Below::inner);
    fixture::set_handler(fixture::HandlerDoes::nothing);
    fixture::set_raise({program_message(4), "", 7});
  }
};

// A name whose printed form differs from the recorded one: the reports below show
// VARNO_RUN$FORM.DOUBLE as Varno_Run``Form.Double.
const Procedure k_faulting{"VARNO_RUN$FORM.DOUBLE", 3};

TEST_F(Operations, HardwareFaultsCarryTheirNumberAndAddress) {
  struct Case {
    std::int32_t fault;
    std::uint64_t address;
    const char* message;
    const char* subject;
    std::int32_t code;
    const char* report;
  };
  // The subject is the address in upper-case hexadecimal without leading zeros, so 0x1234 gives
  // "1234" and the report opens with "1234) ". Address 0 gives an empty subject, and then the
  // report has no such prefix. A null report means that the output of that row is not compared.
  const Case cases[] = {
      {8, 0, "FAULT:  Tried to address location 0.", "", -1,
       "\r\nFAULT:  Tried to address location 0.\r\n"
       "(Varno_Run``Form.Double)  Terminating after a program fault exception occured.\r\n"},
      {9, 0x1234, "FAULT:  Tried to address below 2^16.", "1234", -1,
       "\r\n1234) FAULT:  Tried to address below 2^16.\r\n"
       "(Varno_Run``Form.Double)  Terminating after a program fault exception occured.\r\n"},
      {12, 0, "FAULT:  Integer divide by zero.", "", -1, nullptr},
      {21, 0x7FFF0000ABCDull, "FAULT:  An unknown machine check occurred.", "7FFF0000ABCD", -1,
       nullptr},
      // Protected memory: no first-chance step, so the report keeps the name of the previous
      // raise (none) and the thread ends with 42.
      {10, 0x10000, "FAULT:  Tried to address protected memory.", "10000", 42,
       "\r\n10000) FAULT:  Tried to address protected memory.\r\n"
       "()  Terminating after a program fault exception occured.\r\n"},
  };
  for (const Case& c : cases) {
    // The rows share one thread state. Without this reset the protected-memory row would find the
    // name left by the row before it, and its report could not show the empty "()".
    varno_test::reset_exceptions();
    Outcome out = run_captured([&] {
      Frame frame(k_faulting);
      raise_hardware_fault(c.fault, c.address);
    });
    ASSERT_TRUE(out.ended);
    EXPECT_EQ(out.code, c.code) << c.fault;
    // The kind is the fault number itself and the identity is that number plus 32: fault 8 gives
    // kind 8 and identity 40. A hardware fault has no source line, so the line is 0 and the report
    // leaves out the " @ n" part.
    EXPECT_EQ(state().current.kind, static_cast<std::uint32_t>(c.fault));
    EXPECT_EQ(state().identity, static_cast<std::uint32_t>(c.fault + 32));
    EXPECT_EQ(state().current.line, 0);
    EXPECT_EQ(current_message_text(), c.message);
    EXPECT_EQ(current_subject_text(), c.subject);
    if (c.report != nullptr) {
      EXPECT_EQ(out.output, c.report);
    }
  }
}

// The call takes no arguments: the procedure name in the report can only come from the Frame on
// the stack. The identity follows the rule of the hardware faults, 4 + 32 = 36.
TEST_F(Operations, HeapOverflowIsFaultFourOfTheCurrentProcedure) {
  Outcome out = run_captured([] {
    Frame frame(k_faulting);
    raise_heap_overflow();
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(state().current.kind, 4u);
  EXPECT_EQ(state().identity, 36u);
  EXPECT_EQ(out.output,
            "\r\nFAULT:  Memory heap overflow.\r\n"
            "(Varno_Run``Form.Double)  Terminating after a program fault exception occured.\r\n");
}

TEST_F(Operations, SideEntriesKeepThePassingExceptionsSubject) {
  // A safe fault keeps identity, subject and message of the exception that passes.
  fixture::set_raise({program_message(4), "the subject", 7});
  // The chain is now zeltra, outer, middle, safe, inner. The exception raised in inner() stops at
  // the safe procedure, so zeltra's handler gets no chance and the thread ends.
  fixture::set_below(fixture::Below::safe);
  Outcome out = run_captured([] { fixture::zeltra(); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(current_subject_text(), "the subject");
  EXPECT_EQ(state().identity, program_message(4));
  // Two lines are in play: the previous record keeps 7, where inner() raised, while the report
  // shows 17, which belongs to the safe procedure it names.
  EXPECT_EQ(state().previous.line, 7);
  EXPECT_EQ(state().previous.kind, 0u);
  EXPECT_EQ(out.output,
            "\r\nthe subject) ERROR:  Only the frequency was given.\r\n"
            "(Varno_Run``Format.Radix @ 17)  Terminating after an exception in a Safe method.\r\n");
}

TEST_F(Operations, SecondEnterHandlerWithoutLeaveIsKindThreeAtItsLine) {
  Outcome out = run_captured([] {
    Frame frame(fixture::k_zeltra);
    enter_handler(42);
    EXPECT_EQ(state().in_handler, 1u);
    // The first call only marks the thread as being in a handler. This one finds the mark still
    // set and raises, and the fault carries the line of the second call, 44, not 42.
    enter_handler(44);
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(state().current.kind, 3u);
  EXPECT_EQ(state().current.line, 44);
}

TEST_F(Operations, LeaveHandlerBringsBackAnExceptionPutAside) {
  // ZELTRA's handler calls a second handler procedure whose own body raises: the exception being
  // handled is put aside, and the inner leave_handler makes it current again.
  static const Procedure k_nested{"TEST$NESTED", 0, CleanUp::handler, 3};
  fixture::set_raise({program_message(1), "", 7});
  Outcome out = run_captured([] {
    run_handler(
        fixture::k_zeltra, [] { fixture::inner(); },
        [] {
          // At this point message 1 is being handled. The nested body raises message 0, whose
          // handler notes it; once that handler is left, the note after this call must see message
          // 1 again.
          run_handler(
              k_nested, [] { raise_exception(program_message(0), 0, 2); },
              [] { fixture::note(current_message_text()); });
          fixture::note(current_message_text());
        });
  });
  ASSERT_FALSE(out.ended) << out.output;
  // The Probe in inner() accounts for entry 0, so the two notes made by the handlers are entries 1
  // and 2.
  ASSERT_EQ(fixture::trace().size(), 3u);
  EXPECT_EQ(fixture::trace()[1].what, "ERROR:  All three parameters were given.");
  EXPECT_EQ(fixture::trace()[2].what, "ERROR:  Only the resistance was given.");
  // Line and name are checked as well as the text, since the whole exception has to come back and
  // not just its message. The null saved_stack shows that nothing is still put aside.
  EXPECT_EQ(state().current.line, 7);
  EXPECT_EQ(current_name_text(), "TEST$INNER");
  EXPECT_EQ(state().saved_stack, nullptr);
}

// Frames are drained from the inside outwards: inner, middle, then outer. The name is therefore
// that of the procedure the handler's body called directly, not TEST$INNER, which raised.
TEST_F(Operations, PassedFromNameIsTheLastFrameDrainedBeforeTheHandler) {
  // Static, so that the lambdas, which capture nothing, can still write to it. Other tests here
  // use static locals for the same reason.
  static std::string s_name;
  Outcome out = run_captured([] {
    run_handler(
        fixture::k_zeltra, [] { fixture::outer(); },
        [] {
          OwnedCell name = OwnedCell::adopt(passed_from_name());
          s_name = cell_string(name);
        });
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(s_name, "TEST$OUTER");
}

TEST_F(Operations, PassedFromNameIsEmptyWithoutADrainedProcedure) {
  // With nothing raised yet there is no name at all, and the result is the zero cell.
  OwnedCell name = OwnedCell::adopt(passed_from_name());
  EXPECT_EQ(name.get(), 0u);
  // A support-layer frame has no name to give.
  fixture::set_below(fixture::Below::support);
  // Starts as "unset" so that an empty string at the end proves the handler ran and stored an
  // empty name. inner() is drained first and does have a name, but the support frame is drained
  // after it and replaces that name with none.
  static std::string s_name = "unset";
  run_captured([] {
    run_handler(
        fixture::k_zeltra, [] { fixture::support(); },
        [] { s_name = cell_string(OwnedCell::adopt(passed_from_name())); });
  });
  EXPECT_EQ(s_name, "");
}

TEST_F(Operations, TakeExceptionHandsOutTheCurrentException) {
  const std::string subject(40, 's');
  fixture::set_raise({program_message(2), subject, 7});
  static TakenException s_taken;
  run_captured([] {
    run_handler(
        fixture::k_zeltra, [] { fixture::inner(); }, [] { s_taken = take_exception(); });
  });
  // The three cells now belong to the caller, so each is adopted and released when the test ends.
  OwnedCell message = OwnedCell::adopt(s_taken.message);
  OwnedCell taken_subject = OwnedCell::adopt(s_taken.subject);
  OwnedCell name = OwnedCell::adopt(s_taken.name);
  EXPECT_EQ(cell_string(message), "ERROR:  Only the capatitance was given.");
  EXPECT_EQ(cell_string(taken_subject), subject);
  EXPECT_EQ(cell_string(name), "TEST$INNER");
  // The subject is moved out, which leaves zero in the state. The message is handed out as a
  // separate cell, so the caller can release it while the state goes on using its own.
  EXPECT_EQ(state().current.subject, 0u);
  EXPECT_EQ(state().pass_through, 0u);
  // The message and name stay in the state.
  EXPECT_EQ(current_message_text(), "ERROR:  Only the capatitance was given.");
  EXPECT_NE(message.get(), state().current.message);
}

TEST_F(Operations, RaiseOnReturnWithNothingOutwardReportsOnReturn) {
  Outcome out = run_captured([] {
    // The raise is only armed inside redirect() and happens as that procedure returns. Its own
    // last note is therefore recorded, while "after redirect" is not reached.
    fixture::redirect();
    fixture::note("after redirect");
  });
  ASSERT_TRUE(out.ended);
  // The identity is the one the thread had (none here: 0, whose report ends as a fault's does).
  const std::uint32_t identity = exception_state().identity;
  // How the thread's end code follows from the identity: 0 gives -1, a value below 65536 such as
  // 23 gives 23 itself, and 65536 or more gives -4.
  EXPECT_EQ(out.code, identity == 0      ? -1
                      : identity < 65536 ? static_cast<std::int32_t>(identity)
                                         : -4);
  EXPECT_EQ(fixture::trace()[0].what, "redirect returns");
  EXPECT_EQ(
      out.output,
      "\r\nERROR:  Raised on return.\r\n()  Terminating after a fatal exception occured.\r\n");
}

TEST_F(Operations, ARaiseCancelsARedirectedReturn) {
  static const Procedure k_proc{"TEST$CANCEL", 0};
  Outcome out = run_captured([] {
    run_handler(
        fixture::k_zeltra,
        [] {
          Frame frame(k_proc);
          // Arms a raise for the return of this frame, which then leaves by an ordinary raise
          // instead. The handler must see message 3 alone; a raise that stayed armed would disturb
          // the two expected trace entries, the handler's note and "returned".
          raise_on_return(constant_cell("ERROR:  Never delivered."));
          raise_exception(program_message(3), 0, 4);
        },
        [] { fixture::note(current_message_text()); });
    fixture::note("returned");
  });
  ASSERT_FALSE(out.ended) << out.output;
  ASSERT_EQ(fixture::trace().size(), 2u);
  EXPECT_EQ(fixture::trace()[0].what, "ERROR:  No parameters were set.");
}

// Reading with get leaves the word in place, so two reads both give 7. Reading with take also
// clears it, and the next get gives 0.
TEST_F(Operations, ThreadWords) {
  set_thread_word(7);
  EXPECT_EQ(get_thread_word(), 7u);
  EXPECT_EQ(get_thread_word(), 7u);
  EXPECT_EQ(take_thread_word(), 7u);
  EXPECT_EQ(get_thread_word(), 0u);
}

#if defined(__x86_64__) || defined(__i386__)
TEST_F(Operations, SetFpuControlLoadsTheX87ControlWord) {
  std::uint16_t saved = 0;
  asm volatile("fnstcw %0" : "=m"(saved));
  set_fpu_control(0x027F);  // 53-bit precision
  std::uint16_t now = 0;
  asm volatile("fnstcw %0" : "=m"(now));
  // The saved control word goes back before the comparison, so the rest of the process does not go
  // on with the changed precision even when the expectation fails.
  set_fpu_control(saved);
  EXPECT_EQ(now, 0x027F);
}
#endif

// Neither a zero nor a nonzero argument raises or prints anything.
TEST_F(Operations, AssertionHasNoEffect) {
  Outcome out = run_captured([] {
    varno::assertion(0);
    varno::assertion(1);
  });
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.output, "");
}

TEST_F(Operations, StateIsZeroInEveryNewThread) {
  if (!varno_test::k_threads) GTEST_SKIP() << varno_test::k_no_threads;
  // This thread's word and line are made nonzero first. If the state were shared between threads,
  // the new one would see these values and the byte comparison with a blank state would fail.
  set_thread_word(5);
  exception_state().current.line = 3;
  bool zero = false;
  std::thread([&] {
    ExceptionState blank{};
    zero = std::memcmp(&exception_state(), &blank, sizeof blank) == 0;
  }).join();
  // The flag is read after join(), which makes the other thread's write visible here. The word is
  // still 5, so that thread left this one's state alone.
  EXPECT_TRUE(zero);
  EXPECT_EQ(get_thread_word(), 5u);
}

TEST_F(Operations, FirstChanceStepFillsBothRecords) {
  varno::current_exception().kind = 0xE0;  // upper bits that the records keep
  fixture::set_raise({program_message(4), "a$subject", 7});
  Outcome out = run_captured([] { fixture::zeltra(); });
  ASSERT_FALSE(out.ended);
  const varno::ExceptionRecord& current = varno::current_exception();
  const varno::ExceptionRecord& previous = varno::previous_exception();
  EXPECT_EQ(cell_string(current.message), "ERROR:  Only the frequency was given.");
  EXPECT_EQ(cell_string(current.subject_form), "A``Subject");
  EXPECT_EQ(cell_string(current.name), "TEST$INNER");
  EXPECT_EQ(current.spare, 0u);
  EXPECT_EQ(current.line, 7);
  // An ordinary exception has kind 0 in the low five bits, so the seeded upper bits come through
  // alone as 0xE0.
  EXPECT_EQ(current.kind, 0xE0);
  EXPECT_EQ(cell_string(previous.message), "ERROR:  Only the frequency was given.");
  EXPECT_EQ(cell_string(previous.subject_form), "A``Subject");
  EXPECT_EQ(cell_string(previous.name), "TEST$INNER");
  EXPECT_EQ(previous.line, 7);
  EXPECT_EQ(previous.kind, 0xE0);
  // The records own copies, not the constants.
  EXPECT_NE(current.message, state().current.message);
}

TEST_F(Operations, FirstChanceStepOfAFaultKeepsTheOldKindInThePreviousRecord) {
  varno::current_exception().kind = 0xE0;
  Outcome out = run_captured([] { raise_exception(as_fault(program_message(27)), 0, 9); });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(varno::current_exception().kind, 0xE1);
  EXPECT_EQ(varno::previous_exception().kind & 0x1F, 0);
  EXPECT_EQ(varno::previous_exception().line, 9);
  EXPECT_EQ(out.output,
            "\r\nFAULT:  Invalid unary prefix.\r\n( @ 9)  Terminating after a program fault "
            "exception occured.\r\n");
}

// The minus sign selects the notation and is not printed: -255 appears as #FF, the hexadecimal
// form of 255.
TEST_F(Operations, NegativeLineIsPrintedInHexadecimal) {
  Outcome out = run_captured([] {
    Frame frame(fixture::k_inner);
    raise_exception(program_message(3), 0, -255);
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.output,
            "\r\nERROR:  No parameters were set.\r\n"
            "(Test$Inner @ #FF)  Terminating after a fatal exception occured.\r\n");
}

TEST_F(Operations, FirstChanceStepWithoutMemoryKeepsTheExceptionInHand) {
  // The store is emptied first so that no free cells are left over; with a page source that
  // returns null, each request for new memory then fails.
  hunk_store::reset_for_tests();
  platform::PageSource old =
      platform::set_page_source([](std::size_t) -> void* { return nullptr; });
  // A fault is still reported as itself, with the method-name form of its procedure (a constant
  // that needs nothing of the empty store).
  Outcome fault = run_captured([] {
    Frame frame(k_faulting);
    raise_exception(as_fault(runtime_message(65)), 0, 100);
  });
  // Copied out now, because the reset two lines down clears the state before the second half runs.
  const std::uint32_t identity = state().identity;
  const std::int32_t line = state().current.line;
  varno_test::reset_exceptions();
  // An ordinary exception cannot reach a handler without its record: a heap overflow.
  Outcome ordinary = run_captured([] {
    run_handler(
        fixture::k_zeltra, [] { raise_exception(program_message(3), 0, 5); },
        [] { fixture::note("handler"); });
  });
  // The working page source returns before the first assertion, since a failing ASSERT leaves the
  // test at once and would leave later tests without memory.
  platform::set_page_source(old);
  ASSERT_TRUE(fault.ended);
  EXPECT_EQ(fault.code, -1);
  EXPECT_EQ(identity, runtime_message(65));
  EXPECT_EQ(line, 100);
  EXPECT_EQ(fault.output,
            "\r\nFAULT:  Can't allocate a big string.\r\n"
            "(Varno_Run``Form.Double @ 100)  Terminating after a program fault exception "
            "occured.\r\n");
  ASSERT_TRUE(ordinary.ended);
  EXPECT_EQ(ordinary.code, -1);
  // Kind 4 and identity 36 are those of a heap overflow, so message 3 was replaced on its way. The
  // empty trace shows that the handler was not entered.
  EXPECT_EQ(state().identity, 36u);
  EXPECT_EQ(state().current.kind, 4u);
  EXPECT_TRUE(fixture::trace().empty());
}

// A name too long for the method-name constants is formed in the store; with no memory for it,
// the report still comes out, naming the procedure as recorded (in proper case).
TEST_F(Operations, FatalReportOfALongNameWithoutMemoryShowsTheNameAsRecorded) {
  // Static because k_long is built from a pointer into this string and both must live as long as
  // the procedure is in use. The name has 305 characters; in proper case the 300 Ls become one
  // capital and 299 small letters.
  static const std::string long_name = "TEST$" + std::string(300, 'L');
  static const Procedure k_long{long_name.c_str(), 0};
  hunk_store::reset_for_tests();
  platform::PageSource old =
      platform::set_page_source([](std::size_t) -> void* { return nullptr; });
  Outcome fault = run_captured([] {
    Frame frame(k_long);
    raise_exception(as_fault(runtime_message(65)), 0, 3);
  });
  platform::set_page_source(old);
  ASSERT_TRUE(fault.ended);
  EXPECT_EQ(fault.code, -1);
  EXPECT_EQ(fault.output, "\r\nFAULT:  Can't allocate a big string.\r\n(Test$L" +
                              std::string(299, 'l') +
                              " @ 3)  Terminating after a program fault exception occured.\r\n");
}

// Death tests need a child process of the test, which a WebAssembly test cannot make (make web).
#if GTEST_HAS_DEATH_TEST
// The real end of the thread, in a child process: a drain that raises while the unwinder passes
// cannot hand a new exception to a handler; it is reported as kind 22.
void raise_from_a_drain() {
  dup2(2, 1);  // the report, where the death test can read it
  static const Procedure k_drainer{"TEST$DRAINER", 0};
  struct RaisingDrain {
    ~RaisingDrain() noexcept { raise_exception(program_message(5), 0, 11); }
  };
  run_handler(
      fixture::k_zeltra,
      [] {
        Frame frame(k_drainer);
        RaisingDrain drain;
        raise_exception(program_message(3), 0, 10);
      },
      [] {});
  // Reached only if the raise in the destructor did not end the thread. The child then leaves
  // here, without the report that the death test looks for.
  std::_Exit(0);
}

TEST(OperationsDeathTest, RaiseFromADrainIsKind22) {
  use_a_fresh_process_for_death_tests();
  EXPECT_EXIT(
      raise_from_a_drain(), ::testing::ExitedWithCode(varno_test::thread_end_status(-4)),
      // \s+ for the line end: a death test's regular expressions on Windows are GoogleTest's
      // own, whose '.' takes no line feed.
      "ERROR:  Expected a final argument\\.\\s+\\(Test\\$Drainer @ 11\\)  Terminating after a "
      "program fault exception occured\\.");
}
#endif  // GTEST_HAS_DEATH_TEST

}  // namespace
