// Procedures of the language: descriptors and the shadow stack of frames.
//
// Every procedure of the language has a static descriptor with its recorded name (exact text, as
// reports print it), its parameter-slot count and its clean-up form. Its C++ function opens a
// Frame on the descriptor first thing; the thread's frames form a shadow stack that the raise,
// the handler search and the unwinder read. A support-layer function that raises opens an
// anonymous Frame (no descriptor) so that its raise carries the empty procedure name.
//
// Cell locals are OwnedCell objects declared after the Frame: their destructors are both the
// normal exit and the drain, innermost frame first, when an exception passes.
//
// Safe procedures wrap their body in run_safe; handler procedures in run_handler.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/cells/cell.h"

enum class CleanUp : std::uint8_t { drain, safe, handler };

struct Procedure {
  const char* name;        // recorded name, e.g. "VARNO_RUN$FORM.DOUBLE"
  std::uint8_t slots;      // parameter-slot count (a double counts two)
  CleanUp clean_up = CleanUp::drain;
  std::int32_t line = 0;   // line of the safe declaration or of the handler clause
};

// The cell of a procedure's recorded name (a constant); the empty string for nullptr.
Cell procedure_name(const Procedure* p);

class Frame {
 public:
  explicit Frame(const Procedure& p) noexcept;
  explicit Frame(std::nullptr_t) noexcept;  // a support-layer function's frame
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  const Procedure* procedure() const noexcept { return procedure_; }
  Frame* caller() const noexcept { return caller_; }
  static Frame* top() noexcept;

 private:
  const Procedure* procedure_;
  Frame* caller_;
  int uncaught_;
};

// The C++ object that carries an exception from the raise to the handler procedure that the
// handler search found, draining the frames in between. Only the exception machinery throws it.
struct Unwinding {};

// Runs the clean-up of a safe procedure for an exception that reaches its frame.
[[noreturn]] void safe_clean_up(const Procedure& p);
// Runs the handler entry of a handler procedure (pass-through check, enter_handler, the body,
// leave_handler). Rethrows when the exception passes through.
void handler_entry(const Procedure& p, void (*body)(void*), void* context);

template <class Body>
auto run_safe(const Procedure& p, Body&& body) -> decltype(body()) {
  Frame frame(p);
  try {
    return body();
  } catch (const Unwinding&) {
    safe_clean_up(p);
  }
}

template <class Body, class Handler>
void run_handler(const Procedure& p, Body&& body, Handler&& handler) {
  Frame frame(p);
  try {
    body();
  } catch (const Unwinding&) {
    handler_entry(
        p, [](void* h) { (*static_cast<std::remove_reference_t<Handler>*>(h))(); }, &handler);
  }
}
