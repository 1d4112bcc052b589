// Provisional raise: records the exception and ends the thread with a plain report. The handler
// search, drains and the full last-chance report replace it.
#include "runtime/exceptions/raise.h"

#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "support/platform.h"

namespace {
thread_local ExceptionState t_state{};
}  // namespace

ExceptionState& exception_state() { return t_state; }

void raise_exception(std::uint32_t identity, Cell subject, std::int32_t line) {
  ExceptionState& s = t_state;
  s.previous_kind = s.current_kind;
  s.previous_line = s.current_line;
  if (identity < 65536) {
    s.current_kind = 0;
    s.current_identity = identity;
  } else {
    s.current_kind = identity & 1;
    s.current_identity = identity & ~3u;
  }
  release_cell(s.previous_subject);
  s.previous_subject = s.current_subject;
  s.current_subject = copy_cell(subject);
  s.current_line = line;
  s.current_message = message_of(s.current_identity);
  Frame* f = Frame::top();
  s.current_name = procedure_name(f != nullptr ? f->procedure() : nullptr);
  varno_run::last_handler(s.current_message, s.current_subject, s.current_name, s.current_line,
                          s.current_kind);
  exit_thread(s.current_kind != 0 ? -1 : s.current_identity < 65536 ? s.current_identity : -4);
}
