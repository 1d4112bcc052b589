// The raise, its side entries, the handler search's outcome and the unwinder's steps.
//
// The raise works out where the exception goes before anything unwinds: a fatal kind ends the
// thread in the first-chance step, no handler on the stack ends it after the last-chance report,
// and only when a handler procedure waits does a C++ throw of Unwinding carry the exception out,
// the frames in between draining as it passes them. Each Frame that the unwinder leaves does the
// bookkeeping of its own step and begins the next frame's (unwinder::leave_frame).
//
// A raise inside a drain that a handler procedure opened by that same drain takes is a nested
// unwind: the state as the drain found it is put aside whole (suspend_for_nested) and the new
// exception starts from a copy of it that owns nothing; when the handler has run, leave_handler
// releases what the nested unwind left and puts the interrupted state back, so that the unwind the
// drain belongs to goes on with the next frame as if the drain had raised nothing.
#include "runtime/exceptions/raise.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "platform/processor.h"
#include "platform/thread.h"
#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/internal/unwinder.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise_testing.h"

namespace varno {

namespace unwinder {
constinit thread_local ExceptionState t_state{};
}  // namespace unwinder

ExceptionState& exception_state() noexcept {
  return unwinder::t_state;
}

namespace {

RecordAllocate g_allocate = std::malloc;
RecordFree g_free = std::free;

bool is_last_handler(const Procedure* p) {
  return p != nullptr && std::strcmp(p->name, k_last_handler_name) == 0;
}

// Standard codes end the thread with themselves; message slots with (identity AND 3) - 4, which is
// -4 because the flag bits are clear. Standard code 0 (the generic error, which a failed write of a
// hunk string raises) would end the process with the status of success after its report: it ends
// with -1 (255), as a fault does.
constexpr std::int32_t k_failed_exit_code = -1;
std::int32_t exit_code_of(std::uint32_t identity) {
  if (identity == 0) return k_failed_exit_code;
  return identity < 65536 ? static_cast<std::int32_t>(identity)
                          : static_cast<std::int32_t>(identity & 3) - 4;
}

[[noreturn]] void exit_step(ExceptionState& s) {
  platform::exit_thread(exit_code_of(s.identity));
}

[[noreturn]] void last_chance(ExceptionState& s) {
  if (!is_last_handler(s.raising))
    varno_run::last_handler(s.current.message, s.current.subject, s.current.name, s.current.line,
                            s.current.kind);
  exit_step(s);
}

// The first thing every raise and side entry does: the current exception becomes the previous
// one. The replaced previous subject is released, unless it is the current subject itself (a side
// entry keeps the subject of the passing exception).
void keep_previous(ExceptionState& s) {
  if (s.previous.subject != s.current.subject) release_cell(s.previous.subject);
  s.previous.subject = s.current.subject;
  s.previous.line = s.current.line;
  s.previous.kind = s.current.kind;
}

// Gives the frame that the unwinder was leaving its own return again.
void restore_patched(ExceptionState& s) {
  s.leaving = nullptr;
}

void free_record(SavedException* r) {
  g_free(r);
}

// Puts the previous exception aside: the raise came from a procedure that the clean-up entry being
// run called, and a handler may bring it back (leave_handler).
void push_saved(ExceptionState& s) {
  auto* r = static_cast<SavedException*>(g_allocate(sizeof(SavedException)));
  if (r == nullptr) raise_heap_overflow();
  *r = SavedException{s.saved_stack,      s.draining,      s.in_handler,    s.previous.message,
                      s.previous.subject, s.previous.name, s.previous.line, s.previous.kind};
  s.saved_stack = r;
  s.previous.subject = 0;
  s.in_handler = 0;
}

// The releases of what a state owns: its subjects and its saved-exception records.
void release_owned(ExceptionState& s) {
  while (SavedException* r = s.saved_stack) {
    s.saved_stack = r->link;
    release_cell(r->subject);
    free_record(r);
  }
  if (s.previous.subject != s.current.subject) release_cell(s.previous.subject);
  release_cell(s.current.subject);
  s.previous.subject = 0;
  s.current.subject = 0;
}

// The unwinds of this thread whose Unwinding object is on its way: the current one, and each
// interrupted one that was on its way when a nested unwind put it aside (one put aside while its
// handler ran, after its object was caught, is not).
int unwinds_in_flight(const ExceptionState& s) {
  int n = s.in_flight ? 1 : 0;
  for (const SuspendedUnwind* u = s.suspended; u != nullptr; u = u->state.suspended)
    n += u->state.in_flight ? 1 : 0;
  return n;
}

// The frame whose drain is running: the frame that the newest unwind in flight is leaving (nullptr
// when none is, or that unwind has passed every frame).
const Frame* draining_frame(const ExceptionState& s) {
  if (s.in_flight) return s.leaving;
  for (const SuspendedUnwind* u = s.suspended; u != nullptr; u = u->state.suspended)
    if (u->state.in_flight) return u->state.leaving;
  return nullptr;
}

// Whether a throw from here reaches the handler frame h. Outside any drain every frame can be
// reached. Inside the drain of a frame that an unwind of this thread is leaving (`draining`), only
// the frames the drain itself opened can: those newer than `draining`; a throw to any other would
// have to leave the destructor that runs the drain. Inside the drain of a C++ exception that is
// not the unwinder's, which frames its drain opened is not known, so none counts as reachable.
bool can_throw_to(const ExceptionState& s, const Frame* h, const Frame* draining) {
  const int uncaught = std::uncaught_exceptions();
  if (uncaught == 0) return true;
  if (draining == nullptr || uncaught != unwinds_in_flight(s)) return false;
  for (const Frame* g = Frame::top(); g != nullptr && g != draining; g = g->caller())
    if (g == h) return true;
  return false;
}

// A raise inside a drain that a handler opened by that drain will take (see the top of this file):
// the state and the argument library's records are put aside whole, and the raise goes on from a
// copy of the state that owns nothing (no subject, no saved record, no patched frame, nothing in
// flight). Without memory for the record, the raise becomes the heap overflow (which is fatal and
// puts nothing aside).
void suspend_for_nested(ExceptionState& s) {
  Frame* h = varno_run::find_general_handler(Frame::top());
  if (h == nullptr || !can_throw_to(s, h, draining_frame(s))) return;
  auto* u = static_cast<SuspendedUnwind*>(g_allocate(sizeof(SuspendedUnwind)));
  if (u == nullptr) raise_heap_overflow();
  u->state = s;
  u->handler = h;
  u->current = varno::ExceptionRecord{};
  u->previous = varno::ExceptionRecord{};
  unwinder::take_records(u->current, u->previous);
  s.current.subject = 0;
  s.previous.subject = 0;
  s.saved_stack = nullptr;
  s.leaving = nullptr;
  s.in_flight = false;
  s.return_patched = false;
  s.return_uncaught = 0;
  s.return_taken = false;
  s.suspended = u;
}

// The handler of a nested unwind has run: what the nested unwind still owns is released and the
// interrupted state comes back whole.
void resume_suspended(ExceptionState& s) {
  SuspendedUnwind* u = s.suspended;
  release_owned(s);
  unwinder::put_back_records(u->current, u->previous);
  s = u->state;
  g_free(u);
}

// After the first-chance step: the handler search, the checks of a raise made while the unwinder
// runs a clean-up entry, and the throw that leaves the raising frame. `draining` is the frame
// whose drain was running when the raise came (nullptr when none).
[[noreturn]] void continue_raise(ExceptionState& s, Frame* f, const Frame* draining) {
  std::uint32_t kind = s.current.kind;
  varno_run::first_handler(s.current.message, s.current.subject, s.current.name, s.current.line,
                           kind);
  s.pass_through = kind;
  // The subject is the state's own copy already (taken as the raise recorded it).
  Frame* h = varno_run::find_general_handler(f);
  if (h == nullptr) last_chance(s);
  if (s.draining != nullptr) {
    if (s.previous.kind != 0 && (s.pass_through != 0 || s.draining != s.raising)) {
      s.current.kind = exception_kind::raised_while_unwinding;
      last_chance(s);
    }
    if (s.draining != s.raising) push_saved(s);
  }
  s.draining = nullptr;
  if (!can_throw_to(s, h, draining)) {
    s.current.kind = exception_kind::raised_while_unwinding;
    last_chance(s);
  }
  unwinder::begin_leaving(f);
  throw_unwinding();
}

// The common path of the raise and its side entries, once they have recorded the exception: the
// message, the raising procedure, then where the exception goes.
[[noreturn]] void common_path(ExceptionState& s) {
  s.previous.message = s.current.message;
  s.previous.name = s.current.name;
  const Frame* draining = draining_frame(s);
  restore_patched(s);
  s.current.message = message_of(s.identity);
  if (s.identity == standard_code::protected_memory) last_chance(s);
  Frame* f = Frame::top();
  const Procedure* p = f != nullptr ? f->procedure() : nullptr;
  s.raising = p;
  if (is_last_handler(p)) exit_step(s);
  s.current.name = procedure_name(p);
  continue_raise(s, f, draining);
}

}  // namespace

namespace {

// The standard library's heap asks its new-handler before it throws std::bad_alloc. Inside a
// procedure of the runtime (a frame is open on this thread) the exhaustion is the runtime's own
// heap overflow, raised from that procedure; outside, the allocation fails as usual.
void heap_exhausted() {
  if (Frame::top() == nullptr) throw std::bad_alloc();
  raise_heap_overflow();
}

}  // namespace

void install_new_handler() {
  std::set_new_handler(heap_exhausted);
}

void raise_exception(std::uint32_t identity, Cell subject, std::int32_t line) {
  ExceptionState& s = exception_state();
  if (s.copying > 0) throw unwinder::CopyFailed{};
  // Only an ordinary exception can be taken by a handler, so only one can nest.
  const bool ordinary = identity < 65536 || (identity & k_fault_bit) == 0;
  if (ordinary && std::uncaught_exceptions() > 0) suspend_for_nested(s);
  // The state's own copy, taken before anything is replaced (the subject may be a cell of the
  // state itself).
  Cell copy = copy_cell(subject);
  keep_previous(s);
  if (identity < 65536) {
    s.current.kind = exception_kind::ordinary;
    s.flag_bit = 0;
    s.identity = identity;
  } else {
    s.current.kind = identity & k_fault_bit;
    s.flag_bit = identity & k_flag_bit;
    s.identity = identity & ~(k_fault_bit | k_flag_bit);
  }
  s.current.subject = copy;
  s.current.line = line;
  common_path(s);
}

void raise_safe_fault(std::int32_t line) {
  ExceptionState& s = exception_state();
  keep_previous(s);
  s.current.line = line;
  s.current.kind = exception_kind::left_a_safe_procedure;
  common_path(s);
}

void raise_fault(std::int32_t fault, Cell subject) {
  ExceptionState& s = exception_state();
  keep_previous(s);
  s.current.kind = static_cast<std::uint32_t>(fault);
  s.identity = static_cast<std::uint32_t>(fault + 32);
  s.current.line = 0;
  s.current.subject = subject;
  common_path(s);
}

void raise_heap_overflow() {
  ExceptionState& s = exception_state();
  if (s.copying > 0) throw unwinder::CopyFailed{};
  keep_previous(s);
  s.current.line = 0;
  s.current.subject = 0;
  s.identity = standard_code::memory_heap_overflow;
  s.current.kind = exception_kind::heap_overflow;
  common_path(s);
}

void enter_handler(std::int32_t line) {
  ExceptionState& s = exception_state();
  if (s.in_handler == 0) {
    s.in_handler = 1;
    return;
  }
  keep_previous(s);
  s.current.line = line;
  s.current.kind = exception_kind::handler_reentered;
  common_path(s);
}

void leave_handler() {
  ExceptionState& s = exception_state();
  if (SavedException* r = s.saved_stack) {
    s.current.message = r->message;
    if (s.current.subject != s.previous.subject) release_cell(s.current.subject);
    s.current.subject = r->subject;
    s.current.name = r->name;
    s.current.line = r->line;
    s.current.kind = r->kind;
    s.saved_stack = r->link;
    free_record(r);
  }
  s.draining = nullptr;
  s.in_handler = 0;
  restore_patched(s);
  if (s.suspended != nullptr && s.suspended->handler == Frame::top()) resume_suspended(s);
}

std::uint32_t pass_through() {
  return exception_state().pass_through;
}

TakenException take_exception() {
  ExceptionState& s = exception_state();
  s.pass_through = 0;
  Cell subject = std::exchange(s.current.subject, 0);
  if (s.previous.subject == subject) s.previous.subject = 0;  // now the caller's
  return {copy_cell(s.current.message), subject, copy_cell(s.current.name)};
}

void raise_on_return(Cell message) {
  ExceptionState& s = exception_state();
  restore_patched(s);
  Frame* f = Frame::top();
  const Procedure* p = f != nullptr ? f->procedure() : nullptr;
  s.current.message = message;
  std::uint32_t kind = 0;
  varno_run::first_handler(message, 0, procedure_name(p), 0, kind);
  if (f == nullptr) return;  // no procedure to return from
  // With no handler, safe or root procedure outward, the unwinder would run off the stack.
  s.return_taken = false;
  for (Frame* g = f->caller(); g != nullptr && !s.return_taken; g = g->caller()) {
    const Procedure* q = g->procedure();
    s.return_taken = g->is_root() || (q != nullptr && q->clean_up != CleanUp::drain);
  }
  s.leaving = f;
  s.return_patched = true;
  s.return_uncaught = std::uncaught_exceptions();
}

Cell passed_from_name() {
  return copy_cell(procedure_name(exception_state().previously_drained));
}

void set_thread_word(std::uint32_t value) {
  exception_state().free_word = value;
}
std::uint32_t get_thread_word() {
  return exception_state().free_word;
}
std::uint32_t take_thread_word() {
  return std::exchange(exception_state().free_word, 0);
}

void set_fpu_control(std::uint16_t control) {
  platform::set_float_control(control);
}

void set_record_allocator(RecordAllocate allocate, RecordFree release) {
  g_allocate = allocate != nullptr ? allocate : std::malloc;
  g_free = release != nullptr ? release : std::free;
}

void reset_exception_state() {
  release_thread_exception_state();
}

void release_thread_exception_state() {
  ExceptionState& s = exception_state();
  release_owned(s);
  while (SuspendedUnwind* u = s.suspended) {
    s.suspended = u->state.suspended;
    release_owned(u->state);
    unwinder::release_records(u->current, u->previous);
    g_free(u);
  }
  s = ExceptionState{};
}

namespace unwinder {

// The unwinder comes to frame g: its procedure becomes the draining one (the one before it the
// previously drained), the frame's return is redirected to the unwinder, and an exception put
// aside while this same procedure was draining is dropped.
void begin_leaving(Frame* g) {
  ExceptionState& s = exception_state();
  const Procedure* p = g->procedure();
  s.previously_drained = s.draining;
  s.draining = p;
  s.leaving = g;
  s.return_patched = false;
  if (p == nullptr) return;  // no descriptor: left without any clean-up
  SavedException* r = s.saved_stack;
  if (r != nullptr && r->draining == p) {
    // The exception put aside while this procedure was draining is dropped: the newer one has
    // reached its frame.
    s.in_handler = r->in_handler;
    s.saved_stack = r->link;
    release_cell(r->subject);
    if (s.current.subject != s.previous.subject) release_cell(s.current.subject);
    s.current.subject = 0;
    free_record(r);
  }
}

// The clean-up of frame f is done: the bit-1 flag clears, and the unwinder goes on to the caller's
// frame (or, past the root procedure's frame, to call_root, which reports the exception).
void leave_frame(Frame* f) {
  ExceptionState& s = exception_state();
  s.flag_bit = 0;
  if (f->is_root()) {
    // The root end follows in call_root, where the exception arrives.
    restore_patched(s);
    return;
  }
  s.in_handler = 0;
  if (Frame* next = f->caller()) {
    begin_leaving(next);
  } else {
    restore_patched(s);
  }
}

void return_redirected(Frame* f) {
  ExceptionState& s = exception_state();
  if (!s.return_taken) {
    restore_patched(s);
    last_chance(s);
  }
  leave_frame(f);
  throw_unwinding();
}

void root_end() {
  ExceptionState& s = exception_state();
  varno_run::last_handler(s.current.message, s.current.subject, s.current.name, s.current.line,
                          s.current.kind);
  // Normal running resumes in the root procedure's caller.
  s.draining = nullptr;
  s.in_handler = 0;
  restore_patched(s);
}

}  // namespace unwinder

}  // namespace varno
