#include "runtime/exceptions/procedure.h"

#include <exception>

#include "runtime/exceptions/raise.h"

namespace {
thread_local Frame* t_top = nullptr;
}

Cell procedure_name(const Procedure* p) { return p == nullptr ? 0 : constant_cell(p->name); }

Frame::Frame(const Procedure& p) noexcept
    : procedure_(&p), caller_(t_top), uncaught_(std::uncaught_exceptions()) {
  t_top = this;
}

Frame::Frame(std::nullptr_t) noexcept
    : procedure_(nullptr), caller_(t_top), uncaught_(std::uncaught_exceptions()) {
  t_top = this;
}

Frame::~Frame() { t_top = caller_; }

Frame* Frame::top() noexcept { return t_top; }

// Provisional: the full protocol (pass-through, second entry, saved records) comes with the
// unwinder.
void safe_clean_up(const Procedure& p) {
  ExceptionState& s = exception_state();
  raise_exception(s.current_identity | (s.current_kind & 1), s.current_subject, p.line);
}

void handler_entry(const Procedure&, void (*body)(void*), void* context) { body(context); }
