#include "runtime/exceptions/procedure.h"

#include <exception>

#include "runtime/exceptions/internal/unwinder.h"
#include "runtime/exceptions/raise.h"

namespace varno {

Cell procedure_name(const Procedure* p) {
  return p == nullptr ? 0 : constant_cell(p->name);
}

Frame::Frame(RootBase) noexcept : Frame(static_cast<const Procedure*>(nullptr)) {
  root_base_ = true;
}

// Leaving the frame that the unwinder is leaving, or whose return raise_on_return redirected.
void Frame::leave_redirected() {
  const ExceptionState& s = exception_state();
  if (!s.return_patched || std::uncaught_exceptions() > s.return_uncaught) {
    // Something passes this frame: the unwinder's exception, or (in tests) the exit hook's object
    // after the thread "ended", which must leave the state as the end left it.
    if (s.in_flight) unwinder::leave_frame(this);
    return;
  }
  unwinder::return_redirected(this);
}

void throw_unwinding() {
  exception_state().in_flight = true;
  throw Unwinding{};
}

void unwinding_caught() noexcept {
  exception_state().in_flight = false;
}

// Safe protocol: pass_through; if 0, raise_safe_fault with the line of the safe declaration.
void safe_clean_up(const Procedure& p) {
  if (pass_through() != 0) return;
  raise_safe_fault(p.line);
}

// Handler protocol. An exception raised while the handler runs is caught here again: the
// unwinder has come back to this frame, and the second enter_handler makes it fatal.
bool handler_entry(const Procedure& p, void (*handler)(void*), void* context) {
  for (;;) {
    if (pass_through() != 0) return false;
    try {
      enter_handler(p.line);
      handler(context);
      leave_handler();
      return true;
    } catch (const Unwinding&) {
      unwinding_caught();
    }
  }
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
Frame* find_general_handler(Frame* frame) noexcept {
  for (Frame* f = frame; f != nullptr; f = f->caller()) {
    const Procedure* p = f->procedure();
    if (p != nullptr && p->clean_up == CleanUp::handler) return f;
    if (f->is_root()) return nullptr;
  }
  return nullptr;
}
}  // namespace varno_run
