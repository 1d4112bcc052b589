// The processor-fault guard: runs a body so that each processor fault it makes reaches a filter
// as a portable exception record and context record, and lets the filter resume the faulting
// thread elsewhere.
//
// The records and the exception codes are those of the Windows structured exceptions, since the
// runtime's filter classifies faults by those very codes. On POSIX the guard installs handlers for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP on an alternate signal stack and describes each
// fault with these codes:
//   SIGSEGV      access violation 0xC0000005 (information: 0 read / 1 write / 8 execute, the
//                address; an unknown address, as for a general protection fault, is all ones), or
//                stack overflow 0xC00000FD when the address lies in the stack's guard area
//   SIGBUS       in-page error 0xC0000006 (misaligned access 0x80000002)
//   SIGFPE       integer divide 0xC0000094, integer overflow 0xC0000095, float divide
//                0xC000008E, overflow 0xC0000091, underflow 0xC0000093, inexact 0xC000008F,
//                invalid 0xC0000090, subscript 0xC000008C
//   SIGILL       illegal instruction 0xC000001D
//   SIGTRAP      breakpoint 0x80000003
//
// What the guard leaves alone: a signal that was sent (kill, raise) rather than raised by the
// processor, a fault on a thread without a guard, and a fault inside the filter itself all meet
// the disposition the signal had before the guard (by default the process ends with the signal).
// A fault after the filter resumed the thread elsewhere and before the thread ended (the report
// of the earlier fault could only fail again) ends the thread at once with -1.
//
// The resumed routine runs on a stack that C++ cannot unwind past the faulting frame: in tests, an
// exit hook that sees the end of a faulting thread must end the process or jump (longjmp), not
// throw.
#pragma once

#include <cstdint>

namespace varno::platform {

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
// A C++ exception that escaped the body.
constexpr std::uint32_t k_cpp_exception = 0xE06D7363u;
// The magic number in the first information word of k_cpp_exception.
constexpr std::uint32_t k_cpp_exception_magic = 0x19930520u;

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

// The faulting thread's registers, under the names of the x86-64 registers that a dump shows
// (Edi, Esi, Eax, Ebx, Ecx, Edx, Ebp, Eip, Esp: the low 32 bits of each). Another processor's
// context file fills each with the register it names in its place; rip is always the faulting
// instruction and rsp the stack pointer. `machine` holds what a processor's resume needs besides
// (unused on x86-64). Only resume_in changes a context record.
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

// A filter: reads the records and answers k_exception_continue_execution (after resume_in) or
// k_exception_execute_handler.
using FaultFilter = int (*)(const ExceptionPointers* pointers);

// The answer of the guard.
struct GuardOutcome {
  bool handler_ran = false;  // the filter answered k_exception_execute_handler
  std::uint32_t code = 0;    // the kept exception code when it did
};

// Runs body(context) under the guard: the fault handlers, the alternate signal stack and the
// emergency stack exist while it runs and the previous ones come back afterwards. Each processor
// fault of the body goes to `filter`; when it answers k_exception_continue_execution the thread
// resumes as resume_in asked (the routine must end the thread); when it answers
// k_exception_execute_handler the body is abandoned and the outcome keeps the code. A C++
// exception escaping the body is described as k_cpp_exception (with the registers of the point
// where the guard caught it) and given to the filter, and the body is abandoned. An exception
// thrown by a test's exit-thread hook passes through untouched.
GuardOutcome run_guarded(void (*body)(void*), void* context, FaultFilter filter);

// Where a resumed thread runs: below the red zone of its own stack, or on the emergency stack the
// guard keeps in reserve (asked for a stack overflow; also taken when the faulting stack pointer
// lies outside the thread's stack or too near its end).
enum class ResumeStack : std::uint8_t { own, emergency };
using ResumeRoutine = void (*)(std::int32_t first, std::uint64_t second);

// Edits the context so that the thread resumes in routine(first, second) as if the faulting
// instruction had called it: the faulting instruction stands as the return address, so that the
// faulting procedure counts as the caller, and the direction flag is clear. On x86-64 the return
// address is pushed on the chosen stack: context.rsp must point into writable stack memory (or the
// emergency stack be chosen). Outside a guard the own stack is used.
void resume_in(ContextRecord& context, ResumeRoutine routine, std::int32_t first,
               std::uint64_t second, ResumeStack stack);

}  // namespace varno::platform
