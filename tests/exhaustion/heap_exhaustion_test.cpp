// Raises while the standard library's heap refuses everything: this binary replaces the global
// operator new, which fails while a raise runs (asking the new-handler first, as the standard one
// does, then std::bad_alloc; nullptr for the nothrow forms) and counts every request it refuses.
// Each test is its own process under ctest, so every raise here also meets its procedure name, its
// message table and its method-name form for the first time: nothing of the path may have been made
// beforehand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/pages_testing.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/hunks.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/internal/fault_filter.h"
#include "runtime/streams/streams.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/program_table.h"

using namespace varno;

// The replacements below pair malloc with free, which gcc cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<bool> g_refusing{false};
std::atomic<int> g_refused{0};

void* allocate(std::size_t bytes) {
  if (g_refusing.load()) {
    ++g_refused;
    return nullptr;
  }
  return std::malloc(bytes != 0 ? bytes : 1);
}

}  // namespace

// As the standard one does: ask the new-handler, and throw when there is none.
void* operator new(std::size_t bytes) {
  for (;;) {
    if (void* p = allocate(bytes)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t bytes) {
  return operator new(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocate(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocate(bytes);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using varno_test::Outcome;
using varno_test::run_captured;

// The heap refuses for the lifetime of the guard (also when a thread end unwinds through it).
struct Refusing {
  Refusing() { g_refusing = true; }
  ~Refusing() { g_refusing = false; }
  Refusing(const Refusing&) = delete;
  Refusing& operator=(const Refusing&) = delete;
};

const Procedure k_caller{"EXHAUSTION$ORDINARY.RAISER", 1};
const Procedure k_faulter{"EXHAUSTION$FAULTING.PROCEDURE", 1};
const Procedure k_standard{"EXHAUSTION$STANDARD.CODE.RAISER", 1};
const Procedure k_overflow{"EXHAUSTION$OVERFLOWING.ALLOCATOR", 0};
const Procedure k_hardware{"EXHAUSTION$HARDWARE.FAULTER", 0};

struct ExhaustedRaise {
  const char* name;
  void (*body)();
  std::int32_t code;
  std::string report;
};

void PrintTo(const ExhaustedRaise& c, std::ostream* os) {
  *os << c.name;
}

const std::string k_fatal_end = "  Terminating after a fatal exception occured.\r\n";
const std::string k_fault_end = "  Terminating after a program fault exception occured.\r\n";

const ExhaustedRaise k_raises[] = {
    {"OrdinaryMessage",
     [] {
       Frame frame(k_caller);
       raise_exception(program_message(3), 0, 12);
     },
     -4, "\r\nERROR:  No parameters were set.\r\n(Exhaustion$Ordinary.Raiser @ 12)" + k_fatal_end},
    {"MessageAsAFault",
     [] {
       Frame frame(k_faulter);
       raise_exception(as_fault(program_message(11)), 0, 15);
     },
     -1,
     "\r\nFAULT:  Can't find a character past the string.\r\n"
     "(Exhaustion``Faulting.Procedure @ 15)" +
         k_fault_end},
    {"StandardCodeWithASubject",
     [] {
       Frame frame(k_standard);
       OwnedCell subject = OwnedCell::adopt(new_cell("a subject of some length"));
       raise_exception(16, subject, 4);
     },
     16,
     "\r\na subject of some length) ERROR:  Open: The file does not exist.\r\n"
     "(Exhaustion$Standard.Code.Raiser @ 4)" +
         k_fatal_end},
    {"HeapOverflow",
     [] {
       Frame frame(k_overflow);
       raise_heap_overflow();
     },
     -1, "\r\nFAULT:  Memory heap overflow.\r\n(Exhaustion``Overflowing.Allocator)" + k_fault_end},
    {"HardwareFault",
     [] {
       Frame frame(k_hardware);
       raise_hardware_fault(9, 0x1234);
     },
     -1,
     "\r\n1234) FAULT:  Tried to address below 2^16.\r\n(Exhaustion``Hardware.Faulter)" +
         k_fault_end},
};

// The standard library's heap used inside the runtime: its exhaustion is the heap overflow,
// raised from the procedure that asked, never a std::bad_alloc out of the runtime.
const Procedure k_converter{"EXHAUSTION$STRING.CONVERTER", 1};

struct ExhaustedUse {
  const char* name;
  void (*body)();
  std::string report;
};

void PrintTo(const ExhaustedUse& c, std::ostream* os) {
  *os << c.name;
}

const ExhaustedUse k_uses[] = {
    {"AStringOfTheSupportLayer",
     [] {
       Frame frame(k_converter);
       OwnedCell text = OwnedCell::adopt(new_cell("a text longer than the short-string room"));
       (void)cell_string(text);
     },
     "\r\nFAULT:  Memory heap overflow.\r\n(Exhaustion``String.Converter)" + k_fault_end},
#if !defined(_WIN32)
    // POSIX sorts a failed open's error through a copy of the path (a std::string).
    {"TheFileNameOfAFailedOpen",
     [] {
       // The open fails for a missing file; sorting the error looks for the parent directory
       // through a copy of the path.
       OwnedCell name = OwnedCell::adopt(new_cell("/nonexistent-directory/and-a-missing-file"));
       Stream stream = k_no_stream;
       (void)open_input(name, &stream);
     },
     // The opens open no frame of their own: the caller's procedure raises.
     "\r\nFAULT:  Memory heap overflow.\r\n(Exhaustion``Ordinary.Raiser)" + k_fault_end},
#endif
};

class ExhaustedUses : public varno_test::ExceptionTest,
                      public testing::WithParamInterface<ExhaustedUse> {};

TEST_P(ExhaustedUses, AreTheRuntimesHeapOverflow) {
  const ExhaustedUse& c = GetParam();
  g_refused = 0;
  Outcome out = run_captured([&c] {
    Frame root_frame(k_caller);  // the runtime's procedures run inside a frame
    Refusing refusing;
    c.body();
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output, c.report);
  EXPECT_EQ(exception_state().identity, 36u);
  EXPECT_EQ(exception_state().current.kind, 4u);
  EXPECT_GT(g_refused.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Uses, ExhaustedUses, testing::ValuesIn(k_uses),
                         [](const testing::TestParamInfo<ExhaustedUse>& info) {
                           return std::string(info.param.name);
                         });

// Outside every procedure of the runtime the heap's exhaustion is the standard library's own.
TEST(ExhaustedOutside, OperatorNewThrowsAsUsual) {
  bool thrown = false;
  try {
    Refusing refusing;
    std::string text(100, 'x');
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
}

class ExhaustedHeap : public varno_test::ExceptionTest,
                      public testing::WithParamInterface<ExhaustedRaise> {};

TEST_P(ExhaustedHeap, EveryRaiseGivesItsReportAndStatusAndAsksNothing) {
  const ExhaustedRaise& c = GetParam();
  g_refused = 0;
  Outcome out = run_captured([&c] {
    Refusing refusing;
    c.body();
  });
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, c.code);
  EXPECT_EQ(out.output, c.report);
  EXPECT_EQ(g_refused.load(), 0) << "the raise asked the standard library's heap for memory";
}

INSTANTIATE_TEST_SUITE_P(Raises, ExhaustedHeap, testing::ValuesIn(k_raises),
                         [](const testing::TestParamInfo<ExhaustedRaise>& info) {
                           return std::string(info.param.name);
                         });

// Both heaps at once: the hunk store empty with its page source refusing, and operator new
// refusing. A fault still gives its exact report; so does the store's own fault when a subject
// cannot be copied; an ordinary exception whose records cannot be filled becomes the heap overflow.
// Neither asks operator new for anything.
void* no_pages(std::size_t) {
  return nullptr;
}

struct TotalCase {
  const char* name;
  void (*body)();
  std::string report;
};

void PrintTo(const TotalCase& c, std::ostream* os) {
  *os << c.name;
}

const TotalCase k_total[] = {
    {"Fault",
     [] {
       Frame frame(k_faulter);
       raise_exception(as_fault(program_message(11)), 0, 15);
     },
     "\r\nFAULT:  Can't find a character past the string.\r\n"
     "(Exhaustion``Faulting.Procedure @ 15)" +
         k_fault_end},
    {"OrdinaryWithAHunkSubject",
     [] {
       static const Procedure k_catcher{"EXHAUSTION$TOTAL.HANDLER", 0, CleanUp::handler, 8};
       run_handler(
           k_catcher,
           [] {
             Frame frame(k_caller);
             raise_exception(program_message(5), constant_cell("a subject that is a hunk"), 21);
           },
           [] {});
     },
     // The raise's own copy of the subject meets the empty store first.
     "\r\nFAULT:  No more memory is available.\r\n(Varno_Run``Varno.New.String @ 37)" +
         k_fault_end},
    {"OrdinaryWithoutASubject",
     [] {
       static const Procedure k_catcher{"EXHAUSTION$TOTAL.HANDLER", 0, CleanUp::handler, 8};
       run_handler(
           k_catcher,
           [] {
             Frame frame(k_caller);
             raise_exception(program_message(5), 0, 21);
           },
           [] {});
     },
     // The records' copies fail inside the first-chance step, which raises the overflow.
     "\r\nFAULT:  Memory heap overflow.\r\n(Varno_Run``First_Handler)" + k_fault_end},
};

class TotalExhaustion : public varno_test::ExceptionTest,
                        public testing::WithParamInterface<TotalCase> {};

TEST_P(TotalExhaustion, StillGivesTheReportAndAsksNothing) {
  const TotalCase& c = GetParam();
  hunk_store::reset_for_tests();
  platform::PageSource old = platform::set_page_source(no_pages);
  g_refused = 0;
  Outcome out = run_captured([&c] {
    Refusing refusing;
    c.body();
  });
  platform::set_page_source(old);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.output, c.report);
  EXPECT_EQ(g_refused.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Both, TotalExhaustion, testing::ValuesIn(k_total),
                         [](const testing::TestParamInfo<TotalCase>& info) {
                           return std::string(info.param.name);
                         });

class ExhaustedHandler : public varno_test::ExceptionTest {};

// A handler takes the exception: its record holds the message, the raise needs no memory of the
// heap, and the handler's caller goes on.
TEST_F(ExhaustedHandler, TakesAnExceptionRaisedWhileTheHeapRefuses) {
  static const Procedure k_catcher{"EXHAUSTION$CATCHING.HANDLER", 0, CleanUp::handler, 8};
  static bool handled = false;
  g_refused = 0;
  Outcome out = run_captured([] {
    Refusing refusing;
    run_handler(
        k_catcher,
        [] {
          Frame frame(k_caller);
          raise_exception(program_message(5), 0, 21);
        },
        [] { handled = true; });
  });
  EXPECT_FALSE(out.ended);
  EXPECT_TRUE(handled);
  EXPECT_EQ(cell_string(varno::current_exception().message), "ERROR:  Expected a final argument.");
  EXPECT_EQ(cell_string(varno::current_exception().name), "EXHAUSTION$ORDINARY.RAISER");
  EXPECT_EQ(g_refused.load(), 0);
}

}  // namespace
