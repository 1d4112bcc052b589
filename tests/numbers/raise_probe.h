// Observing raises in-process (through the shared exception fixture): what a reader raised, and
// the procedures that stood on the stack from the raising one outward.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "tests/support/exception_fixture.h"

namespace numbers_test {

struct Raised {
  std::uint32_t identity;
  std::uint32_t kind;
  std::int32_t line;
  std::string message;
  std::string subject;
  std::string procedure;
  std::vector<std::string> frames;  // from the raising procedure outward
};

class RaiseTest : public varno_test::ExceptionTest {
 protected:
  // The raise that `body` ends in, or nothing when it returns.
  template <class Body>
  static std::optional<Raised> raise_of(Body&& body) {
    std::vector<std::string> frames;
    varno_test::CaptureOptions options;
    options.at_end = [&frames] {
      for (const Frame* f = Frame::top(); f != nullptr; f = f->caller())
        frames.push_back(f->procedure() != nullptr ? f->procedure()->name : "");
    };
    const varno_test::Outcome out = varno_test::run_captured([&] { body(); }, options);
    if (!out.ended) return std::nullopt;
    const ExceptionState& s = exception_state();
    Raised r{s.current_identity,
             s.current_kind,
             s.current_line,
             cell_string(message_of(s.current_identity)),
             cell_string(s.current_subject),
             cell_string(s.current_name),
             {}};
    // The exception machinery's own frames stand above the raising procedure's.
    auto raiser = std::find(frames.begin(), frames.end(), r.procedure);
    r.frames.assign(raiser, frames.end());
    return r;
  }
};

// The first row of a message table holding exactly `text`, or -1.
inline int row_of(std::uint32_t (*message)(int), int rows, const std::string& text) {
  for (int r = 0; r < rows; ++r)
    if (cell_string(message_of(message(r))) == text) return r;
  return -1;
}

}  // namespace numbers_test
