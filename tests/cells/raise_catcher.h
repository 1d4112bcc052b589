// Observing raises in-process: the exit seam throws a Raised object carrying the thread's exit
// code, and the exception state tells the identity, kind, line and procedure name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/thread_testing.h"
#include "runtime/exceptions/raise.h"

struct Raised {
  std::int32_t code;
};

struct RaiseRecord {
  bool raised = false;
  std::uint32_t identity = 0;
  std::uint32_t kind = 0;
  std::int32_t line = 0;
  std::string name;
};

class RaiseCatcher {
 public:
  RaiseCatcher() : previous_(set_exit_thread_hook(&RaiseCatcher::hook)) {}
  ~RaiseCatcher() { set_exit_thread_hook(previous_); }
  RaiseCatcher(const RaiseCatcher&) = delete;
  RaiseCatcher& operator=(const RaiseCatcher&) = delete;

  template <class F>
  static RaiseRecord run(F&& f) {
    RaiseCatcher catcher;
    RaiseRecord r;
    try {
      f();
    } catch (const Raised&) {
      const ExceptionState& s = exception_state();
      r.raised = true;
      r.identity = s.current_identity;
      r.kind = s.current_kind;
      r.line = s.current_line;
      r.name = cell_string(s.current_name);
    }
    return r;
  }

 private:
  [[noreturn]] static void hook(std::int32_t code) { throw Raised{code}; }
  ExitHook previous_;
};

// Expects f to raise `identity` (a standard code or a slot without flag bits) with `kind` at
// `line`.
#define EXPECT_RAISES(f, id, k, ln)                 \
  do {                                              \
    RaiseRecord r_ = RaiseCatcher::run(f);          \
    EXPECT_TRUE(r_.raised) << "nothing was raised"; \
    EXPECT_EQ(r_.identity, (id));                   \
    EXPECT_EQ(r_.kind, (k));                        \
    EXPECT_EQ(r_.line, (ln));                       \
  } while (0)
