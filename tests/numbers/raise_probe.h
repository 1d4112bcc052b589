// Observing raises in-process: the exit hook throws, and the exception state is read afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "support/platform.h"

namespace numbers_test {

struct ThreadEnded {
  std::int32_t code;
};

struct Raised {
  std::uint32_t identity;
  std::uint32_t kind;
  std::int32_t line;
  std::string message;
  std::string subject;
  std::string procedure;
  std::vector<std::string> frames;  // the procedures on the stack at the raise, innermost first
};

class RaiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = set_exit_thread_hook([](std::int32_t code) {
      frames_at_exit().clear();
      for (const Frame* f = Frame::top(); f != nullptr; f = f->caller())
        frames_at_exit().push_back(f->procedure() != nullptr ? f->procedure()->name : "");
      throw ThreadEnded{code};
    });
  }
  void TearDown() override { set_exit_thread_hook(previous_); }

  // The raise that `body` ends in, or nothing when it returns.
  template <class Body>
  static std::optional<Raised> raise_of(Body&& body) {
    try {
      body();
    } catch (const ThreadEnded&) {
      const ExceptionState& s = exception_state();
      return Raised{s.current_identity,
                    s.current_kind,
                    s.current_line,
                    cell_string(message_of(s.current_identity)),
                    cell_string(s.current_subject),
                    cell_string(s.current_name),
                    frames_at_exit()};
    }
    return std::nullopt;
  }

 private:
  static std::vector<std::string>& frames_at_exit() {
    static std::vector<std::string> frames;
    return frames;
  }
  ExitHook previous_ = nullptr;
};

// The first row of a message table holding exactly `text`, or -1.
inline int row_of(std::uint32_t (*message)(int), int rows, const std::string& text) {
  for (int r = 0; r < rows; ++r)
    if (cell_string(message_of(message(r))) == text) return r;
  return -1;
}

}  // namespace numbers_test
