// What a raise asks of the standard library's heap and of the two locks.
//
// This file replaces the standard library's malloc, free, calloc and realloc for the whole
// test_reliability program with entries that go on to glibc's own and count the calls of one
// thread while it asks them to (an interposer in the program itself). Only where that can be done:
// glibc, linked dynamically, without a sanitizer (which has its own allocator); elsewhere the
// counting tests are skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/locks.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/hunks_testing.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/exceptions/raise_testing.h"
#include "runtime/exceptions/root.h"
#include "tests/reliability/reliability.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/fault_instructions.h"
#include "tests/support/program_table.h"

using namespace varno;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RAISE_RESOURCES_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RAISE_RESOURCES_SANITIZED 1
#endif

#if defined(__GLIBC__) && !defined(RAISE_RESOURCES_SANITIZED) && \
    !defined(VARNO_TESTS_UNDER_EMULATOR)
#define RAISE_RESOURCES_COUNTING 1

namespace {
// The calls of the thread that set t_counting.
constinit thread_local bool t_counting = false;
constinit thread_local std::uint64_t t_allocations = 0;
constinit thread_local std::uint64_t t_frees = 0;
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
  if (t_counting) ++t_allocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  if (t_counting) ++t_allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  if (t_counting) ++t_allocations;
  return __libc_realloc(block, size);
}
void free(void* block) {
  if (t_counting && block != nullptr) ++t_frees;
  __libc_free(block);
}
}
#endif

