// The guard: handlers and stacks while the body runs, C++ exceptions, the exit hook, and real
// faults in child processes (death tests), where the exit hook reports what the raise recorded.
// The signal handlers and sent signals are POSIX's; the rest runs on Windows too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/thread.h"
#include "platform/thread_testing.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/internal/fault_filter.h"
#include "tests/support/fault_instructions.h"

using namespace varno;

namespace {

struct ThreadExit {
  std::int32_t code;
};
[[noreturn]] void throwing_hook(std::int32_t code) {
  throw ThreadExit{code};
}

// In a death test: end the child with the identity that the raise recorded.
[[noreturn]] void identity_hook(std::int32_t) {
  _exit(static_cast<int>(exception_state().identity));
}

void quiet_stdout() {
#if defined(_WIN32)
  int null = open("NUL", O_WRONLY);
#else
  int null = open("/dev/null", O_WRONLY);
#endif
  dup2(null, 1);
  close(null);
}

template <class F>
platform::GuardOutcome guard(F f) {
  return guarded([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

#if !defined(_WIN32)
void* handler_of(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return reinterpret_cast<void*>(now.sa_sigaction);
}
#endif

using varno_test::read_word;

volatile bool g_deeper = true;
int recurse(int depth) {
  static const Procedure k_proc{"GUARD_TEST$RECURSE", 1};
  Frame frame(k_proc);
  volatile char room[512];
  room[0] = static_cast<char>(depth);
  return (g_deeper ? recurse(depth + 1) : 0) + room[0];
}

TEST(Guard, RunsTheBodyAndAnswersNoHandler) {
  int ran = 0;
  platform::GuardOutcome outcome = guard([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(outcome.handler_ran);
  EXPECT_EQ(outcome.code, 0u);
}

#if !defined(_WIN32)
TEST(Guard, InstallsHandlersAndStacksOnlyWhileTheBodyRuns) {
  const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
  void* before[5];
  for (int i = 0; i < 5; ++i) before[i] = handler_of(signals[i]);
  stack_t alternate_before{};
  sigaltstack(nullptr, &alternate_before);

  guard([&] {
    for (int i = 0; i < 5; ++i) EXPECT_NE(handler_of(signals[i]), before[i]) << signals[i];
    stack_t alternate{};
    sigaltstack(nullptr, &alternate);
    EXPECT_EQ(alternate.ss_flags & SS_DISABLE, 0);
    EXPECT_GE(alternate.ss_size, 16384u);
    // A nested guard shares the outer one's; leaving it keeps them in place.
    guard([] {});
    EXPECT_NE(handler_of(SIGSEGV), before[0]);
  });

  for (int i = 0; i < 5; ++i) EXPECT_EQ(handler_of(signals[i]), before[i]) << signals[i];
  stack_t alternate_after{};
  sigaltstack(nullptr, &alternate_after);
  EXPECT_EQ(alternate_after.ss_sp, alternate_before.ss_sp);
  EXPECT_EQ(alternate_after.ss_flags, alternate_before.ss_flags);
}
#endif

TEST(Guard, CppExceptionRunsTheGuardHandlerAfterTheDump) {
  bool drained = false;
  struct Drain {
    bool* flag;
    ~Drain() { *flag = true; }
  };
  testing::internal::CaptureStdout();
  platform::GuardOutcome outcome = guard([&] {
    Drain d{&drained};
    throw std::runtime_error("escapes");
  });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(outcome.handler_ran);
  EXPECT_EQ(outcome.code, platform::k_cpp_exception);
  EXPECT_TRUE(drained);
  EXPECT_EQ(out.rfind("ExceptionCode    = e06d7363\nExceptionFlags   = 00000001\n", 0), 0u) << out;
  EXPECT_TRUE(out.ends_with("\n\nmsc:  Unhandled exception.\nExceptionInformation[0] = 19930520\n"))
      << out;
  // Any thrown object counts, not only std::exception.
  testing::internal::CaptureStdout();
  outcome = guard([] { throw 42; });
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(outcome.handler_ran);
  EXPECT_EQ(outcome.code, platform::k_cpp_exception);
}

TEST(Guard, ExitHookThrowPassesThroughUntouched) {
  platform::ExitHook previous = platform::set_exit_thread_hook(throwing_hook);
  testing::internal::CaptureStdout();
  std::int32_t code = 0;
  try {
    guard([] { platform::exit_thread(-4); });
    ADD_FAILURE() << "the hook's throw was swallowed";
  } catch (const ThreadExit& e) {
    code = e.code;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(code, -4);
  // The hook is the test's own again, and a later C++ exception is still the guard's.
  EXPECT_EQ(platform::set_exit_thread_hook(previous), throwing_hook);
  platform::set_exit_thread_hook(throwing_hook);
  testing::internal::CaptureStdout();
  platform::GuardOutcome outcome = guard([] { throw std::logic_error("x"); });
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(outcome.handler_ran);
  platform::set_exit_thread_hook(previous);
}

// The mark is the exit's, not the guard's: a hook installed inside the body, and guards nested
// in one another, let the hook's throw through all the same.
TEST(Guard, ExitHookThrowPassesThroughNestedGuardsAndALateHook) {
  platform::ExitHook previous = platform::set_exit_thread_hook(nullptr);
  testing::internal::CaptureStdout();
  std::int32_t code = 0;
  try {
    guard([] {
      guard([] {
        platform::set_exit_thread_hook(throwing_hook);
        platform::exit_thread(-4);
      });
      ADD_FAILURE() << "the inner guard swallowed the hook's throw";
    });
    ADD_FAILURE() << "the outer guard swallowed the hook's throw";
  } catch (const ThreadExit& e) {
    code = e.code;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(code, -4);
  // The next guard's own C++ exception is the guard's again.
  testing::internal::CaptureStdout();
  platform::GuardOutcome outcome = guard([] { throw std::logic_error("x"); });
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(outcome.handler_ran);
  EXPECT_EQ(outcome.code, platform::k_cpp_exception);
  platform::set_exit_thread_hook(previous);
}

using GuardDeathTest = testing::Test;

// Faults in guarded code reach the raise with the identity the filter chose.
TEST(GuardDeathTest, FaultsReachTheRaiseWithTheirIdentity) {
  const struct {
    const char* what;
    void (*fault)();
    int identity;
  } cases[] = {
    {"read 0", [] { read_word(0); }, 40},
    {"read 0x1234", [] { read_word(0x1234); }, 41},
#if defined(__aarch64__)
    // No general protection here (and the top byte of an address is a tag): an unmapped
    // address far above 4 GiB. Integer division by zero does not trap on arm64 (it gives 0).
    {"read an unmapped high address", [] { read_word(0x0000100000000000ull); }, 42},
#elif defined(__i386__)
    // The top of a 32-bit address space is the system's, never the process's.
    {"read the system's half of the address space", [] { read_word(0xFFFFF000u); }, 42},
    {"divide",
     [] {
       std::uint32_t q, r;
       asm volatile("divl %4" : "=a"(q), "=d"(r) : "a"(1u), "d"(0u), "r"(0u));
     },
     44},
#else
    {"read a general-protection address", [] { read_word(0x8000000000000000ull); }, 42},
    {"divide",
     [] {
       std::uint32_t q, r;
       asm volatile("divl %4" : "=a"(q), "=d"(r) : "a"(1u), "d"(0u), "r"(0u));
     },
     44},
#endif
    {"main-thread overflow", [] { recurse(0); }, 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          quiet_stdout();
          platform::set_exit_thread_hook(identity_hook);
          guard(c.fault);
        },
        testing::ExitedWithCode(c.identity), "");
  }
}

TEST(GuardDeathTest, OverflowOfAnotherThreadsStackIsAStackOverflow) {
  EXPECT_EXIT(
      {
        quiet_stdout();
        platform::set_exit_thread_hook(identity_hook);
        std::thread t([] { guard([] { recurse(0); }); });
        t.join();
        _exit(0);
      },
      testing::ExitedWithCode(37), "");
}

// A fault while the report of an earlier fault is written ends the thread at once with -1.
TEST(GuardDeathTest, SecondFaultInTheReportPathEndsTheThread) {
  EXPECT_EXIT(
      {
        quiet_stdout();
        static int calls = 0;
        platform::set_exit_thread_hook([](std::int32_t code) {
          if (++calls == 1) read_word(0);  // the report path faults
          _exit(code == -1 && calls == 2 ? 99 : 98);
        });
        guard([] { read_word(0x1234); });
      },
      testing::ExitedWithCode(99), "");
}

// A signal that someone sent is not a fault of the guarded code: the disposition it had before the
// guard decides (here the default, which ends the process).
#if !defined(_WIN32)
TEST(GuardDeathTest, SentSignalsAreNotFaults) {
  EXPECT_EXIT(
      {
        quiet_stdout();
        signal(SIGSEGV, SIG_DFL);
        platform::set_exit_thread_hook(identity_hook);
        guard([] { kill(getpid(), SIGSEGV); });
        _exit(0);
      },
      testing::KilledBySignal(SIGSEGV), "");
}
#endif

}  // namespace
