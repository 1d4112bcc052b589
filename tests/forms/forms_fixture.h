// Helpers of the forms tests: texts through the forms, and the raise a call ends with (observed
// through the exit seam, with the report captured).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/forms.h"
#include "tests/support/exception_fixture.h"

namespace forms_test {
using namespace varno;  // NOLINT(google-build-using-namespace)

// What a raise left in the exception state.
struct Raise {
  std::int32_t code;
  std::string message;
  std::string subject;
  std::int32_t line;
  std::string procedure;
  std::uint32_t kind;
  std::string report;  // what the raise wrote (the last-chance report)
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
  void SetUp() override { varno_test::reset_exceptions(); }
  void TearDown() override { varno_test::reset_exceptions(); }

  // Runs `body` with standard output captured; the raise it ends with, or nothing when it
  // returns.
  template <class Body>
  static std::optional<Raise> raise_of(Body&& body) {
    const varno_test::Outcome outcome = varno_test::run_captured([&] { body(); });
    if (!outcome.ended) return std::nullopt;
    const ExceptionState& s = exception_state();
    return Raise{
        outcome.code,   cell_string(message_of(s.identity)), cell_string(s.current.subject),
        s.current.line, cell_string(s.current.name),         s.current.kind,
        outcome.output};
  }
};

}  // namespace forms_test
