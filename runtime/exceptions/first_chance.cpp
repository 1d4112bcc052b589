#include "runtime/exceptions/first_chance.h"

#include "runtime/cells/strings.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "support/platform.h"

namespace {

varno::ExceptionRecord g_current{};
varno::ExceptionRecord g_previous{};

constexpr std::uint8_t k_kind_bits = 0x1F;

// Assignment with copy: the new value is stored before the old one is released.
void assign(Cell& field, Cell value) {
  Cell copy = copy_cell(value);
  Cell old = field;
  field = copy;
  if (old != copy) release_cell(old);
}

void adopt(Cell& field, Cell owned) {
  Cell old = field;
  field = owned;
  if (old != owned) release_cell(old);
}

void set_kind(std::uint8_t& field, std::uint32_t kind) {
  field = static_cast<std::uint8_t>((field & ~k_kind_bits) | (kind & k_kind_bits));
}

void empty(varno::ExceptionRecord& r) {
  release_cell(r.message);
  release_cell(r.subject_form);
  release_cell(r.spare);
  release_cell(r.name);
  r = varno::ExceptionRecord{};
}

}  // namespace

namespace varno {

ExceptionRecord& current_exception() {
  return g_current;
}
ExceptionRecord& previous_exception() {
  return g_previous;
}

void first_fault(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t kind) {
  static const Procedure k_proc{"VARNO$FIRST.FAULT", 5};
  Frame frame(k_proc);
  {
    OwnedCell method = OwnedCell::adopt(form_method_name(name));
    varno_run::last_handler(message, subject, method, line, kind);
  }
  exit_thread(-1);
}

void assertion(std::uint8_t) {}

void reset_exception_records() {
  empty(g_current);
  empty(g_previous);
}

}  // namespace varno

namespace varno_run {

void first_handler(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t& kind) {
  static const Procedure k_proc{"VARNO_RUN$FIRST_HANDLER", 5};
  Frame frame(k_proc);
  varno::ExceptionRecord& current = g_current;
  varno::ExceptionRecord& previous = g_previous;
  assign(current.message, message);
  adopt(current.subject_form, varno::form_method_name(subject));
  assign(current.name, name);
  current.line = line;
  adopt(current.spare, 0);
  if (kind != 0) {
    set_kind(previous.kind, current.kind);
    previous.line = line;
    set_kind(current.kind, kind);
    varno::first_fault(message, subject, name, line, kind);
  }
  assign(previous.message, current.message);
  assign(previous.subject_form, current.subject_form);
  assign(previous.spare, current.spare);
  assign(previous.name, current.name);
  previous.line = current.line;
  previous.kind = current.kind;
  set_kind(current.kind, 0);
}

}  // namespace varno_run
