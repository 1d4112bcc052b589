// platform::run_at_thread_end (platform/thread.h): each function a thread arranged for runs once
// when that thread ends, in the order the process first saw the functions; a thread runs none it
// did not arrange for.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/thread.h"

namespace {

thread_local std::string* t_log = nullptr;

void first_at_end() {
  if (t_log != nullptr) *t_log += "first ";
}
void second_at_end() {
  if (t_log != nullptr) *t_log += "second ";
}

// Runs `arrange` on a new thread whose log is `log`, and waits for the thread's end.
template <class Arrange>
std::string ended_thread_log(Arrange arrange) {
  std::string log;
  std::thread([&] {
    t_log = &log;
    arrange();
  }).join();
  return log;
}

TEST(ThreadEnd, RunsWhatTheThreadArrangedForOnceInTheOrderFirstSeen) {
  // The first thread fixes the order: first, then second.
  EXPECT_EQ(ended_thread_log([] {
              platform::run_at_thread_end(first_at_end);
              platform::run_at_thread_end(second_at_end);
            }),
            "first second ");
  struct Case {
    const char* name;
    void (*arrange)();
    const char* log;
  };
  const Case cases[] = {
      {"the order of the process, not of the calls",
       [] {
         platform::run_at_thread_end(second_at_end);
         platform::run_at_thread_end(first_at_end);
       },
       "first second "},
      {"a function arranged twice runs once",
       [] {
         platform::run_at_thread_end(second_at_end);
         platform::run_at_thread_end(second_at_end);
       },
       "second "},
      {"only what this thread arranged for", [] { platform::run_at_thread_end(first_at_end); },
       "first "},
      {"nothing arranged, nothing run", [] {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ended_thread_log(c.arrange), c.log) << c.name;
}

}  // namespace
