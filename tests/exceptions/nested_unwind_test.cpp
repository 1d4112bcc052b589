// Nested unwinds: a clean-up that opens a handler procedure whose body raises. The handler takes
// the new exception inside the drain, and then the unwind that the drain belongs to goes on: every
// remaining frame drains once, innermost first, and the outer handler finds the exception state
// as a single unwind leaves it.
#include "tests/programs/fault_probe/nested_unwind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/exceptions/raise_testing.h"
#include "runtime/exceptions/root.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/exit_status.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_table.h"

using namespace varno;

using varno_test::Outcome;
using varno_test::run_captured;

namespace {

class NestedUnwind : public varno_test::ExceptionTest {};

// The program of the report that found the fault (the fault probe's nested-unwind case): two
// frames whose clean-ups open a handler procedure that raises in its body.
TEST_F(NestedUnwind, TheReportedProgramRunsBothInnerHandlersThenZeltrasAndEndsNormally) {
  Outcome out = run_captured([] {
    call_root(
        [](std::int32_t, char**, char**) {
          static const Procedure k_root{"ROOT", 2};
          Frame f(k_root);
          nested_unwind::run();
        },
        1, nullptr, nullptr);
  });
  EXPECT_FALSE(out.ended) << "ended with " << out.code;
  EXPECT_EQ(out.output,
            "inner handler in the clean-up of TEST$B\n"
            "inner handler in the clean-up of TEST$A\n"
            "ZELTRA's handler\n"
            "after ZELTRA\n");
  EXPECT_EQ(state().suspended, nullptr);
  EXPECT_EQ(state().saved_stack, nullptr);
  EXPECT_EQ(state().draining, nullptr);
  EXPECT_EQ(Frame::top(), nullptr);
}

// The table's program: ZELTRA (handler) -> TEST$OUTER -> TEST$MIDDLE -> TEST$INNER, which raises
// "No parameters were set." at line 10. Each of the three frames holds a cell (a hunk, or an
// immediate string), and the chosen ones hold a clean-up that opens TEST$H, whose body raises
// "Expected a final argument." itself (line 11) or through TEST$CALLEE (line 12, a cell of its
// own). Every drain of a cell is noted with the hunks it released.
namespace table {

const Procedure k_root{"ROOT", 2};
const Procedure k_zeltra{"ZELTRA", 2, CleanUp::handler, 40};
const Procedure k_outer{"TEST$OUTER", 0};
const Procedure k_middle{"TEST$MIDDLE", 1};
const Procedure k_inner{"TEST$INNER", 2};
const Procedure k_h{"TEST$H", 0, CleanUp::handler, 50};
const Procedure k_callee{"TEST$CALLEE", 0};

constexpr std::int32_t k_outer_raise_line = 10;
constexpr std::int32_t k_body_raise_line = 11;
constexpr std::int32_t k_callee_raise_line = 12;

// Which frames hold a clean-up that opens TEST$H (bits of Plan::clean_ups).
namespace clean_up_in {
constexpr unsigned inner_frame = 1;
constexpr unsigned middle_frame = 2;
constexpr unsigned outer_frame = 4;
}  // namespace clean_up_in
enum class InnerRaise { in_body, in_callee };

struct Event {
  std::string what;
  std::uint64_t released;  // hunks released by a drain (0 for the other events)
  bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) {
  *os << '"' << e.what << "\" " << e.released;
}

// The state words that the outer handler finds.
struct Words {
  std::string draining;
  std::string previously_drained;
  std::string passed_from;
  std::string message;
  std::string name;
  std::int32_t line = 0;
  std::uint32_t identity = 0;
  std::uint32_t kind = 0;
  std::uint32_t in_handler = 0;
  std::string record_message;  // the argument library's current record, which handlers read
  std::string record_name;
  bool nothing_saved = false;  // no saved exception, no interrupted unwind
  bool operator==(const Words&) const = default;
};
void PrintTo(const Words& w, std::ostream* os) {
  *os << "draining " << w.draining << ", previously drained " << w.previously_drained
      << ", passed from " << w.passed_from << ", \"" << w.message << "\" from " << w.name << " @ "
      << w.line << " (identity " << w.identity << ", kind " << w.kind << "), in handler "
      << w.in_handler << ", record \"" << w.record_message << "\" from " << w.record_name
      << (w.nothing_saved ? "" : ", something saved");
}

std::string name_of(const Procedure* p) {
  return p != nullptr ? p->name : "";
}

Words words_now() {
  const ExceptionState& s = exception_state();
  Words w;
  w.draining = name_of(s.draining);
  w.previously_drained = name_of(s.previously_drained);
  w.passed_from = cell_string(OwnedCell::adopt(passed_from_name()));
  w.message = cell_string(s.current.message);
  w.name = cell_string(s.current.name);
  w.line = s.current.line;
  w.identity = s.identity;
  w.kind = s.current.kind;
  w.in_handler = s.in_handler;
  w.record_message = cell_string(varno::current_exception().message);
  w.record_name = cell_string(varno::current_exception().name);
  w.nothing_saved = s.saved_stack == nullptr && s.suspended == nullptr;
  return w;
}

struct Plan {
  unsigned clean_ups = 0;
  InnerRaise raise = InnerRaise::in_body;
  bool hunks = true;
};
Plan g_plan;
std::vector<Event> g_events;
Words g_words;

void note(const std::string& what, std::uint64_t released = 0) {
  g_events.push_back({what, released});
}

// A frame's cell: its drain is noted with the hunks it released.
class Local {
 public:
  explicit Local(const char* frame)
      : frame_(frame),
        cell_(OwnedCell::adopt(new_cell(g_plan.hunks ? "a cell of the frame" : "abc"))) {}
  ~Local() {
    const std::uint64_t before = release_count();
    cell_.reset();
    note(std::string(frame_) + " drains", release_count() - before);
  }
  Local(const Local&) = delete;
  Local& operator=(const Local&) = delete;

