// The system's own half of the processor-fault guard, one for each operating system
// (platform/posix/guard.cpp, platform/windows/guard.cpp, platform/web/guard.cpp), behind the
// portable front of platform/guard.cpp. The front keeps the chain of a thread's guards, opens and
// closes the outermost one, counts the open guards of the process, hands each fault to the filter
// and describes a C++ exception that escaped the body; the system catches the faults, builds
// their records and leaves or resumes the body.
#pragma once

#include <cstdint>

#include "platform/guard.h"

namespace varno::platform {

// What the guard keeps for one run_guarded while its body runs.
struct GuardScope {
  FaultFilter filter = nullptr;
  GuardScope* outer = nullptr;
  // The system's own data for this guard, in system_run_body's frame (the jump buffer that leaves
  // the body).
  void* system = nullptr;
  std::uint32_t kept_code = 0;  // the code of the fault whose filter asked for the guard's handler
  bool redirected = false;      // a fault was resumed elsewhere
  bool in_filter = false;       // the filter is running for this guard
};

// The innermost guard of the calling thread; null outside any guard.
GuardScope* guard_scope();

// Gives a fault of the scope's body to its filter and answers what the filter did. A fault after
// an earlier one was resumed elsewhere ends the thread at once with -1 instead (its report could
// only fail again). The scope keeps the code when the filter asks for the guard's handler, and
// counts as redirected otherwise.
int filter_fault(GuardScope& scope, ExceptionRecord& record, ContextRecord& context);

// The system's side. The outermost guard of a thread opens the thread's stacks (the alternate and
// emergency stacks, the stack's bounds) before the fault handlers and closes them after.
void system_open_thread_guard();
void system_close_thread_guard();
// The process's fault handlers: installed when the first guard opens, removed when the last one
// closes (the front holds a lock meanwhile).
void system_install_handlers();
void system_remove_handlers();
// Runs body(context) and answers whether the body was left by a fault (false: it returned). A C++
// exception of the body passes through.
bool system_run_body(GuardScope& scope, void (*body)(void*), void* context);
// Finishes a fault that left the body, after its frames are gone: on return the scope keeps the
// code for the guard's handler. Nothing to do where the system's handler has already filtered it.
void system_finish_fault(GuardScope& scope);
// The registers of the calling point, for a C++ exception that escaped the body (all zeros where
// the system has none to read).
ContextRecord system_current_context();

// The calling thread's stack [low, high) and the top of the guard's emergency stack (0: none).
struct GuardStacks {
  std::uintptr_t low = 0, high = 0, emergency_top = 0;
};
GuardStacks system_guard_stacks();

namespace guard_stacks {
// The top of the guard's emergency stack when a resume must run there: `wanted` is emergency, or
// the stack pointer lies outside the thread's stack or within 16 KiB of its end. 0 when the own
// stack serves (also outside a guard, or when the guard has no emergency stack).
std::uint64_t emergency_top(std::uint64_t stack_pointer, ResumeStack wanted);
}  // namespace guard_stacks

}  // namespace varno::platform
