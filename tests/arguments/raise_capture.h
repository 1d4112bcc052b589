// Raises seen through the shared exception fixture, as the argument tests compare them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "tests/support/exception_fixture.h"

namespace arguments_test {

struct Raised {
  bool raised = false;
  std::int32_t code = 0;
  std::uint32_t identity = 0;
  std::uint32_t kind = 0;
  std::int32_t line = 0;
  std::string procedure;
  std::string subject;
  std::string report;  // what the last-chance report wrote
};

// Runs `body`; when it ends the thread through a raise, answers what the raise recorded.
inline Raised capture_raise(const std::function<void()>& body) {
  varno_test::Outcome out = varno_test::run_captured(body);
  Raised r;
  if (!out.ended) return r;
  const ExceptionState& s = exception_state();
  r.raised = true;
  r.code = out.code;
  r.identity = s.current_identity;
  r.kind = s.current_kind;
  r.line = s.current_line;
  r.procedure = cell_string(s.current_name);
  r.subject = cell_string(s.current_subject);
  r.report = out.output;
  return r;
}

// The hunks that a raise of program message `row` at `line` from procedure `p` releases by itself
// (the exception records and the last-chance report), from empty exception records. Leaves the
// records empty again, so that the raise under test starts from the same state.
inline std::uint64_t releases_of_raise(const Procedure& p, int row, std::int32_t line) {
  varno_test::reset_exceptions();
  varno_test::Outcome out = varno_test::run_captured([&] {
    Frame frame(p);
    raise_exception(program_message(row), 0, line);
  });
  varno_test::reset_exceptions();
  return out.released();
}

}  // namespace arguments_test