 private:
  const char* frame_;
  OwnedCell cell_;
};

void callee() {
  Frame f(k_callee);
  Local local("TEST$CALLEE");
  raise_exception(binder_message(BinderRow::expected_final_argument), 0, k_callee_raise_line);
}

// Opens TEST$H when it is destroyed, if the plan asks for it in this frame.
struct CleanUpOpensHandler {
  const char* frame;
  bool opens;
  ~CleanUpOpensHandler() {
    if (!opens) return;
    run_handler(
        k_h,
        [] {
          if (g_plan.raise == InnerRaise::in_callee) {
            callee();
          } else {
            raise_exception(binder_message(BinderRow::expected_final_argument), 0,
                            k_body_raise_line);
          }
        },
        [this] { note(std::string("inner handler in the clean-up of ") + frame); });
  }
};

// What a frame of the chain holds, in this order: the Frame, its cell, its clean-up (destroyed
// in the opposite order).
struct ChainFrame {
  ChainFrame(const Procedure& p, unsigned clean_up_bit)
      : frame(p), local(p.name), clean_up{p.name, (g_plan.clean_ups & clean_up_bit) != 0} {}
  Frame frame;
  Local local;
  CleanUpOpensHandler clean_up;
};

void inner() {
  ChainFrame f(k_inner, clean_up_in::inner_frame);
  raise_exception(program_message(ProgramRow::no_parameters), 0, k_outer_raise_line);
}

void middle() {
  ChainFrame f(k_middle, clean_up_in::middle_frame);
  inner();
}

void outer() {
  ChainFrame f(k_outer, clean_up_in::outer_frame);
  middle();
}

void root(std::int32_t, char**, char**) {
  Frame f(k_root);
  run_handler(
      k_zeltra, [] { outer(); },
      [] {
        note("ZELTRA's handler");
        g_words = words_now();
      });
  note("after ZELTRA");
}

struct Run {
  Outcome out;
  std::vector<Event> events;
  Words words;
};

Run run(const Plan& plan) {
  g_plan = plan;
  g_events.clear();
  g_words = Words{};
  Run r;
  r.out = run_captured([] { call_root(root, 1, nullptr, nullptr); });
  r.events = g_events;
  r.words = g_words;
  return r;
}

// What a single unwind (no clean-up opens a handler) leaves for ZELTRA's handler.
Words single_unwind_words() {
  Words w;
  w.draining = "ZELTRA";
  w.previously_drained = "TEST$OUTER";
  w.passed_from = "TEST$OUTER";
  w.message = "ERROR:  No parameters were set.";
  w.name = "TEST$INNER";
  w.line = k_outer_raise_line;
  w.identity = program_message(ProgramRow::no_parameters);
  w.kind = 0;
  w.in_handler = 1;
  w.record_message = w.message;
  w.record_name = w.name;
  w.nothing_saved = true;
  return w;
}

}  // namespace table

std::string handled(const char* frame) {
  return std::string("inner handler in the clean-up of ") + frame;
}
std::string drains(const char* frame) {
  return std::string(frame) + " drains";
}

TEST_F(NestedUnwind, ASingleUnwindIsTheReference) {
  table::Run r = table::run({});
  ASSERT_FALSE(r.out.ended) << r.out.output;
  EXPECT_EQ(r.out.output, "");
  const std::vector<table::Event> expected = {{drains("TEST$INNER"), 1},
                                              {drains("TEST$MIDDLE"), 1},
                                              {drains("TEST$OUTER"), 1},
                                              {"ZELTRA's handler", 0},
                                              {"after ZELTRA", 0}};
  EXPECT_EQ(r.events, expected);
  EXPECT_EQ(r.words, table::single_unwind_words());
}

struct NestedCase {
  const char* name;
  unsigned clean_ups;
  table::InnerRaise raise;
  std::vector<std::string> trace;  // the events in order, without the hunk counts
};
void PrintTo(const NestedCase& c, std::ostream* os) {
  *os << c.name;
}

class NestedCases : public NestedUnwind, public testing::WithParamInterface<NestedCase> {};

TEST_P(NestedCases, FramesDrainOnceAndTheOuterHandlerFindsItsState) {
  const NestedCase& c = GetParam();
  std::uint64_t released[2] = {};
  for (bool hunks : {true, false}) {
    SCOPED_TRACE(hunks ? "frames hold hunks" : "frames hold immediate strings");
    varno_test::reset_exceptions();
    table::Run r = table::run({c.clean_ups, c.raise, hunks});
    ASSERT_FALSE(r.out.ended) << "ended with " << r.out.code << ":\n" << r.out.output;
    EXPECT_EQ(r.out.output, "");
    std::vector<std::string> trace;
    std::uint64_t drained = 0;
    for (const table::Event& e : r.events) {
      trace.push_back(e.what);
      if (e.what.ends_with(" drains")) {
        ++drained;
        EXPECT_EQ(e.released, hunks ? 1u : 0u) << e.what;
      }
    }
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(r.words, table::single_unwind_words());
    // Normal running again, nothing left aside.
    EXPECT_EQ(state().draining, nullptr);
    EXPECT_EQ(state().in_handler, 0u);
    EXPECT_EQ(state().leaving, nullptr);
    EXPECT_EQ(state().saved_stack, nullptr);
    EXPECT_EQ(state().suspended, nullptr);
    EXPECT_FALSE(state().in_flight);
    EXPECT_EQ(Frame::top(), nullptr);
    // Beside the drains' own, the releases do not depend on what the frames hold: the drains
    // released each frame's hunk once and nothing else.
    released[hunks ? 0 : 1] = r.out.released() - (hunks ? drained : 0);
  }
  EXPECT_EQ(released[0], released[1]);
}

namespace clean_up_in = table::clean_up_in;
using table::InnerRaise;

const std::string k_zeltras_handler = "ZELTRA's handler";
const std::string k_after_zeltra = "after ZELTRA";

INSTANTIATE_TEST_SUITE_P(
    CleanUps, NestedCases,
    testing::Values(
        NestedCase{"RaisingFrame_RaiseInTheBody",
                   clean_up_in::inner_frame,
                   InnerRaise::in_body,
                   {handled("TEST$INNER"), drains("TEST$INNER"), drains("TEST$MIDDLE"),
                    drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{
            "RaisingFrame_RaiseInACallee",
            clean_up_in::inner_frame,
            InnerRaise::in_callee,
            {drains("TEST$CALLEE"), handled("TEST$INNER"), drains("TEST$INNER"),
             drains("TEST$MIDDLE"), drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{"MiddleFrame_RaiseInTheBody",
                   clean_up_in::middle_frame,
                   InnerRaise::in_body,
                   {drains("TEST$INNER"), handled("TEST$MIDDLE"), drains("TEST$MIDDLE"),
                    drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{
            "MiddleFrame_RaiseInACallee",
            clean_up_in::middle_frame,
            InnerRaise::in_callee,
            {drains("TEST$INNER"), drains("TEST$CALLEE"), handled("TEST$MIDDLE"),
             drains("TEST$MIDDLE"), drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{"OutermostFrame_RaiseInTheBody",
                   clean_up_in::outer_frame,
                   InnerRaise::in_body,
                   {drains("TEST$INNER"), drains("TEST$MIDDLE"), handled("TEST$OUTER"),
                    drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{
            "OutermostFrame_RaiseInACallee",
            clean_up_in::outer_frame,
            InnerRaise::in_callee,
            {drains("TEST$INNER"), drains("TEST$MIDDLE"), drains("TEST$CALLEE"),
             handled("TEST$OUTER"), drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{
            "RaisingAndOutermostFrames_RaiseInTheBody",
            clean_up_in::inner_frame | clean_up_in::outer_frame,
            InnerRaise::in_body,
            {handled("TEST$INNER"), drains("TEST$INNER"), drains("TEST$MIDDLE"),
             handled("TEST$OUTER"), drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{"RaisingAndOutermostFrames_RaiseInACallee",
                   clean_up_in::inner_frame | clean_up_in::outer_frame,
                   InnerRaise::in_callee,
                   {drains("TEST$CALLEE"), handled("TEST$INNER"), drains("TEST$INNER"),
                    drains("TEST$MIDDLE"), drains("TEST$CALLEE"), handled("TEST$OUTER"),
                    drains("TEST$OUTER"), k_zeltras_handler, k_after_zeltra}},
        NestedCase{"AllThreeFrames_RaiseInTheBody",
                   clean_up_in::inner_frame | clean_up_in::middle_frame | clean_up_in::outer_frame,
                   InnerRaise::in_body,
                   {handled("TEST$INNER"), drains("TEST$INNER"), handled("TEST$MIDDLE"),
                    drains("TEST$MIDDLE"), handled("TEST$OUTER"), drains("TEST$OUTER"),
                    k_zeltras_handler, k_after_zeltra}},
        NestedCase{"AllThreeFrames_RaiseInACallee",
                   clean_up_in::inner_frame | clean_up_in::middle_frame | clean_up_in::outer_frame,
                   InnerRaise::in_callee,
                   {drains("TEST$CALLEE"), handled("TEST$INNER"), drains("TEST$INNER"),
                    drains("TEST$CALLEE"), handled("TEST$MIDDLE"), drains("TEST$MIDDLE"),
                    drains("TEST$CALLEE"), handled("TEST$OUTER"), drains("TEST$OUTER"),
                    k_zeltras_handler, k_after_zeltra}}),
    [](const testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

// Inside the nested unwind the exception state is the new exception's, as for any raise: the
// inner handler reads "Expected a final argument." from TEST$H, and the frames it drained.
TEST_F(NestedUnwind, TheInnerHandlerFindsItsOwnException) {
  static table::Words s_inner;
  static const Procedure k_drainer{"TEST$DRAINER", 0};
  struct CleanUp {
    ~CleanUp() {
      run_handler(
          table::k_h, [] { table::callee(); }, [] { s_inner = table::words_now(); });
    }
  };
  table::g_plan = {};
  Outcome out = run_captured([] {
    run_handler(
        table::k_zeltra,
        [] {
          Frame f(k_drainer);
          CleanUp c;
          raise_exception(program_message(ProgramRow::no_parameters), 0, 10);
        },
        [] {});
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(s_inner.draining, "TEST$H");
  EXPECT_EQ(s_inner.previously_drained, "TEST$CALLEE");
  EXPECT_EQ(s_inner.passed_from, "TEST$CALLEE");
  EXPECT_EQ(s_inner.message, "ERROR:  Expected a final argument.");
  EXPECT_EQ(s_inner.name, "TEST$CALLEE");
  EXPECT_EQ(s_inner.line, table::k_callee_raise_line);
  EXPECT_EQ(s_inner.record_message, "ERROR:  Expected a final argument.");
  EXPECT_EQ(s_inner.record_name, "TEST$CALLEE");
  // The outer exception is what the state holds again afterwards.
  EXPECT_EQ(varno_test::current_message_text(), "ERROR:  No parameters were set.");
  EXPECT_EQ(varno_test::current_name_text(), "TEST$DRAINER");
}

// A subject that the nested raise copies, and one of the outer exception, both survive in their
// own place: the outer handler still finds its subject.
TEST_F(NestedUnwind, EachExceptionKeepsItsOwnSubject) {
  static std::string s_inner_subject;
  static std::string s_outer_subject;
  static const Procedure k_drainer{"TEST$DRAINER", 0};
  struct CleanUp {
    ~CleanUp() {
      run_handler(
          table::k_h,
          [] {
            OwnedCell subject = OwnedCell::adopt(new_cell(std::string(40, 'i')));
            raise_exception(binder_message(BinderRow::expected_final_argument), subject, 11);
          },
          [] { s_inner_subject = varno_test::current_subject_text(); });
    }
  };
  Outcome out = run_captured([] {
    run_handler(
        table::k_zeltra,
        [] {
          Frame f(k_drainer);
          OwnedCell subject = OwnedCell::adopt(new_cell(std::string(50, 'o')));
          CleanUp c;
          raise_exception(program_message(ProgramRow::no_parameters), subject, 10);
        },
        [] { s_outer_subject = varno_test::current_subject_text(); });
  });
  ASSERT_FALSE(out.ended) << out.output;
  EXPECT_EQ(s_inner_subject, std::string(40, 'i'));
  EXPECT_EQ(s_outer_subject, std::string(50, 'o'));
  EXPECT_EQ(cell_string(varno::current_exception().subject_form), "O" + std::string(49, 'o'));
}

// Death tests need a child process of the test, which a WebAssembly test cannot make (make web).
#if GTEST_HAS_DEATH_TEST
// The nested unwinds that end the thread, in a child process (the exit hook of the other tests
// cannot leave a drain). The report goes to standard error, where the death test reads it.
struct FatalCase {
  const char* name;
  void (*setup)();      // before the program runs
  bool inner_is_fault;  // TEST$H's body raises its message as a fault
  bool handler_raises;  // TEST$H's handler raises again (a second entry without a retry)
  int status;
  const char* report;  // a regular expression
};
void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.name;
}

const FatalCase* g_fatal = nullptr;

[[noreturn]] void run_fatal(const FatalCase& c) {
  dup2(2, 1);
  g_fatal = &c;
  if (c.setup != nullptr) c.setup();
  static const Procedure k_drainer{"TEST$DRAINER", 0};
  struct CleanUp {
    ~CleanUp() {
      run_handler(
          table::k_h,
          [] {
            std::uint32_t id = binder_message(BinderRow::expected_final_argument);
            raise_exception(g_fatal->inner_is_fault ? as_fault(id) : id, 0, 11);
          },
          [] {
            if (g_fatal->handler_raises) raise_exception(23, 0, 13);
          });
    }
  };
  run_handler(
      table::k_zeltra,
      [] {
        Frame f(k_drainer);
        CleanUp c;
        raise_exception(program_message(ProgramRow::no_parameters), 0, 10);
      },
      [] {});
  std::fflush(stdout);
  std::_Exit(0);
}

class NestedFatal : public testing::TestWithParam<FatalCase> {};

TEST_P(NestedFatal, EndsTheThreadWithItsReport) {
  use_a_fresh_process_for_death_tests();
  const FatalCase& c = GetParam();
  EXPECT_EXIT(run_fatal(c), testing::ExitedWithCode(c.status), c.report);
}

// \s+ for a line end: a death test's regular expressions on Windows are GoogleTest's own, whose
// '.' takes no line feed.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestedFatal,
    testing::Values(
        FatalCase{"FaultInTheInnerBody", nullptr, true, false, varno_test::thread_end_status(-1),
                  "ERROR:  Expected a final argument\\.\\s+\\(Test``H @ 11\\)  Terminating after "
                  "a program fault exception occured\\."},
        FatalCase{"InnerHandlerRaisesAgain", nullptr, false, true,
                  varno_test::thread_end_status(-1),
                  "ERROR:  Output: Could not write to a stream\\.\\s+\\(Test``H @ 50\\)  "
                  "Terminating after an exception in a Catch with no Retry\\."},
        // The interrupted unwind cannot be put aside: the raise becomes the heap overflow.
        FatalCase{
            "NoMemoryToPutTheUnwindAside",
            [] { set_record_allocator([](std::size_t) -> void* { return nullptr; }, nullptr); },
            false, false, varno_test::thread_end_status(-1),
            "FAULT:  Memory heap overflow\\.\\s+\\(Test``H\\)  Terminating after a program "
            "fault exception occured\\."}),
    [](const testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });
#endif  // GTEST_HAS_DEATH_TEST

}  // namespace
