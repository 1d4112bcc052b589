// platform::run_at_thread_end (platform/thread.h): each function a thread arranged for runs once
// when that thread ends, in the order the process first saw the functions; a thread runs none it
// did not arrange for.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/thread.h"

using namespace varno;

namespace {

// The log of the one thread that runs at a time (not thread_local: on Windows that storage is
// gone when the functions run).
std::string* g_log = nullptr;

void first_at_end() {
  if (g_log != nullptr) *g_log += "first ";
}
void second_at_end() {
  if (g_log != nullptr) *g_log += "second ";
}

// Runs `arrange` on a new thread, waits for the thread's end and answers what its end logged.
template <class Arrange>
std::string ended_thread_log(Arrange arrange) {
  std::string log;
  g_log = &log;
  std::thread(arrange).join();
  g_log = nullptr;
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
