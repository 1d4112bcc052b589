// The fault filter and the guard of the process entry.
//
// Processor faults of the guarded code (elaboration and the root procedure) reach fault_filter
// through the platform's guard (platform/guard.h), as an exception record (with the exception code
// the filter classifies) and a context record (the faulting thread's registers). The filter
// prints its dump, picks the fault number and, for a fault, asks the platform to resume the thread
// in raise_hardware_fault with the fault number and the accessed address, the faulting procedure
// counting as the raiser. A stack overflow resumes on the emergency stack the guard keeps in
// reserve.
//
// A C++ exception that escapes the guarded code is the exception code 0xE06D7363: fault_filter
// prints its lines and answers EXCEPTION_EXECUTE_HANDLER, so the guard's handler runs.
#pragma once

#include <cstdint>

#include "platform/guard.h"

namespace varno {

// Prints the dump (all but access violations) and the classification line with printf, flushes
// standard output once, and either redirects the context into raise_hardware_fault with resume_in
// (answer k_exception_continue_execution; on the guard's emergency stack for a stack overflow) or
// answers k_exception_execute_handler. On x86-64 the redirect pushes the faulting rip as a return
// address below the red zone of the faulting stack: context->rsp must point into writable stack
// memory.
int fault_filter(const platform::ExceptionPointers* pointers);

// Runs body(context) under the guard with fault_filter as its filter (run_guarded): a processor
// fault of the body is resumed in raise_hardware_fault (which ends the thread); a C++ exception
// escaping the body is abandoned through fault_filter and the guard's handler. An exception
// thrown by a test's exit-thread hook passes through untouched.
platform::GuardOutcome guarded(void (*body)(void*), void* context);

// Entered by redirection from the fault filter: clears the processor's fault state (the x87
// exception flags and the direction flag), then raises fault number f (4..21) as standard code
// f + 32 with kind f, line 0, and the faulting address as the subject (in hexadecimal, "H#"; the
// empty string for address 0).
[[noreturn]] void raise_hardware_fault(std::int32_t fault, std::uint64_t address);

}  // namespace varno
