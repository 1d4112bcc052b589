// A tiny local fixture for observing raises: an exit hook that throws, and the exception state
// read back after catching it. To be replaced by the shared fixture in tests/support/.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/raise.h"
#include "support/platform.h"

namespace arguments_test {

struct ThreadEnded {
  std::int32_t code;
};

struct Raised {
  bool raised = false;
  std::int32_t code = 0;
  std::uint32_t identity = 0;
  std::uint32_t kind = 0;
  std::int32_t line = 0;
  std::string procedure;
  std::string subject;
};

[[noreturn]] inline void throw_thread_ended(std::int32_t code) {
  throw ThreadEnded{code};
}

// Runs `body`; when it ends the thread through a raise, answers what the raise recorded.
template <class Body>
Raised capture_raise(Body&& body) {
  ExitHook previous = set_exit_thread_hook(&throw_thread_ended);
  Raised r;
  try {
    body();
  } catch (const ThreadEnded& ended) {
    const ExceptionState& s = exception_state();
    r.raised = true;
    r.code = ended.code;
    r.identity = s.current_identity;
    r.kind = s.current_kind;
    r.line = s.current_line;
    r.procedure = cell_string(s.current_name);
    r.subject = cell_string(s.current_subject);
  }
  set_exit_thread_hook(previous);
  return r;
}

}  // namespace arguments_test
