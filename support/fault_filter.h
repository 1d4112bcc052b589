// The fault filter and the guard of the process entry.
//
// Processor faults of the guarded code (elaboration and the root procedure) reach fault_filter
// first. On Linux the guard installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP on
// an alternate signal stack; each handler describes the fault as an exception record (with the
// exception code the filter classifies) and a context record (the faulting thread's registers),
// and calls fault_filter. The filter prints its dump, picks the fault number and, for a fault,
// edits the context so that the thread resumes in raise_hardware_fault with the fault number and
// the accessed address, the faulting procedure counting as the raiser. A stack overflow resumes
// on an emergency stack the guard keeps in reserve.
//
// A C++ exception that escapes the guarded code is the exception code 0xE06D7363: fault_filter
// prints its lines and answers EXCEPTION_EXECUTE_HANDLER, so the guard's handler runs.
//
// What the guard's signal handlers leave alone: a signal that was sent (kill, raise) rather than
// raised by the processor, a fault on a thread without a guard, and a fault inside fault_filter
// itself all meet the disposition the signal had before the guard (by default the process ends
// with the signal). A fault while the report of an earlier fault is written (the raise that the
// filter resumed has not ended the thread yet) ends the thread at once with -1: that report could
// only fail again.
//
// The resumed raise runs on a stack that C++ cannot unwind past the faulting frame: in tests, an
// exit hook that sees the end of a faulting thread must end the process or jump (longjmp), not
// throw.
//
// Exception codes from signals:
//   SIGSEGV      access violation 0xC0000005 (information: 0 read / 1 write, the address; an
//                unknown address, as for a general protection fault, is all ones), or stack
//                overflow 0xC00000FD when the address lies in the stack's guard area
//   SIGBUS       in-page error 0xC0000006 (misaligned access 0x80000002)
//   SIGFPE       integer divide 0xC0000094, integer overflow 0xC0000095, float divide
//                0xC000008E, overflow 0xC0000091, underflow 0xC0000093, inexact 0xC000008F,
//                invalid 0xC0000090, subscript 0xC000008C
//   SIGILL       illegal instruction 0xC000001D
//   SIGTRAP      breakpoint 0x80000003
#pragma once

#include <cstdint>

constexpr std::uint32_t k_status_access_violation = 0xC0000005u;
constexpr std::uint32_t k_status_in_page_error = 0xC0000006u;
constexpr std::uint32_t k_status_datatype_misalignment = 0x80000002u;
constexpr std::uint32_t k_status_breakpoint = 0x80000003u;
constexpr std::uint32_t k_status_illegal_instruction = 0xC000001Du;
constexpr std::uint32_t k_status_noncontinuable_exception = 0xC0000025u;
constexpr std::uint32_t k_status_array_bounds_exceeded = 0xC000008Cu;
constexpr std::uint32_t k_status_float_divide_by_zero = 0xC000008Eu;
constexpr std::uint32_t k_status_float_inexact_result = 0xC000008Fu;
constexpr std::uint32_t k_status_float_invalid_operation = 0xC0000090u;
constexpr std::uint32_t k_status_float_overflow = 0xC0000091u;
constexpr std::uint32_t k_status_float_underflow = 0xC0000093u;
constexpr std::uint32_t k_status_integer_divide_by_zero = 0xC0000094u;
constexpr std::uint32_t k_status_integer_overflow = 0xC0000095u;
constexpr std::uint32_t k_status_stack_overflow = 0xC00000FDu;
constexpr std::uint32_t k_cpp_exception = 0xE06D7363u;

// The filter's two answers.
constexpr int k_exception_continue_execution = -1;
constexpr int k_exception_execute_handler = 1;

constexpr int k_exception_maximum_parameters = 15;

// What happened: the exception code, its flags, the address of the faulting instruction and up
// to 15 words of information (for an access violation: 0 read / 1 write, then the address).
struct ExceptionRecord {
  std::uint32_t code = 0;
  std::uint32_t flags = 0;
  std::uintptr_t address = 0;
  std::uint32_t parameter_count = 0;
  std::uintptr_t information[k_exception_maximum_parameters] = {};
};

// The faulting thread's registers, under the names of the x86-64 registers that the dump shows
// (the low 32 bits of each). On another processor each field holds the register that its context
// file names in its place (support/context_aarch64.cpp); rip is always the faulting instruction
// and rsp the stack pointer. machine holds what a processor's resume needs besides (aarch64: the
// link register; unused on x86-64). The filter changes rdi, rsi, rip, rsp, the direction flag in
// eflags and machine to resume the thread elsewhere.
struct ContextRecord {
  std::uint64_t rdi = 0, rsi = 0, rax = 0, rbx = 0, rcx = 0, rdx = 0;
  std::uint64_t rbp = 0, rip = 0, rsp = 0;
  std::uint64_t eflags = 0;
  std::uint64_t machine[2] = {};
};

struct ExceptionPointers {
  ExceptionRecord* record;
  ContextRecord* context;
};

// Prints the dump (all but access violations) and the classification line with printf, flushes
// standard output once, and either redirects the context into raise_hardware_fault (answer
// k_exception_continue_execution) or answers k_exception_execute_handler. The redirect makes the
// faulting rip the return address of the call, below the red zone of the faulting stack (or on the
// guard's emergency stack for a stack overflow): on x86-64 it is pushed there, so context->rsp
// must point into writable stack memory; on aarch64 it goes into the link register.
int fault_filter(const ExceptionPointers* pointers);

// The answer of the guard.
struct GuardOutcome {
  bool handler_ran = false;  // fault_filter answered EXCEPTION_EXECUTE_HANDLER
  std::uint32_t code = 0;    // the kept exception code when it did
};

// Runs body(context) under the guard: the signal handlers, the alternate signal stack and the
// emergency stack exist while it runs and the previous ones come back afterwards. A processor
// fault of the body is resumed in raise_hardware_fault (which ends the thread); a C++ exception
// escaping the body is abandoned through fault_filter and the guard's handler. An exception
// thrown by a test's exit-thread hook passes through untouched.
GuardOutcome guarded(void (*body)(void*), void* context);
