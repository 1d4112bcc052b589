// The processor-fault guard's web half (platform/internal/system_guard.h). WebAssembly has no
// signals: a fault of the code is a trap, which the engine turns into a JavaScript exception (a
// RuntimeError, or a RangeError when the engine's own call stack is exhausted) that unwinds every
// WebAssembly frame up to the nearest JavaScript caller. So the guard calls its body from
// JavaScript, in a try block (web_guarded_call, platform/web/guard.js); a trap comes back there as
// a kind, and the guard describes it with the codes of platform/guard.h:
//   memory access out of bounds         access violation 0xC0000005 (read, address unknown: all
//                                       ones)
//   an indirect call to nothing         access violation 0xC0000005 (execute, address unknown)
//   (a table index out of bounds, a
//   null entry, a signature mismatch)
//   integer divide or remainder by 0    integer divide 0xC0000094
//   a division that overflows           integer overflow 0xC0000095
//   a float out of an integer's range   float invalid 0xC0000090
//   unreachable                         illegal instruction 0xC000001D
//   the engine's stack exhausted        stack overflow 0xC00000FD
// The exception address is the trap's offset in the module's code (0 when the engine does not
// tell); the context record is all zeros: WebAssembly has no registers to show.
//
// A trap unwinds the frames it leaves without running their clean-ups, and the runtime's frame
// records that lived in them stay where they were in memory, below the stack pointer of the
// guard. The filter and the routine it resumes in therefore always run on the guard's emergency
// stack, which lies apart from the program's stack, so that the report of the fault still reads
// those records. The routine must end the thread (the runtime's fault raise does): the code that
// trapped cannot be resumed.
//
// What the engine reports otherwise (an abort of the C library, a trap it does not name, a trap
// while the filter runs) is not a fault of guarded code and passes through the guard, as a signal
// that was sent passes through the POSIX one; the program's JavaScript start ends the program
// with one line and a failing status (platform/web/program.js). There is one thread.
#include "platform/guard.h"

#include <emscripten/stack.h>

#include <cstddef>
#include <cstdint>

#include "platform/internal/system_guard.h"
#include "platform/thread.h"

namespace varno::platform {

namespace {

// The kinds of trap that web_guarded_call answers (0: the body returned).
enum TrapKind : int {
  k_trap_none = 0,
  k_trap_memory = 1,
  k_trap_indirect_call = 2,
  k_trap_divide_by_zero = 3,
  k_trap_divide_overflow = 4,
  k_trap_float_to_integer = 5,
  k_trap_unreachable = 6,
  k_trap_stack_exhausted = 7,
};

constexpr std::uintptr_t k_address_unknown = ~std::uintptr_t{0};
constexpr std::uintptr_t k_access_read = 0;
constexpr std::uintptr_t k_access_write = 1;
constexpr std::uintptr_t k_access_execute = 8;

constexpr std::size_t k_emergency_bytes = 256 * 1024;
alignas(16) unsigned char g_emergency[k_emergency_bytes];

// What the guard keeps for one body, in system_run_body's caller's reach: the trap that left the
// body, and the routine that resume_in asked for, with its arguments.
struct WebGuard {
  int kind = 0;
  std::uintptr_t offset = 0;
  ResumeRoutine routine = nullptr;
  std::int32_t first = 0;
  std::uint64_t second = 0;
};

// Whether any guard of the chain has `flag` set: a filter runs (a trap now is not the guarded
// code's), or a fault was resumed elsewhere (its report runs).
bool any_guard(bool GuardScope::*flag) {
  for (const GuardScope* s = guard_scope(); s != nullptr; s = s->outer)
    if (s->*flag) return true;
  return false;
}

}  // namespace

}  // namespace varno::platform

// platform/web/guard.js: calls body(context) in a JavaScript try block. A trap answers its kind,
// with its offset in the module's code at *offset; anything else that is thrown (a C++ exception,
// the end of the program, an abort, a trap while a filter runs) goes on unchanged.
extern "C" int web_guarded_call(void (*body)(void*), void* context, std::uintptr_t* offset,
                                int in_filter);
// The C library's own stack switch (emscripten's compiler runtime): the stack pointer.
extern "C" void stackRestore(std::uintptr_t stack_pointer);
// platform/web/guard.js: the bounds of the stack check (STACK_OVERFLOW_CHECK=2), which are its
// own, not the C library's.
extern "C" void web_set_stack_check(std::uintptr_t base, std::uintptr_t end);

