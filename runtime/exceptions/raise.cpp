// The raise, its side entries, the handler search's outcome and the unwinder's steps.
//
// The raise works out where the exception goes before anything unwinds: a fatal kind ends the
// thread in the first-chance step, no handler on the stack ends it after the last-chance report,
// and only when a handler procedure waits does a C++ throw of Unwinding carry the exception out,
// the frames in between draining as it passes them. Each Frame that the unwinder leaves does the
// bookkeeping of its own step and begins the next frame's (unwinder::leave_frame).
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

namespace unwinder {
constinit thread_local ExceptionState t_state{};
constinit thread_local bool t_in_flight = false;
constinit thread_local bool t_return_patched = false;
constinit thread_local int t_return_uncaught = 0;
constinit thread_local int t_copying = 0;
}  // namespace unwinder

using unwinder::t_state;

namespace {

// raise_on_return found a frame outward of its caller that will take the exception.
constinit thread_local bool t_return_taken = false;

RecordAllocate g_allocate = std::malloc;
RecordFree g_free = std::free;

bool is_last_handler(const Procedure* p) {
  return p != nullptr && std::strcmp(p->name, k_last_handler_name) == 0;
}

// Standard codes end the thread with themselves; message slots with (identity AND 3) - 4, which is
// -4 because the flag bits are clear.
std::int32_t exit_code_of(std::uint32_t identity) {
  return identity < 65536 ? static_cast<std::int32_t>(identity)
                          : static_cast<std::int32_t>(identity & 3) - 4;
}

[[noreturn]] void exit_step(ExceptionState& s) {
  platform::exit_thread(exit_code_of(s.current_identity));
}

[[noreturn]] void last_chance(ExceptionState& s) {
  if (!is_last_handler(s.raising))
    varno_run::last_handler(s.current_message, s.current_subject, s.current_name, s.current_line,
                            s.current_kind);
  exit_step(s);
}

// Step 1 of every raise and side entry. The replaced previous subject is released, unless it is
// the current subject itself (a side entry keeps the subject of the passing exception).
void keep_previous(ExceptionState& s) {
  if (s.previous_subject != s.current_subject) release_cell(s.previous_subject);
  s.previous_subject = s.current_subject;
  s.previous_line = s.current_line;
  s.previous_kind = s.current_kind;
}

void restore_patched(ExceptionState& s) {
  s.patched_slot = nullptr;
  s.patched_value = nullptr;
}

void free_record(SavedException* r) {
  g_free(r);
}

// Puts the previous exception aside (step 5.2 of the continuation).
void push_saved(ExceptionState& s) {
  auto* r = static_cast<SavedException*>(g_allocate(sizeof(SavedException)));
  if (r == nullptr) raise_heap_overflow();
  *r = SavedException{s.saved_stack,      s.draining,      s.in_handler,    s.previous_message,
                      s.previous_subject, s.previous_name, s.previous_line, s.previous_kind};
  s.saved_stack = r;
  s.previous_subject = 0;
  s.in_handler = 0;
}

// The unwinder never gets here with a frame a throw could not reach; a raise from a drain (a
// destructor while another exception passes) would need one. Outside any drain every frame can be
// reached. Inside the drain of the frame the unwinder is leaving (`leaving`), only the frames the
// drain itself opened can: those newer than `leaving`. Inside the drain of a C++ exception that is
// not the unwinder's, which frames its drain opened is not known, so none counts as reachable.
bool can_throw_to(const Frame* h, const Frame* leaving) {
  if (std::uncaught_exceptions() == 0) return true;
  if (!unwinder::t_in_flight || leaving == nullptr) return false;
  for (const Frame* g = Frame::top(); g != nullptr && g != leaving; g = g->caller())
    if (g == h) return true;
  return false;
}

// Steps 1 to 6 of the continuation, then the throw that leaves the raising frame. `leaving` is
// the frame the unwinder was leaving when the raise came (nullptr when none).
[[noreturn]] void continue_raise(ExceptionState& s, Frame* f, const Frame* leaving) {
  std::uint32_t kind = s.current_kind;
  varno_run::first_handler(s.current_message, s.current_subject, s.current_name, s.current_line,
                           kind);
  s.pass_through = kind;
  // The subject is the state's own copy already (taken as the raise recorded it).
  Frame* h = varno_run::find_general_handler(f);
  s.handler_found = h;
  if (h == nullptr) last_chance(s);
  if (s.draining != nullptr) {
    if (s.previous_kind != 0 && (s.pass_through != 0 || s.draining != s.raising)) {
      s.current_kind = exception_kind::raised_while_unwinding;
      last_chance(s);
    }
    if (s.draining != s.raising) push_saved(s);
  }
  s.draining = nullptr;
  if (!can_throw_to(h, leaving)) {
    s.current_kind = exception_kind::raised_while_unwinding;
    last_chance(s);
  }
  unwinder::begin_leaving(f);
  throw_unwinding();
}

// Step 5 onward: the common path of the raise and its side entries.
[[noreturn]] void common_path(ExceptionState& s) {
  s.previous_message = s.current_message;
  s.previous_name = s.current_name;
  const Frame* leaving = s.patched_slot;
  restore_patched(s);
  s.current_message = message_of(s.current_identity);
  if (s.current_identity == standard_code::protected_memory) last_chance(s);
  Frame* f = Frame::top();
  const Procedure* p = f != nullptr ? f->procedure() : nullptr;
  s.raising = p;
  if (is_last_handler(p)) exit_step(s);
  s.current_name = procedure_name(p);
  continue_raise(s, f, leaving);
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

ExceptionState& exception_state() {
  return t_state;
}

void raise_exception(std::uint32_t identity, Cell subject, std::int32_t line) {
  if (unwinder::t_copying > 0) throw unwinder::CopyFailed{};
  ExceptionState& s = t_state;
  // The state's own copy, taken before anything is replaced (the subject may be a cell of the
  // state itself).
  Cell copy = copy_cell(subject);
  keep_previous(s);
  s.raise_point = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  s.raise_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (identity < 65536) {
    s.current_kind = exception_kind::ordinary;
    s.flag_bit = 0;
    s.current_identity = identity;
  } else {
    s.current_kind = identity & k_fault_bit;
    s.flag_bit = identity & k_flag_bit;
    s.current_identity = identity & ~(k_fault_bit | k_flag_bit);
  }
  s.current_subject = copy;
  s.current_line = line;
  common_path(s);
}

void raise_safe_fault(std::int32_t line) {
  ExceptionState& s = t_state;
  keep_previous(s);
  s.current_line = line;
  s.current_kind = exception_kind::left_a_safe_procedure;
  common_path(s);
}

void raise_fault(std::int32_t fault, Cell subject) {
  ExceptionState& s = t_state;
  keep_previous(s);
  s.current_kind = static_cast<std::uint32_t>(fault);
  s.current_identity = static_cast<std::uint32_t>(fault + 32);
  s.current_line = 0;
  s.current_subject = subject;
  common_path(s);
}

void raise_heap_overflow() {
  if (unwinder::t_copying > 0) throw unwinder::CopyFailed{};
  ExceptionState& s = t_state;
  keep_previous(s);
  s.current_line = 0;
  s.current_subject = 0;
  s.current_identity = standard_code::memory_heap_overflow;
  s.current_kind = exception_kind::heap_overflow;
  common_path(s);
}

void enter_handler(std::int32_t line) {
  ExceptionState& s = t_state;
  if (s.in_handler == 0) {
    s.in_handler = 1;
    return;
  }
  keep_previous(s);
  s.current_line = line;
  s.current_kind = exception_kind::handler_reentered;
  common_path(s);
}

void leave_handler() {
  ExceptionState& s = t_state;
  if (SavedException* r = s.saved_stack) {
    s.current_message = r->message;
    if (s.current_subject != s.previous_subject) release_cell(s.current_subject);
    s.current_subject = r->subject;
    s.current_name = r->name;
    s.current_line = r->line;
    s.current_kind = r->kind;
    s.saved_stack = r->link;
    free_record(r);
  }
  s.draining = nullptr;
  s.in_handler = 0;
  restore_patched(s);
}

std::uint32_t pass_through() {
  return t_state.pass_through;
}

TakenException take_exception() {
  ExceptionState& s = t_state;
  s.pass_through = 0;
  Cell subject = std::exchange(s.current_subject, 0);
  if (s.previous_subject == subject) s.previous_subject = 0;  // now the caller's
  return {copy_cell(s.current_message), subject, copy_cell(s.current_name)};
}

void raise_on_return(Cell message) {
  ExceptionState& s = t_state;
  restore_patched(s);
  Frame* f = Frame::top();
  const Procedure* p = f != nullptr ? f->procedure() : nullptr;
  s.argument_size = p == nullptr ? 0 : f->is_root() ? -1 : 4 * p->slots;
  s.current_message = message;
  std::uint32_t kind = 0;
  varno_run::first_handler(message, 0, procedure_name(p), 0, kind);
  if (f == nullptr) return;  // no procedure to return from
  // With no handler, safe or root procedure outward, the unwinder would run off the stack.
  t_return_taken = false;
  for (Frame* g = f->caller(); g != nullptr && !t_return_taken; g = g->caller()) {
    const Procedure* q = g->procedure();
    t_return_taken = g->is_root() || (q != nullptr && q->clean_up != CleanUp::drain);
  }
  s.patched_slot = f;
  s.patched_value = f->caller();
  unwinder::t_return_patched = true;
  unwinder::t_return_uncaught = std::uncaught_exceptions();
}

Cell passed_from_name() {
  return copy_cell(procedure_name(t_state.previously_drained));
}

void set_thread_word(std::uint32_t value) {
  t_state.free_word = value;
}
std::uint32_t get_thread_word() {
  return t_state.free_word;
}
std::uint32_t take_thread_word() {
  return std::exchange(t_state.free_word, 0);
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
  ExceptionState& s = t_state;
  while (SavedException* r = s.saved_stack) {
    s.saved_stack = r->link;
    release_cell(r->subject);
    free_record(r);
  }
  if (s.previous_subject != s.current_subject) release_cell(s.previous_subject);
  release_cell(s.current_subject);
  s = ExceptionState{};
  unwinder::t_in_flight = false;
  unwinder::t_return_patched = false;
  unwinder::t_return_uncaught = 0;
  t_return_taken = false;
}

namespace unwinder {

// Steps 7 to 9.
void begin_leaving(Frame* g) {
  ExceptionState& s = t_state;
  const Procedure* p = g->procedure();
  s.previously_drained = s.draining;
  s.draining = p;
  s.argument_size = p == nullptr ? 0 : g->is_root() ? -1 : 4 * p->slots;
  s.patched_slot = g;
  s.patched_value = g->caller();
  t_return_patched = false;
  if (p == nullptr) return;  // no descriptor: left without any clean-up
  SavedException* r = s.saved_stack;
  if (r != nullptr && r->draining == p) {
    // The exception put aside while this procedure was draining is dropped: the newer one has
    // reached its frame.
    s.in_handler = r->in_handler;
    s.saved_stack = r->link;
    release_cell(r->subject);
    if (s.current_subject != s.previous_subject) release_cell(s.current_subject);
    s.current_subject = 0;
    free_record(r);
  }
}

// Steps 11 to 13, and 7 for the caller's frame.
void leave_frame(Frame* f) {
  ExceptionState& s = t_state;
  s.flag_bit = 0;
  if (f->is_root()) {
    // Step 16 follows in call_root, where the exception arrives.
    s.argument_size = -1;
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
  ExceptionState& s = t_state;
  if (!t_return_taken) {
    restore_patched(s);
    last_chance(s);
  }
  leave_frame(f);
  throw_unwinding();
}

void root_end() {
  ExceptionState& s = t_state;
  varno_run::last_handler(s.current_message, s.current_subject, s.current_name, s.current_line,
                          s.current_kind);
  // Normal running resumes in the root procedure's caller.
  s.draining = nullptr;
  s.in_handler = 0;
  restore_patched(s);
}

}  // namespace unwinder
