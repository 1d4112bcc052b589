// Procedures of the language: descriptors, the shadow stack of frames and the clean-up entries.
//
// Every procedure of the language has a static descriptor with its recorded name (exact text, as
// reports print it), its parameter-slot count and its clean-up form. Its C++ function opens a
// Frame on the descriptor first thing; the thread's frames form a shadow stack that the raise,
// the handler search and the unwinder read. A support-layer function that raises opens an
// anonymous Frame (no descriptor) so that its raise carries the empty procedure name; the unwinder
// leaves such a frame without running any clean-up of the runtime's.
//
//   static const Procedure k_proc{"VARNO_RUN$FORM.DOUBLE", 3};
//   Frame frame(k_proc);
//   OwnedCell text;  // cell locals after the Frame: their destructors are the drain
//
// Clean-up forms:
// - drain (the default): the frame's cells are released, innermost frame first, by the OwnedCell
//   destructors as the unwinder passes; the same release is the normal exit. A drain must not
//   raise an ordinary exception (a destructor cannot pass one on); a fault there is fatal as ever.
// - safe: the C++ function is `return run_safe(k_proc, [&] { ... });` (run_safe opens the Frame).
//   An exception that reaches the frame becomes a safe-method fault (kind 2) at the descriptor's
//   line, unless the pass-through flag is set. The safe procedures: VARNO$C.TO.STRING,
//   VARNO$CHARACTER.MAP, VARNO$FIRST.CHARACTER..STRING, VARNO$FORM.METHOD.NAME,
//   VARNO$IS.DECIMAL..BYTE, VARNO$IS.HEXADECIMAL..BYTE, VARNO$PROPER..STRING,
//   VARNO_RUN$FIRST.STRING..STRING, VARNO_RUN$CHARACTER.MAP, VARNO_RUN$TO.CELL,
//   VARNO_RUN$FORMAT.RADIX (line 17), VARNO_RUN$IS.DENORMAL.IEEE, VARNO_RUN$IS.HEXADECIMAL..BYTE;
//   all others line 0.
// - handler: the C++ function is `run_handler(k_proc, body, handler);` (run_handler opens the
//   Frame). The descriptor's clean-up form is what puts a procedure on the general handler list:
//   every procedure whose descriptor says CleanUp::handler declares a general handler. Its line is
//   the line of the handler clause. When the handler search finds the frame, the frames in between
//   drain, then the handler entry runs in the frame: pass_through, enter_handler(line), the
//   handler, leave_handler; then the procedure returns normally to its caller. An exception raised
//   while the handler runs comes back to the same handler entry, whose second enter_handler makes
//   it fatal (kind 3).
//
// The root procedure is the one that call_root (root.h) calls: the frame opened directly inside
// call_root. The handler search examines it last.
//
// There are no machine frames to patch: the unwinder's return redirection is the C++ throw, and
// the argument slots of an unwound call are C++ values. Repair lists are not kept: the six of this
// system are keyed by call sites inside their own procedures, so none applies when the unwinder
// leaves a frame.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/raise.h"

namespace varno {

enum class CleanUp : std::uint8_t { drain, safe, handler };

struct Procedure {
  const char* name;    // recorded name, e.g. "VARNO_RUN$FORM.DOUBLE"
  std::uint8_t slots;  // parameter-slot count (a double counts two)
  CleanUp clean_up = CleanUp::drain;
  std::int32_t line = 0;  // line of the safe declaration or of the handler clause
};

// The cell of a procedure's recorded name (a constant, never released); empty for nullptr.
Cell procedure_name(const Procedure* p);

class Frame {
 public:
  explicit Frame(const Procedure& p) noexcept : Frame(&p) {}
  explicit Frame(std::nullptr_t) noexcept : Frame(static_cast<const Procedure*>(nullptr)) {}
  // The base frame that call_root opens below the root procedure's frame.
  struct RootBase {};
  explicit Frame(RootBase) noexcept;
  // Not noexcept: when raise_on_return redirected this frame's return, leaving it starts the
  // unwinder (a throw on a normal return only; never while another exception passes). Only a
  // frame that the unwinder or raise_on_return patched leaves out of line, and only there is it
  // told whether an exception is passing it: the normal exit reads one word of the thread's
  // exception state and calls nothing.
  ~Frame() noexcept(false) {
    t_top_ = caller_;
    if (unwinder::t_state.leaving == this) [[unlikely]]
      leave_redirected();
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  const Procedure* procedure() const noexcept { return procedure_; }
  Frame* caller() const noexcept { return caller_; }
  // The root procedure's frame: the one opened directly on call_root's base frame.
  bool is_root() const noexcept { return caller_ != nullptr && caller_->root_base_; }
  static Frame* top() noexcept { return t_top_; }

 private:
  // Frames are entered and left on every call of a procedure of the language: both inline, with
  // the rare case of a frame whose return the unwinder redirected kept out of line.
  explicit Frame(const Procedure* p) noexcept : procedure_(p), caller_(t_top_) { t_top_ = this; }
  void leave_redirected();

  // The top of the thread's shadow stack.
  static constinit thread_local inline Frame* t_top_ = nullptr;

  const Procedure* procedure_;
  Frame* caller_;
  bool root_base_ = false;
};

// The C++ object that carries an exception from the raise to the frame that takes it (the
// handler procedure that the handler search found, a safe procedure, or call_root), draining the
// frames in between. Only the exception machinery throws and catches it; nothing else may catch
// it (catch (...) blocks must rethrow).
struct Unwinding {};
[[noreturn]] void throw_unwinding();
void unwinding_caught() noexcept;

// The clean-up entry of a safe procedure: returns when the exception passes through (the caller
// then passes it on); otherwise makes it a safe-method fault, which ends the thread.
void safe_clean_up(const Procedure& p);
// The handler entry of a handler procedure. Returns true when the handler ran to its end (the
// procedure then returns normally), false when the exception passes through.
bool handler_entry(const Procedure& p, void (*handler)(void*), void* context);

template <class Body>
auto run_safe(const Procedure& p, Body&& body) -> decltype(body()) {
  Frame frame(p);
  try {
    return body();
  } catch (const Unwinding&) {
    unwinding_caught();
    safe_clean_up(p);
  }
  throw_unwinding();
}

template <class Body, class Handler>
void run_handler(const Procedure& p, Body&& body, Handler&& handler) {
  Frame frame(p);
  try {
    body();
    return;
  } catch (const Unwinding&) {
    unwinding_caught();
  }
  // Outside the catch block: an exception raised by the handler comes back to handler_entry.
  auto run = [&handler] { handler(); };
  using Run = decltype(run);
  if (!handler_entry(
          p, [](void* r) { (*static_cast<Run*>(r))(); }, &run))
    throw_unwinding();
}

}  // namespace varno

// VARNO_RUN$FIND.GENERAL.HANDLER: the first frame from `frame` outward whose procedure is on the
// general handler list, examining the root procedure's frame last; nullptr if there is none.
namespace varno_run {
varno::Frame* find_general_handler(varno::Frame* frame) noexcept;
}  // namespace varno_run
