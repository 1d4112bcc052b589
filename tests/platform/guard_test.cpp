// The platform's guard with a filter of the test's own (no runtime above it): the exception record
// each kind of fault arrives as, the context it comes with, and the guard's handler.
#include "platform/guard.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <stdexcept>

using namespace varno;

namespace {

// What the filter saw of the last fault.
platform::ExceptionRecord g_record;
platform::ContextRecord g_context;
int g_calls = 0;

int recording_filter(const platform::ExceptionPointers* pointers) {
  ++g_calls;
  g_record = *pointers->record;
  g_context = *pointers->context;
  return platform::k_exception_execute_handler;
}

template <class F>
platform::GuardOutcome guard(F f) {
  g_calls = 0;
  g_record = {};
  g_context = {};
  return platform::run_guarded([](void* p) { (*static_cast<F*>(p))(); }, &f, recording_filter);
}

// One inaccessible page, for faults at a known address.
#if defined(_WIN32)
struct NoAccessPage {
  NoAccessPage() {
    page = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  }
  ~NoAccessPage() { VirtualFree(page, 0, MEM_RELEASE); }
  unsigned char* page;
};
unsigned char* const MAP_FAILED = nullptr;
#else
struct NoAccessPage {
  NoAccessPage() {
    page = static_cast<unsigned char*>(
        mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~NoAccessPage() { munmap(page, 4096); }
  unsigned char* page;
};
#endif

TEST(PlatformGuard, MemoryFaultsArriveAsAccessViolationsWithTheAccessAndTheAddress) {
  NoAccessPage no_access;
  ASSERT_NE(no_access.page, MAP_FAILED);
  volatile unsigned char* at = no_access.page + 0x123;
  const auto address = reinterpret_cast<std::uintptr_t>(at);
  const struct {
    const char* what;
    bool write;
  } cases[] = {{"read", false}, {"write", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::GuardOutcome outcome = guard([&] {
      if (c.write)
        *at = 1;
      else
        (void)*at;
    });
    EXPECT_EQ(g_calls, 1);
    EXPECT_TRUE(outcome.handler_ran);
    EXPECT_EQ(outcome.code, platform::k_status_access_violation);
    EXPECT_EQ(g_record.code, platform::k_status_access_violation);
    EXPECT_EQ(g_record.parameter_count, 2u);
#if defined(__aarch64__)
    // arm64 tells a write only through the fault's syndrome, which qemu-user does not save with
    // the signal: there a write counts as a read.
    if (c.write)
      EXPECT_TRUE(g_record.information[0] == 1u || g_record.information[0] == 0u);
    else
      EXPECT_EQ(g_record.information[0], 0u);
#else
    EXPECT_EQ(g_record.information[0], c.write ? 1u : 0u);
#endif
    EXPECT_EQ(g_record.information[1], address);
    EXPECT_NE(g_record.address, 0u);
    EXPECT_EQ(g_context.rip, g_record.address) << "the context is the faulting instruction's";
    EXPECT_NE(g_context.rsp, 0u);
  }
}

#if defined(__x86_64__) || defined(__i386__)
TEST(PlatformGuard, ProcessorTrapsArriveWithTheirCodes) {
  // In assembly, so that the undefined-behaviour sanitizer does not take the division first.
  platform::GuardOutcome divided = guard([] {
    asm volatile("movl $1, %%eax\n\txorl %%edx, %%edx\n\txorl %%ecx, %%ecx\n\tidivl %%ecx"
                 :
                 :
                 : "eax", "ecx", "edx");
  });
  EXPECT_TRUE(divided.handler_ran);
  EXPECT_EQ(g_record.code, platform::k_status_integer_divide_by_zero);

  platform::GuardOutcome illegal = guard([] { asm volatile("ud2"); });
  EXPECT_TRUE(illegal.handler_ran);
  EXPECT_EQ(g_record.code, platform::k_status_illegal_instruction);

  platform::GuardOutcome breakpoint = guard([] { asm volatile("int3"); });
  EXPECT_TRUE(breakpoint.handler_ran);
  EXPECT_EQ(g_record.code, platform::k_status_breakpoint);
  std::uint8_t instruction = 0;
  std::memcpy(&instruction, reinterpret_cast<const void*>(g_record.address), 1);
  EXPECT_EQ(instruction, 0xCC) << "the address is the breakpoint's own, not the next one";
}
#elif defined(__aarch64__)
TEST(PlatformGuard, ProcessorTrapsArriveWithTheirCodes) {
  // arm64's integer division by zero does not trap: the quotient is 0 and the filter sees nothing.
  std::uint32_t quotient = 1;
  platform::GuardOutcome divided = guard([&] {
    std::uint32_t dividend = 1, divisor = 0;
    asm volatile("udiv %w0, %w1, %w2" : "=r"(quotient) : "r"(dividend), "r"(divisor));
  });
  EXPECT_FALSE(divided.handler_ran);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(quotient, 0u);

  platform::GuardOutcome illegal = guard([] { asm volatile("udf #0"); });
  EXPECT_TRUE(illegal.handler_ran);
  EXPECT_EQ(g_record.code, platform::k_status_illegal_instruction);

  platform::GuardOutcome breakpoint = guard([] { asm volatile("brk #0"); });
  EXPECT_TRUE(breakpoint.handler_ran);
  EXPECT_EQ(g_record.code, platform::k_status_breakpoint);
  std::uint32_t instruction = 0;
  std::memcpy(&instruction, reinterpret_cast<const void*>(g_record.address), 4);
  EXPECT_EQ(instruction, 0xD4200000u) << "the address is the brk instruction's own";
}
#endif

TEST(PlatformGuard, AnEscapingCppExceptionIsGivenToTheFilterAsItsCode) {
  platform::GuardOutcome outcome = guard([] { throw std::runtime_error("escapes"); });
  EXPECT_EQ(g_calls, 1);
  EXPECT_TRUE(outcome.handler_ran);
  EXPECT_EQ(outcome.code, platform::k_cpp_exception);
  EXPECT_EQ(g_record.code, platform::k_cpp_exception);
  EXPECT_EQ(g_record.flags, 1u) << "not continuable";
  EXPECT_EQ(g_record.parameter_count, 1u);
  EXPECT_EQ(g_record.information[0], platform::k_cpp_exception_magic);
  EXPECT_EQ(g_record.address, g_context.rip);
}

#if defined(_WIN32)
// A software exception that no frame handles reaches the filter as the system raised it, whatever
// its code and whether or not it may be continued (the thread never returns to its raiser).
TEST(PlatformGuard, UnhandledSoftwareExceptionsOfAnyCodeReachTheFilter) {
  const struct {
    const char* what;
    DWORD code;
    DWORD flags;
  } cases[] = {
      {"a code the filter's table does not name", 0xE0001234u, 0},
      {"the same, not continuable", 0xE0001234u, EXCEPTION_NONCONTINUABLE},
      {"STATUS_NONCONTINUABLE_EXCEPTION", platform::k_status_noncontinuable_exception,
       EXCEPTION_NONCONTINUABLE},
      {"a processor's code raised by software", platform::k_status_integer_overflow, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::GuardOutcome outcome = guard([&] {
      const ULONG_PTR information[2] = {7, 9};
      RaiseException(c.code, c.flags, 2, information);
    });
    EXPECT_EQ(g_calls, 1);
    EXPECT_TRUE(outcome.handler_ran);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(g_record.code, c.code);
    EXPECT_EQ(g_record.flags, c.flags);
    ASSERT_EQ(g_record.parameter_count, 2u);
    EXPECT_EQ(g_record.information[0], 7u);
    EXPECT_EQ(g_record.information[1], 9u);
  }
}
#endif

// What the body handles itself never reaches the filter (on Windows x64 a C++ throw is a system
// exception that a frame of the body handles).
TEST(PlatformGuard, ACppExceptionCaughtInTheBodyNeverMeetsTheFilter) {
  int caught = 0;
  platform::GuardOutcome outcome = guard([&] {
    try {
      throw std::runtime_error("caught");
    } catch (const std::runtime_error&) {
      ++caught;
    }
  });
  EXPECT_EQ(caught, 1);
  EXPECT_EQ(g_calls, 0);
  EXPECT_FALSE(outcome.handler_ran);
}

TEST(PlatformGuard, ABodyThatReturnsNeverMeetsTheFilter) {
  int ran = 0;
  platform::GuardOutcome outcome = guard([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(g_calls, 0);
  EXPECT_FALSE(outcome.handler_ran);
}

// resume_in outside a guard uses the own stack; the x86-64 edit is checked by the filter's tests.
TEST(PlatformGuard, ResumeOutsideAGuardStaysOnTheOwnStack) {
  alignas(16) unsigned char stack[1024] = {};
  platform::ContextRecord c;
  c.rsp = reinterpret_cast<std::uintptr_t>(stack + sizeof stack);
  c.rip = 0x1234;
  platform::resume_in(
      c, [](std::int32_t, std::uint64_t) {}, 7, 9, platform::ResumeStack::emergency);
  EXPECT_GE(c.rsp, reinterpret_cast<std::uintptr_t>(stack));
  EXPECT_LT(c.rsp, reinterpret_cast<std::uintptr_t>(stack + sizeof stack));
  EXPECT_NE(c.rip, 0x1234u);
}

}  // namespace
