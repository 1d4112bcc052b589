// Helpers of the forms tests: texts through the forms, and observing a raise through the exit
// seam (the raise ends the thread; the hook turns that into a C++ exception).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/forms.h"
#include "support/platform.h"

namespace forms_test {

struct ThreadEnded {
  std::int32_t code;
};

// What a raise left in the exception state.
struct Raise {
  std::int32_t code;
  std::string message;
  std::string subject;
  std::int32_t line;
  std::string procedure;
  std::uint32_t kind;
};

inline std::string text_of(Cell owned) {
  OwnedCell cell = OwnedCell::adopt(owned);
  return cell_string(cell);
}

// A borrowed form or string argument that lives for the call.
struct Text {
  explicit Text(std::string_view s) : cell(OwnedCell::adopt(new_cell(s))) {}
  operator Cell() const { return cell; }
  OwnedCell cell;
};

inline std::string cell_text(std::int64_t v, std::string_view form) {
  return text_of(varno_run::form_cell(v, Text(form)));
}
inline std::string double_text(double x, std::string_view form) {
  return text_of(varno_run::form_double(x, Text(form)));
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = set_exit_thread_hook([](std::int32_t code) { throw ThreadEnded{code}; });
  }
  void TearDown() override { set_exit_thread_hook(previous_); }

  // Runs `body`; the raise it ends with, or nothing when it returns.
  template <class Body>
  static std::optional<Raise> raise_of(Body&& body) {
    try {
      body();
    } catch (const ThreadEnded& ended) {
      const ExceptionState& s = exception_state();
      return Raise{ended.code,
                   cell_string(message_of(s.current_kind != 0 ? s.current_identity | 1
                                                              : s.current_identity)),
                   cell_string(s.current_subject),
                   s.current_line,
                   cell_string(s.current_name),
                   s.current_kind};
    }
    return std::nullopt;
  }

 private:
  ExitHook previous_ = nullptr;
};

}  // namespace forms_test
