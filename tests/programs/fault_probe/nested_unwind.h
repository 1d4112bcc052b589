// The fault probe's nested-unwind case, which tests/exceptions also runs in-process: ZELTRA (a
// handler) -> TEST$A -> TEST$B, which raises "No parameters were set."; each of the two frames
// holds a clean-up that opens TEST$H, a handler procedure whose body raises "Expected a final
// argument." while the unwind passes. Sound: both inner handlers, then ZELTRA's, then the caller
// goes on. Everything is written to standard output with printf.
#pragma once

#include <cstdio>

#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace nested_unwind {
using namespace varno;  // NOLINT(google-build-using-namespace)

inline const Procedure k_zeltra{"ZELTRA", 2, CleanUp::handler, 40};
inline const Procedure k_a{"TEST$A", 0};
inline const Procedure k_b{"TEST$B", 0};
inline const Procedure k_h{"TEST$H", 0, CleanUp::handler, 50};

struct CleanUpOpensHandler {
  const char* who;
  ~CleanUpOpensHandler() {
    run_handler(
        k_h, [] { raise_exception(binder_message(BinderRow::expected_final_argument), 0, 11); },
        [this] { std::printf("inner handler in the clean-up of %s\n", who); });
  }
};

// The probe's own message, made once.
inline std::uint32_t no_parameters() {
  static const std::uint32_t id = new_message("ERROR:  No parameters were set.");
  return id;
}

inline void b() {
  Frame f(k_b);
  CleanUpOpensHandler c{"TEST$B"};
  raise_exception(no_parameters(), 0, 10);
}

inline void a() {
  Frame f(k_a);
  CleanUpOpensHandler c{"TEST$A"};
  b();
}

// ZELTRA's call and what its caller does after it.
inline void run() {
  run_handler(
      k_zeltra, [] { a(); }, [] { std::printf("ZELTRA's handler\n"); });
  std::printf("after ZELTRA\n");
}

}  // namespace nested_unwind
