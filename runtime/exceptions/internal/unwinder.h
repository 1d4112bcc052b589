// Inside the exception machinery: the unwinder's steps that the frames (procedure.cpp), the raise
// (raise.cpp), the first-chance step (first_chance.cpp) and the root call (root.cpp) share. The
// thread's state they work on is one record, ExceptionState (raise.h), reached through
// exception_state(). Nothing outside runtime/exceptions includes this.
#pragma once

#include "runtime/exceptions/first_chance.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace varno {

// An unwind that a nested one interrupted (ExceptionState::suspended): the whole state as the
// drain found it, the argument library's two records of that moment, and the handler frame that
// the nested unwind goes to. Owns the cells and saved records of its state and records; allocated
// with the record allocator (raise_testing.h).
struct SuspendedUnwind {
  ExceptionState state;
  varno::ExceptionRecord current;
  varno::ExceptionRecord previous;
  const Frame* handler;
};

namespace unwinder {

// Starts leaving frame g (its procedure becomes the draining procedure; a saved exception put
// aside while this same procedure was draining is dropped).
void begin_leaving(Frame* g);
// The unwinder leaves frame f (an exception passes it): ends its step and begins the caller's.
void leave_frame(Frame* f);
// A frame whose return raise_on_return redirected returns normally: the unwinder starts.
[[noreturn]] void return_redirected(Frame* f);
// The unwinder passed the root procedure's frame: the report, then call_root returns.
void root_end();

// The argument library's records of the calling thread (first_chance.cpp). take_records moves
// them into `current` and `previous` (which must be empty) and leaves the thread's empty;
// put_back_records releases the cells of the thread's records and moves the two back in;
// release_records releases what two records set aside hold.
void take_records(varno::ExceptionRecord& current, varno::ExceptionRecord& previous) noexcept;
void put_back_records(varno::ExceptionRecord& current, varno::ExceptionRecord& previous);
void release_records(varno::ExceptionRecord& current, varno::ExceptionRecord& previous);

// While the first-chance step copies into the records, or VARNO$FIRST.FAULT forms the method
// name, a raise (the hunk store's fault when it has no memory for the copy) does not replace the
// exception in hand: it throws CopyFailed back to the step, which goes on without the copy
// (ExceptionState::copying counts the copies in progress).
struct CopyFailed {};

}  // namespace unwinder

}  // namespace varno