namespace varno::platform {

namespace {

// The exception record of a trap.
ExceptionRecord describe(int kind, std::uintptr_t offset) {
  ExceptionRecord r;
  r.address = offset;
  switch (kind) {
    case k_trap_memory:
    case k_trap_indirect_call:
      r.code = k_status_access_violation;
      r.parameter_count = 2;
      r.information[0] = kind == k_trap_memory ? k_access_read : k_access_execute;
      r.information[1] = k_address_unknown;
      break;
    case k_trap_divide_by_zero:
      r.code = k_status_integer_divide_by_zero;
      break;
    case k_trap_divide_overflow:
      r.code = k_status_integer_overflow;
      break;
    case k_trap_float_to_integer:
      r.code = k_status_float_invalid_operation;
      break;
    case k_trap_unreachable:
      r.code = k_status_illegal_instruction;
      break;
    default:  // k_trap_stack_exhausted: a frame being written
      r.code = k_status_stack_overflow;
      r.parameter_count = 2;
      r.information[0] = k_access_write;
      r.information[1] = k_address_unknown;
      break;
  }
  return r;
}

// The stack's bounds, for the C library and the stack check.
void set_stack_bounds(std::uintptr_t base, std::uintptr_t end) {
  emscripten_stack_set_limits(reinterpret_cast<void*>(base), reinterpret_cast<void*>(end));
  web_set_stack_check(base, end);
}

// The trap of each body, one body at a time (there is one thread, and a nested guard's body ends
// before its outer one goes on).
WebGuard g_trap;

}  // namespace

void system_open_thread_guard() {}
void system_close_thread_guard() {}
void system_install_handlers() {}
void system_remove_handlers() {}

bool system_run_body(GuardScope& scope, void (*body)(void*), void* context) {
  WebGuard trap;
  trap.kind = web_guarded_call(body, context, &trap.offset, any_guard(&GuardScope::in_filter));
  if (trap.kind == k_trap_none) return false;
  g_trap = trap;
  scope.system = &g_trap;
  return true;
}

namespace {

// The trap's filter and the routine it asks for, on the emergency stack.
[[gnu::noinline]] void filter_trap(GuardScope& scope, std::uintptr_t base, std::uintptr_t end) {
  if (any_guard(&GuardScope::redirected)) exit_thread(-1);  // a trap in the report of a fault
  const WebGuard& trap = *static_cast<WebGuard*>(scope.system);
  ExceptionRecord record = describe(trap.kind, trap.offset);
  ContextRecord registers;
  if (filter_fault(scope, record, registers) == k_exception_execute_handler) {
    set_stack_bounds(base, end);
    return;
  }
  if (trap.routine != nullptr) trap.routine(trap.first, trap.second);
  exit_thread(-1);  // the routine must end the thread; the code that trapped cannot go on
}

}  // namespace

// Keeps no frame on the program's stack: the frame records of the trapped code lie below the
// guard's frame, and the filter's report still reads them. The caller's own frame puts the stack
// pointer back when it returns.
void system_finish_fault(GuardScope& scope) {
  // Onto the emergency stack, whose bounds the stack check takes (the program's own come back
  // should the guard's handler run).
  const std::uintptr_t base = emscripten_stack_get_base(), end = emscripten_stack_get_end();
  const auto top = reinterpret_cast<std::uintptr_t>(g_emergency + k_emergency_bytes);
  const auto bottom = reinterpret_cast<std::uintptr_t>(g_emergency);
  set_stack_bounds(top, bottom);
  stackRestore(top);
  filter_trap(scope, base, end);
}

ContextRecord system_current_context() {
  return {};
}

GuardStacks system_guard_stacks() {
  return {0, 0, reinterpret_cast<std::uintptr_t>(g_emergency + k_emergency_bytes)};
}

void resume_in(ContextRecord&, ResumeRoutine routine, std::int32_t first, std::uint64_t second,
               ResumeStack) {
  // Outside a guard, or outside a trap's filter, no trap is being handled: there is nothing to
  // resume.
  GuardScope* scope = guard_scope();
  if (scope == nullptr || scope->system == nullptr) return;
  auto& asked = *static_cast<WebGuard*>(scope->system);
  asked.routine = routine;
  asked.first = first;
  asked.second = second;
}

}  // namespace varno::platform
