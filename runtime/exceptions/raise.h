// Raising exceptions and the per-thread exception state.
//
// raise_exception(identity, subject, line) is the one way to report an error. It never returns.
// It records the exception, runs the first-chance step (first_chance.h; fatal for a nonzero
// kind), searches the shadow stack for a handler procedure (stopping at the root procedure's
// frame), and then either writes the last-chance report and ends the thread (no handler: the
// standard code, or -4 for a message, or -1 for standard code 0, so that a report never ends in
// the status of success; identity 42: 42, without first-chance step or search; on Linux and the
// web that ends the process, on Windows the thread: platform/thread.h), or
// unwinds to the handler: the frames in between drain, innermost first, and the handler runs in
// its own frame. The subject is borrowed; the state keeps its own copy (so it survives the
// release of the frames the unwinder leaves).
//
// Exception kinds: 0 ordinary; 1 a message slot raised with its fault bit; 2 an exception that
// tried to leave a safe procedure; 3 a handler entered a second time without a retry; 4..21 a
// fault number (hardware faults, heap overflow); 22 an exception raised while unwinding after one
// of nonzero kind. Every kind but 0 is fatal.
//
// A raise from inside a drain (a destructor, while the unwinder passes) reaches only the handler
// procedures that the drain itself opened: one of those takes it as a nested unwind, and when its
// handler has run the unwind that the drain belongs to goes on where it was, every remaining frame
// draining once. A throw cannot carry it to a handler outward of the draining frame: when it would
// have to, it is reported as kind 22 and ends the thread. No drain of this system raises an
// ordinary exception.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/messages.h"

namespace varno {

struct Procedure;
class Frame;
struct SuspendedUnwind;

// The exception kinds of the comment above, by name.
namespace exception_kind {
constexpr std::uint32_t ordinary = 0;
constexpr std::uint32_t fault_message = 1;
constexpr std::uint32_t left_a_safe_procedure = 2;
constexpr std::uint32_t handler_reentered = 3;
constexpr std::uint32_t heap_overflow = 4;  // the heap overflow's fault number
constexpr std::uint32_t raised_while_unwinding = 22;
}  // namespace exception_kind

// Saved-exception record: an exception that a newer one, raised from a procedure that a clean-up
// entry or handler called, put aside. Allocated with the standard library's allocator (through
// the record allocator below); eight fields in this order. Owns its subject.
struct SavedException {
  SavedException* link;       // next older record, or nullptr
  const Procedure* draining;  // the draining procedure when it was saved
  std::uint32_t in_handler;   // the in-handler flag when it was saved
  Cell message;               // borrowed constant
  Cell subject;               // owned
  Cell name;                  // borrowed constant
  std::int32_t line;
  std::uint32_t kind;
};

// One exception as the state holds it: the current one, and the previous one (which each raise
// and side entry keeps as it begins).
struct RecordedException {
  std::uint32_t kind;
  std::int32_t line;
  Cell subject;  // owned (the previous subject may be the current subject itself after a side
                 // entry)
  Cell message;  // borrowed constant (message slot or standard table)
  Cell name;     // borrowed constant (the raising procedure's recorded name) or empty
};

// The per-thread exception state, zero in every new thread. It is the one record of the exception
// machinery's thread state; every file reaches it through exception_state(). A procedure is named
// by its descriptor (nullptr for a support-layer function), a frame by its Frame.
struct ExceptionState {
  RecordedException current;
  std::uint32_t identity;    // the current exception's; flag bits cleared, standard codes as is
  const Procedure* raising;  // procedure whose frame raised it (nullptr: support layer)
  std::uint32_t flag_bit;    // 0 or 2: bit 1 of the identity; cleared at every unwinder step
  RecordedException previous;
  SavedException* saved_stack;  // newest saved-exception record
  std::uint32_t in_handler;     // 1 from enter_handler to leave_handler
  std::uint32_t pass_through;   // nonzero: a handler or safe procedure lets the exception pass
  std::uint32_t free_word;      // set_thread_word / get_thread_word / take_thread_word
  const Procedure* draining;    // procedure whose frame the unwinder is leaving; nullptr if none
  const Procedure* previously_drained;
  // The frame the unwinder is leaving (its clean-up entry runs, or its return is redirected by
  // raise_on_return); nullptr otherwise.
  const Frame* leaving;

