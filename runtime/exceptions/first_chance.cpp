#include "runtime/exceptions/first_chance.h"

#include <utility>

#include "platform/thread.h"
#include "runtime/cells/strings.h"
#include "runtime/exceptions/internal/unwinder.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace varno {

namespace {

// Each thread has its own pair of records (a process-wide pair would have two threads' raises
// release the same cells). Their cells go back to the store when the thread ends: the first
// raise of a thread asks the platform to empty the records and the thread's exception state at
// its end (run_at_thread_end, which needs no memory of the standard library's heap).
constinit thread_local varno::ExceptionRecord t_current{};
constinit thread_local varno::ExceptionRecord t_previous{};

constexpr std::uint8_t k_kind_bits = 0x1F;

// Marks a copy that may find the hunk store without memory (see unwinder::CopyFailed).
class Copying {
 public:
  Copying() { ++exception_state().copying; }
  ~Copying() { --exception_state().copying; }
  Copying(const Copying&) = delete;
  Copying& operator=(const Copying&) = delete;
};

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

void end_of_thread() {
  empty(t_current);
  empty(t_previous);
  release_thread_exception_state();
}

}  // namespace

namespace unwinder {

void take_records(varno::ExceptionRecord& current, varno::ExceptionRecord& previous) noexcept {
  current = std::exchange(t_current, varno::ExceptionRecord{});
  previous = std::exchange(t_previous, varno::ExceptionRecord{});
}

void put_back_records(varno::ExceptionRecord& current, varno::ExceptionRecord& previous) {
  empty(t_current);
  empty(t_previous);
  t_current = std::exchange(current, varno::ExceptionRecord{});
  t_previous = std::exchange(previous, varno::ExceptionRecord{});
}

void release_records(varno::ExceptionRecord& current, varno::ExceptionRecord& previous) {
  empty(current);
  empty(previous);
}

}  // namespace unwinder

}  // namespace varno

namespace varno {

ExceptionRecord& current_exception() {
  return t_current;
}
ExceptionRecord& previous_exception() {
  return t_previous;
}

void first_fault(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t kind) {
  static const Procedure k_proc{"VARNO$FIRST.FAULT", 5};
  Frame frame(k_proc);
  {
    // A recorded name's method-name form is a constant made on the name's first fatal report;
    // only a name too long for that is formed in the hunk store.
    Cell constant = method_name_constant(name);
    OwnedCell method;
    if (constant == 0) {
      try {
        Copying copying;
        method.reset(form_method_name(name));
      } catch (const unwinder::CopyFailed&) {
        // No memory for the method name: the report shows the name as recorded.
      }
    }
    Cell shown = constant != 0 ? constant : method.get() != 0 ? method.get() : name;
    varno_run::last_handler(message, subject, shown, line, kind);
  }
  platform::exit_thread(-1);
}

void assertion(std::uint8_t) {}

void reset_exception_records() {
  empty(t_current);
  empty(t_previous);
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

void first_handler(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t& kind) {
  static const Procedure k_proc{"VARNO_RUN$FIRST_HANDLER", 5};
  Frame frame(k_proc);
  varno::ExceptionRecord& current = t_current;
  varno::ExceptionRecord& previous = t_previous;
  platform::run_at_thread_end(end_of_thread);
  // With no memory for the copies, the exception in hand is kept: a fatal one is still reported,
  // an ordinary one becomes the heap overflow (it cannot reach a handler without its record).
  bool copied = true;
  try {
    Copying copying;
    assign(current.message, message);
    adopt(current.subject_form, varno::form_method_name(subject));
    assign(current.name, name);
    current.line = line;
    adopt(current.spare, 0);
  } catch (const unwinder::CopyFailed&) {
    copied = false;
  }
  if (kind != 0) {
    set_kind(previous.kind, current.kind);
    previous.line = line;
    set_kind(current.kind, kind);
    varno::first_fault(message, subject, name, line, kind);
  }
  try {
    Copying copying;
    if (copied) {
      assign(previous.message, current.message);
      assign(previous.subject_form, current.subject_form);
      assign(previous.spare, current.spare);
      assign(previous.name, current.name);
    }
  } catch (const unwinder::CopyFailed&) {
    copied = false;
  }
  if (!copied) raise_heap_overflow();
  previous.line = current.line;
  previous.kind = current.kind;
  set_kind(current.kind, 0);
}

}  // namespace varno_run
