// Inside the exception machinery: the thread's state words and the unwinder's steps that the
// frames (procedure.cpp), the raise (raise.cpp) and the root call (root.cpp) share. Nothing
// outside runtime/exceptions includes this.
#pragma once

#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"

namespace unwinder {

extern constinit thread_local ExceptionState t_state;
// An Unwinding object is on its way (thrown and not yet caught).
extern constinit thread_local bool t_in_flight;
// Set when raise_on_return patched the frame (its normal return starts the unwinder), with the
// count of C++ exceptions in flight at that moment: the frame's normal return sees that count, an
// exception passing it one more. Clear when the unwinder patched the frame it is leaving, which
// only its throw leaves. Frames record nothing of this when they open: the patched frame's exit
// alone reads it.
extern constinit thread_local bool t_return_patched;
extern constinit thread_local int t_return_uncaught;

// Starts leaving frame g (its procedure becomes the draining procedure; a saved exception put
// aside while this same procedure was draining is dropped).
void begin_leaving(Frame* g);
// The unwinder leaves frame f (an exception passes it): ends its step and begins the caller's.
void leave_frame(Frame* f);
// A frame whose return raise_on_return redirected returns normally: the unwinder starts.
[[noreturn]] void return_redirected(Frame* f);
// The unwinder passed the root procedure's frame: the report, then call_root returns.
void root_end();

// While the first-chance step copies into the records, or VARNO$FIRST.FAULT forms the method
// name, a raise (the hunk store's fault when it has no memory for the copy) does not replace the
// exception in hand: it throws CopyFailed back to the step, which goes on without the copy.
extern constinit thread_local int t_copying;
struct CopyFailed {};

}  // namespace unwinder