namespace {

const Procedure k_catcher{"RESOURCES$CATCHER", 0, CleanUp::handler, 5};
const Procedure k_thrower{"RESOURCES$THROWER", 0};
const Procedure k_drainer{"RESOURCES$DRAINER", 0};
const Procedure k_inner_catcher{"RESOURCES$INNER.CATCHER", 0, CleanUp::handler, 7};

struct Counted {
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
};

// The standard library's heap calls that fn makes on this thread.
template <class Fn>
Counted count_heap_calls(Fn&& fn) {
  Counted c;
#if defined(RAISE_RESOURCES_COUNTING)
  t_allocations = 0;
  t_frees = 0;
  t_counting = true;
  fn();
  t_counting = false;
  c = {t_allocations, t_frees};
#else
  fn();
#endif
  return c;
}

void handled_raise() {
  run_handler(
      k_catcher,
      [] {
        Frame frame(k_thrower);
        OwnedCell subject = OwnedCell::adopt(new_cell("a subject of the raise"));
        raise_exception(program_message(ProgramRow::no_parameters), subject, 9);
      },
      [] {});
}

// A raise whose unwind passes a frame with a clean-up that opens a handler, whose body raises.
void nested_raise() {
  struct CleanUpOpensHandler {
    ~CleanUpOpensHandler() {
      run_handler(
          k_inner_catcher,
          [] { raise_exception(binder_message(BinderRow::expected_final_argument), 0, 8); },
          [] {});
    }
  };
  run_handler(
      k_catcher,
      [] {
        Frame frame(k_drainer);
        CleanUpOpensHandler clean_up;
        raise_exception(program_message(ProgramRow::no_parameters), 0, 9);
      },
      [] {});
}

class RaiseResources : public varno_test::ExceptionTest {};

TEST_F(RaiseResources, AHandledRaiseMakesOneMallocAndOneFreeForItsCxxException) {
#if !defined(RAISE_RESOURCES_COUNTING)
  GTEST_SKIP() << "no counting allocator in this build";
#endif
  handled_raise();  // the thread's first raise arms its end and meets its names once
  const Counted c = count_heap_calls(handled_raise);
  // The C++ exception object that carries the exception to the handler (throw_unwinding); the
  // cells, the subject and the records come from the hunk store.
  EXPECT_EQ(c.allocations, 1u);
  EXPECT_EQ(c.frees, 1u);
}

TEST_F(RaiseResources, ANestedUnwindMakesThreeMoreAllocationsAndGivesThemBack) {
#if !defined(RAISE_RESOURCES_COUNTING)
  GTEST_SKIP() << "no counting allocator in this build";
#endif
  nested_raise();
  int records = 0;
  static int* s_records = &records;
  set_record_allocator(
      [](std::size_t n) {
        ++*s_records;
        return std::malloc(n);
      },
      nullptr);
  const Counted c = count_heap_calls(nested_raise);
  set_record_allocator(nullptr, nullptr);
  // The outer raise's exception object; the nested raise's own, the record that puts the
  // interrupted unwind aside and the saved-exception record of the outer exception (both through
  // the record allocator).
  EXPECT_EQ(records, 2);
  EXPECT_EQ(c.allocations, 4u);
  EXPECT_EQ(c.frees, 4u);
}

// Every raise copies the message, the procedure name and the subject into the thread's records
// through the hunk store. What the thread's cache of small blocks cannot serve is taken under the
// heap lock: while another thread holds the lock, the raise waits for it. With the raising
// thread's cache off, each copy goes to the lists, and the raising thread's handler (or its
// report) comes only after the other thread has let the lock go.
TEST_F(RaiseResources, ARaiseWaitsForTheHeapLockThatAnotherThreadHolds) {
  struct Case {
    const char* name;
    void (*raise)();
    bool handled;
  };
  static const Case cases[] = {
      {"a handled raise with a subject", handled_raise, true},
      {"a handled raise without a subject",
       [] {
         run_handler(
             k_catcher,
             [] {
               Frame frame(k_thrower);
               raise_exception(program_message(ProgramRow::no_parameters), 0, 9);
             },
             [] {});
       },
       true},
      {"a raise that no handler takes (the report)",
       [] {
         Frame frame(k_thrower);
         raise_exception(program_message(ProgramRow::no_parameters), 0, 9);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static std::atomic<bool> s_held{false};
    static std::atomic<bool> s_let_go{false};
    s_held = false;
    s_let_go = false;
    std::thread holder([] {
      std::lock_guard<platform::ReentrantLock> hold(platform::heap_lock());
      s_held = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      s_let_go = true;
    });
    while (!s_held) std::this_thread::yield();
    static const Case* s_case = nullptr;
    s_case = &c;
    bool let_go_when_done = false;
    hunk_store::use_thread_cache(false);
    varno_test::Outcome out = varno_test::run_captured([&] {
      s_case->raise();
      let_go_when_done = s_let_go;
    });
    if (out.ended) let_go_when_done = s_let_go;
    hunk_store::use_thread_cache(true);
    holder.join();
    EXPECT_EQ(out.ended, !c.handled);
    EXPECT_TRUE(let_go_when_done);
    varno_test::reset_exceptions();
  }
}

// A fault on a thread that holds both locks itself: the locks are re-entrant, so the raise and its
// report take them again and the report comes out whole. In a child process, with the real end.
struct LockedFault {
  const char* procedure;
  void (*fault)();
  const char* report;
};
const LockedFault k_locked_faults[] = {
    {"RESOURCES$LOCKED",
     [] {
       raise_exception(as_fault(binder_message(BinderRow::character_past_the_string)), 0, 3);
     },
     "\r\nFAULT:  Can't find a character past the string.\r\n"
     "(Resources``Locked @ 3)  Terminating after a program fault exception occured.\r\n"},
    {"RESOURCES$LOCKED.READER", [] { std::printf("%u\n", varno_test::read_word(0)); },
     "\r\nFAULT:  Tried to address location 0.\r\n"
     "(Resources``Locked.Reader)  Terminating after a program fault exception occured.\r\n"},
};
const LockedFault* g_locked_fault = nullptr;

void locked_root(std::int32_t, char**, char**) {
  static const Procedure k_root{"ROOT", 2};
  Frame frame(k_root);
  const Procedure locked_procedure{g_locked_fault->procedure, 0};
  Frame locked(locked_procedure);
  std::lock_guard<platform::ReentrantLock> heap(platform::heap_lock());
  std::lock_guard<platform::ReentrantLock> stream(platform::stream_lock());
  g_locked_fault->fault();
}

TEST(RaiseResourcesLocks, AFaultWhileTheSameThreadHoldsBothLocksIsReported) {
  for (const LockedFault& c : k_locked_faults) {
    SCOPED_TRACE(c.procedure);
    g_locked_fault = &c;
    reliability::ChildRun run = reliability::run_in_child(nullptr, locked_root, {});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, c.report);
  }
}

}  // namespace