  // The unwinder's own words, which only runtime/exceptions writes.
  bool in_flight;  // an Unwinding object of this unwind is on its way (thrown, not yet caught)
  // Set when raise_on_return patched the frame (its normal return starts the unwinder), with the
  // count of C++ exceptions in flight at that moment: the frame's normal return sees that count,
  // an exception passing it one more. Clear when the unwinder patched the frame it is leaving,
  // which only its throw leaves. Frames record nothing of this when they open: the patched
  // frame's exit alone reads it.
  bool return_patched;
  std::int32_t return_uncaught;
  bool return_taken;     // raise_on_return found a frame outward of its caller that takes it
  std::int32_t copying;  // first-chance copies in progress (a raise then fails the copy instead)
  // The unwind that a nested one interrupted, owned: the newest; its saved state holds the one
  // before it. A nested unwind is a raise inside a drain that a handler procedure opened by that
  // drain takes: the state as that drain found it is put aside whole, with the argument library's
  // exception records, and comes back whole when the handler has run (leave_handler).
  SuspendedUnwind* suspended;
};

// The calling thread's exception state: the one accessor of the record.
ExceptionState& exception_state() noexcept;
namespace unwinder {
// The record itself. Only the Frame's inline exit (procedure.h) names it, to read one word
// without a call; everything else goes through exception_state().
extern constinit thread_local ExceptionState t_state;
}  // namespace unwinder

// The end of a thread: releases the subjects, saved records and interrupted unwinds (with their
// records) that the calling thread's state owns and puts the state back to zero.
void release_thread_exception_state();

// raise_exception and its side entries never return.
[[noreturn]] void raise_exception(std::uint32_t identity, Cell subject, std::int32_t line);
// The exception that is passing a safe procedure becomes kind 2 at `line`.
[[noreturn]] void raise_safe_fault(std::int32_t line);
// A processor fault: fault number f (4..21), raised as standard code f + 32 with kind f, line 0,
// and `subject` (owned by the raise from here on: the faulting address as text, or 0). The fault
// filter's raise_hardware_fault (runtime/process/internal/fault_filter.h) makes the subject and
// calls it.
[[noreturn]] void raise_fault(std::int32_t fault, Cell subject);
// Entered when an allocation of the standard library's heap answers null: code 36, kind 4,
// line 0, no subject. The current frame counts as the raising procedure (allocation wrappers
// open no frame of their own).
[[noreturn]] void raise_heap_overflow();
// Installs the runtime's new-handler (std::set_new_handler), so that an exhausted operator new
// inside a procedure of the runtime (a frame is open on the thread) is the heap overflow above
// rather than a std::bad_alloc; outside any frame operator new throws as usual. The runtime's
// start calls it (start_runtime, runtime/process/process.h); a handler that the program installs
// afterwards replaces it.
void install_new_handler();

// The handler protocol (procedure.h runs it): first call of a handler: sets the in-handler flag,
// or, when it is already set, raises the passing exception again as kind 3 at `line`.
void enter_handler(std::int32_t line);
// Last call of a handler: brings back a saved exception if one is left, ends the unwinding. When
// the handler took a nested unwind, the unwind it interrupted goes on: the state comes back as the
// drain that opened the handler found it.
void leave_handler();
// The pass-through flag: nonzero lets the exception pass a handler or safe procedure.
std::uint32_t pass_through();

// Hands out the current exception and clears the pass-through flag. The caller owns all three
// cells: copies of the message and the procedure name, and the current subject itself (the
// state's subject becomes the empty string).
struct TakenException {
  Cell message;
  Cell subject;
  Cell name;
};
TakenException take_exception();
// Records an exception with `message` (borrowed; must outlive the exception: a constant) now,
// without unwinding, through the first-chance step; when the calling procedure returns, the
// unwinder goes on with the frame of its caller (no handler search). If no frame outward of the
// calling procedure would take it (handler, safe or root procedure), that return writes the
// last-chance report and ends the thread instead.
void raise_on_return(Cell message);
// A copy (owned by the caller) of the recorded name of the previously drained procedure; the
// empty string when there is none or it has no descriptor.
Cell passed_from_name();

void set_thread_word(std::uint32_t value);
std::uint32_t get_thread_word();
std::uint32_t take_thread_word();  // reads and clears
// Loads the x87 control word.
void set_fpu_control(std::uint16_t control);

}  // namespace varno
